#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>

#include "services/core/QueueSource.h"

// Every write of a person's portrait made on this computer goes through here, so that
// its hash is that of the web copy and a removal during a pending reconciliation is
// remembered (the server's copy then stays away).
namespace PortraitStore {

// Copies the chosen image into the photos folder as the person's portrait; its hash is
// that of the web copy. The stored relative path ("photos/<name>").
QCoro::Task<QString> set(QueueSource queue, QString table, QString id, QString fromFile);
// The same from the image's bytes and its extension ("jpg", "png").
QCoro::Task<QString> setBytes(QueueSource queue, QString table, QString id, QByteArray bytes, QString ext);
// Removes the person's portrait files and columns.
QCoro::Task<> remove(QueueSource queue, QString table, QString id);
// What a screen says before removing a portrait: whether the removal reaches the
// server or the server's copy comes back.
QCoro::Task<QString> removalMessage(QueueSource queue);

} // namespace PortraitStore
