#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include "services/core/QueueSource.h"

// The writes of a person's portrait made on this computer (recorded for the push).
namespace PortraitStore {

// Copies the chosen image into the photos folder as the person's portrait; its hash is
// that of the web copy. The stored relative path ("photos/<name>").
QCoro::Task<QString> set(QueueSource queue, QString table, QString id, QString fromFile);
// Removes the person's portrait files and columns.
QCoro::Task<> remove(QueueSource queue, QString table, QString id);

} // namespace PortraitStore
