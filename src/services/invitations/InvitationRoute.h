#pragma once

#include <QString>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include "platform/AppError.h"
#include "services/invitations/InvitationLink.h"

// How the join sheet must use an invitation.
enum class InvitationRoute { freshJoin, joinWithLocalData, replaceKey, refuseOtherServer, refuseOtherTeacher };

// Asks the root view to present the invitation join sheet; every request has its own id.
struct InvitationSheetRequest
{
    QUuid id;
    InvitationLink link;
    InvitationRoute mode = InvitationRoute::freshJoin;
};

// What the server says about an invitation code before it is used.
struct InvitationPreview
{
    QString schoolName;
    QString teacherId;
    QString teacherFirstName;
    QString teacherLastName;
    QString expiry;
};

// A failure of a request to the server's invitation or devices script.
class InvitationClientError : public AppError
{
public:
    enum class Case {
        refused, // the server refused and said why: its text
        network, // unreachable, or an answer that was not the expected one
        legacyKey, // an old key, with which only the administrator may use invitations
    };

    // A network failure with its French message.
    explicit InvitationClientError(const QString& message)
        : InvitationClientError(Case::network, message)
    {
    }
    InvitationClientError(Case which, const QString& message)
        : AppError(message)
        , m_case(which)
    {
    }

    static InvitationClientError refused(const QString& message) { return { Case::refused, message }; }
    static InvitationClientError network(const QString& message) { return { Case::network, message }; }
    static InvitationClientError legacyKey();

    Case which() const { return m_case; }

private:
    Case m_case;
};

// The server's invitation script, reached under a web root.
class InvitationPreviewer
{
public:
    virtual ~InvitationPreviewer() = default;
    // Throws InvitationClientError (or another AppError) with a French message.
    virtual QCoro::Task<InvitationPreview> preview(QUrl webRoot, QString code) = 0;
};
