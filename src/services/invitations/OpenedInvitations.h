#pragma once

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QString>

#include "services/invitations/InvitationRoute.h"

// Turns an opened invitation link into a join-sheet request or a refusal, from what
// this computer uses: its server address (as stored), whether it holds local data
// and which teacher the server said this computer's key belongs to.
namespace OpenedInvitations {

struct Outcome
{
    std::optional<InvitationSheetRequest> sheet;
    std::optional<QString> refusal;
};

QCoro::Task<Outcome> route(InvitationLink link,
    QString capturedServer,
    bool hasLocalData,
    std::optional<QString> callerTeacherId,
    std::shared_ptr<InvitationPreviewer> previewer);

// The name under which the current server is refused: the host of its web root,
// else the host of the address, else the text itself.
QString serverName(const QString& capturedServer);

} // namespace OpenedInvitations
