#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QString>

#include "services/core/QueueSource.h"
#include "services/invitations/InvitationRoute.h"

class Settings;

// How the invitation sheet uses an invitation on this computer, chosen once when it
// shows: a new key for the server it knows (a restored backup's, or the configured
// one), else a join keeping the data it holds, else the join of an empty computer.
// A database that cannot be read counts as holding data.
namespace InvitationSheetRoute {

QCoro::Task<InvitationRoute> choose(std::optional<QString> restoredServer, Settings* settings, QueueSource queue);

} // namespace InvitationSheetRoute
