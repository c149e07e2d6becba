#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>

#include "services/invitations/InvitationRoute.h"

// The teacher an invitation is for, as the server names them.
struct InvitedTeacher
{
    QString id;
    QString firstName;
    QString lastName;

    bool operator==(const InvitedTeacher&) const = default;
};

// The answer to using an invitation: this computer's own key.
struct InvitationAcceptance
{
    QString apiKey;
    QString schoolName;
    InvitedTeacher teacher;
};

// An invitation made for another computer of the same account.
struct CreatedInvitation
{
    QString code;
    QString link;
    QString expiresAt;

    bool operator==(const CreatedInvitation&) const = default;
};

// One computer of the teacher's account.
struct AccountDevice
{
    QString id;
    QString deviceName;
    QString createdAt;
    std::optional<QString> lastUsedAt;
    bool isThisComputer = false;

    bool operator==(const AccountDevice&) const = default;
};

// Reading the JSON answers of the invitation and devices scripts. Every field is
// required and of its one type unless said otherwise; anything else gives none.
// Pure functions over bytes from the network: they never throw.
namespace InvitationAnswers {

std::optional<InvitationPreview> preview(const QByteArray& body);
std::optional<InvitationAcceptance> acceptance(const QByteArray& body);
std::optional<CreatedInvitation> created(const QByteArray& body);
std::optional<QList<AccountDevice>> devices(const QByteArray& body);
// The "revoked" Boolean of a revocation answer.
std::optional<bool> revoked(const QByteArray& body);

// The body of a refusal: the French reason to show and the machine reason, each
// optional; none when the body is not such an object.
struct Refusal
{
    std::optional<QString> error;
    std::optional<QString> reason;
};
std::optional<Refusal> refusal(const QByteArray& body);

} // namespace InvitationAnswers
