#pragma once

#include <optional>

#include <QString>
#include <QUrl>

#include "platform/AppError.h"
#include "services/invitations/InvitationLink.h"

// Why a text could not be read as an invitation. The two subtypes carry the wording
// shown when an invitation is opened from outside the application.
class InvitationLinkError : public AppError
{
public:
    enum class Kind {
        NotAnInvitation,
        InsecureServer,
    };

    InvitationLinkError(Kind kind, const QString& message)
        : AppError(message)
        , m_kind(kind)
    {
    }

    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};

// The text holds no usable invitation.
class NotAnInvitationError : public InvitationLinkError
{
public:
    NotAnInvitationError();
};

// The invitation names a server whose address is not https.
class InsecureServerError : public InvitationLinkError
{
public:
    InsecureServerError();
};

// Reading invitation links and codes, and the small address rules of the invitation
// server. Pure functions: no settings, no database, no network; callable from any thread.
namespace InvitationRules {

// The 32 characters of an invitation code: digits and capitals without I, L, O and U.
inline constexpr char16_t alphabetText[] = u"0123456789ABCDEFGHJKMNPQRSTVWXYZ";
inline constexpr int codeLength = 28;

// Finds the invitation in any text: a quillbrook://invite?… link, a web link to
// invite.php, or a bare code. Throws NotAnInvitationError or InsecureServerError.
InvitationLink parse(const QString& text);

// The normalised code the text spells (upper case, no hyphens or blanks, I and L read
// as 1, O as 0), or none unless that gives exactly 28 characters of the alphabet.
std::optional<QString> normalizedCode(const QString& text);

// The code in groups of four joined by "-" (a last group may be shorter).
QString formattedCode(const QString& code);

// The web root of a server address named by a link: https only, host in lower case,
// ending in "/". Throws NotAnInvitationError or InsecureServerError.
QUrl webRoot(const QString& text);

// The server root of a stored synchronisation address ending in "api/sync.php".
std::optional<QUrl> base(const QString& syncUrl);

// The address of one script of the server's API under a server root.
QUrl endpoint(const QString& name, const QUrl& base);

// The comparison form of a server address: two addresses name the same server when
// their canonical forms are equal.
QString canonical(const QString& text);

} // namespace InvitationRules
