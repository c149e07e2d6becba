#pragma once

#include <chrono>

#include <qcoro/qcorotask.h>

#include <QString>

// The desktop's Secret Service (org.freedesktop.secrets) asked directly over the
// session bus, for what the keychain library does not tell: whether an item it did
// not find may only be hidden in a locked collection, and asking the service to
// unlock. Items are looked up by the attributes the keychain library files them under.
namespace SecretServiceBus {

enum class State {
    // The default collection is unlocked and no matching item is locked.
    open,
    // The default collection, or a matching item, is locked.
    locked,
    // No Secret Service answers on the session bus.
    unreachable,
};

QCoro::Task<State> state(QString service, QString account);

// Asks the service to unlock the default collection and any locked matching item,
// answering its prompt (the desktop's unlock dialogue) when it shows one, waiting at
// most `promptTimeout` for it. True when nothing is left locked.
QCoro::Task<bool> unlock(QString service, QString account, std::chrono::milliseconds promptTimeout);

} // namespace SecretServiceBus
