#pragma once

#include <QObject>

#include "services/access/EditAccess.h"

class QWidget;

// What the marks that follow the edit access service share (the lock strip, the
// course owner label): redrawn at every publication, taking no space while they
// have nothing to say.
namespace EditAccessFollowing {

// Calls `refresh` on `receiver` after every publication of `access`: a new context
// or a new snapshot.
template <typename Receiver>
void refreshOnPublication(EditAccess& access, Receiver* receiver, void (Receiver::*refresh)())
{
    QObject::connect(&access, &EditAccess::contextChanged, receiver, refresh);
    QObject::connect(&access, &EditAccess::snapshotChanged, receiver, refresh);
}

// Makes a widget that hid itself take its place again. A widget without a parent
// is not opened as a window: it only stops counting as hidden on purpose, so that
// a layout shows it when it is added.
void unhide(QWidget* widget);

} // namespace EditAccessFollowing
