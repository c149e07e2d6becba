#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include "models/rooms/RoomImportPlan.h"
#include "platform/AppError.h"
#include "services/core/QueueSource.h"

class AppNotifications;
class Database;
class EditAccess;

// The import of a rooms file in two stages: the preview reads the file and plans it
// against the database, writing nothing; the apply plans again inside one write,
// executes the steps and announces "quillbrookRoomsChanged". It writes through the
// queue directly, not through the rooms store.
namespace RoomImportService {

struct Preview
{
    QList<RoomImportPlan::FileBuilding> buildings;
    QList<RoomImportPlan::Step> steps;
};

using Summary = RoomImportPlan::StepCounts;

// Reads and plans `path` off the main thread. Throws RoomsFileError for a file that
// cannot be read or decoded, or the database's error.
QCoro::Task<Preview> preview(QueueSource queue, QString path);

// Writes the plan in one transaction, once the edit rights allow the import (nothing
// is locked); refused with the administration's text otherwise. On any failure
// nothing of the file is written and nothing is announced.
QCoro::Task<Summary> apply(QueueSource queue,
    const EditAccess& access,
    AppNotifications& notifications,
    QList<RoomImportPlan::FileBuilding> buildings);

// The text of a refused import.
QString refusal();

// What the database holds, inside a read or a write.
RoomImportPlan::Existing existing(Database& db);
// The plan against the rows present and its execution, inside a write.
Summary applyOn(Database& db, const QList<RoomImportPlan::FileBuilding>& buildings);
// The bytes of a file, refusing one above the size a rooms file may have.
QByteArray readFile(const QString& path);

} // namespace RoomImportService

// The import as the settings window runs it: the queue, the edit rights and the
// notifications it needs, held once.
class RoomImporter
{
public:
    RoomImporter(QueueSource queue, EditAccess& access, AppNotifications& notifications);

    // Synchronised mode and a caller not known as an administrator: no import.
    bool isLocked() const;
    EditAccess& access() const { return m_access; }
    QCoro::Task<RoomImportService::Preview> preview(QString path) const;
    QCoro::Task<RoomImportService::Summary> apply(QList<RoomImportPlan::FileBuilding> buildings) const;

private:
    QueueSource m_queue;
    EditAccess& m_access;
    AppNotifications& m_notifications;
};
