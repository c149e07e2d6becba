/*
 * Settles what an opened link may do by narrowing step by step: which server it means, whether
 * this computer is linked to that one, and whose key it would replace. The server is asked only
 * when the first two leave the teacher in question. An outcome carries either a sheet or a
 * refusal, not both.
 */
#include "services/invitations/OpenedInvitations.h"

#include "models/common/TextRules.h"
#include "platform/AppError.h"
#include "services/invitations/InvitationRules.h"

namespace OpenedInvitations {

namespace {

InvitationSheetRequest request(InvitationLink link, InvitationRoute mode)
{
    // A fresh id for every call keeps two openings of the same link apart.
    return InvitationSheetRequest { QUuid::createUuid(), std::move(link), mode };
}

} // namespace

QString serverName(const QString& capturedServer)
{
    if (const std::optional<QUrl> root = InvitationRules::base(capturedServer)) {
        return root->host();
    }
    // Reached when the address does not end in api/sync.php; the last resort is the text as given.
    const QUrl asUrl(TextRules::trimHorizontal(capturedServer));
    if (asUrl.isValid() && !asUrl.host().isEmpty()) {
        return asUrl.host();
    }
    return capturedServer;
}

QCoro::Task<Outcome> route(InvitationLink link,
    QString capturedServer,
    bool hasLocalData,
    std::optional<QString> callerTeacherId,
    std::shared_ptr<InvitationPreviewer> previewer)
{
    const InvitationRoute joinMode = hasLocalData ? InvitationRoute::joinWithLocalData : InvitationRoute::freshJoin;

    // The link's own server comes first; the stored one only fills in for a bare code or a link
    // that names none.
    std::optional<QUrl> webRoot = link.serverBase;
    if (!webRoot) {
        webRoot = InvitationRules::base(capturedServer);
    }
    // No server is known from either side, so the sheet receives the link without one.
    if (!webRoot) {
        co_return Outcome { request(link, joinMode), std::nullopt };
    }

    InvitationLink withRoot = link;
    withRoot.serverBase = webRoot;

    // The stored address is that of the sync script, so the root must be turned into the same form
    // before the two can be compared.
    const QString invitationSync = InvitationRules::endpoint(QStringLiteral("sync.php"), *webRoot).toString();
    // Can only be true when the link itself named the server, since an empty address yields no
    // root above.
    if (TextRules::trimHorizontal(capturedServer).isEmpty()) {
        co_return Outcome { request(withRoot, joinMode), std::nullopt };
    }
    if (InvitationRules::canonical(capturedServer) != InvitationRules::canonical(invitationSync)) {
        co_return Outcome { std::nullopt,
            QStringLiteral("Cet ordinateur est déjà relié à ") + serverName(capturedServer) + QLatin1Char('.') };
    }
    // Without a teacher to compare with, a preview could decide nothing, so none is requested.
    if (!callerTeacherId) {
        co_return Outcome { request(withRoot, InvitationRoute::replaceKey), std::nullopt };
    }

    std::optional<InvitationPreview> preview;
    QString failure;
    try {
        // The coroutine holds its own shared pointer, which keeps the previewer alive during the
        // request.
        preview = co_await previewer->preview(*webRoot, link.code);
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error);
    }
    if (!preview) {
        // A failed preview refuses the invitation with its own message; the key is not replaced on
        // a guess.
        co_return Outcome { std::nullopt, failure };
    }
    if (preview->teacherId == *callerTeacherId) {
        co_return Outcome { request(withRoot, InvitationRoute::replaceKey), std::nullopt };
    }
    co_return Outcome { std::nullopt,
        QStringLiteral("Cette invitation est pour ") + preview->teacherFirstName + QLatin1Char(' ')
            + preview->teacherLastName + QStringLiteral(", pas pour l'enseignant de cet ordinateur.") };
}

} // namespace OpenedInvitations
