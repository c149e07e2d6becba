#pragma once

#include <optional>

#include <QDateTime>
#include <QString>
#include <QStringList>

// What the toolbar's synchronisation button shows for a mode, a protocol hold and
// the state of the sync service.
namespace SyncButtonPresentation {

enum class State {
    idle,
    pushing,
    pulling,
    success,
    failure,
};

enum class Hold {
    none,
    appTooOld,
    serverBehind,
};

struct Inputs
{
    bool synchronised = false;
    Hold hold = Hold::none;
    State state = State::idle;
    QDateTime succeededAt; // with `success`
    QString failureMessage; // with `failure`
    QStringList warnings;
};

enum class Look {
    offline, // "icloud.slash" and "Hors ligne"
    progress,
    symbolDefault,
    symbolGreen,
    symbolOrange,
    symbolRed,
};

bool enabled(const Inputs& inputs);
Look look(const Inputs& inputs);
QString help(const Inputs& inputs);

} // namespace SyncButtonPresentation
