/*
 * Brings buildings, rooms and equipment from a file into the database. The preview decodes the
 * file on a worker thread, then plans it inside a read; the apply receives the decoded buildings,
 * not the planned steps, and plans them afresh inside the write that executes them. Steps run in
 * the plan's order, and the ids of rows just created are remembered by code so that later steps
 * can attach rooms to buildings and items to rooms. RoomImporter only binds these functions to one
 * queue, one set of edit rights and one notification centre.
 */
#include "services/rooms/RoomImportService.h"

#include <exception>
#include <optional>

#include <qcoro/qcorofuture.h>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QtConcurrent/QtConcurrentRun>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "db/Record.h"
#include "models/rooms/Building.h"
#include "models/rooms/Equipment.h"
#include "models/rooms/Room.h"
#include "platform/DateTexts.h"
#include "platform/Uuid.h"
#include "services/access/EditAccess.h"
#include "services/core/AppNotifications.h"

namespace RoomImportService {

using RoomImportPlan::CreateBuilding;
using RoomImportPlan::CreateItem;
using RoomImportPlan::CreateRoom;
using RoomImportPlan::Existing;
using RoomImportPlan::ExistingItem;
using RoomImportPlan::ExistingRoom;
using RoomImportPlan::FileBuilding;
using RoomImportPlan::FillBuilding;
using RoomImportPlan::FillRoom;
using RoomImportPlan::maxFileBytes;
using RoomImportPlan::Step;

QString refusal()
{
    return QStringLiteral("Import réservé à l'administration — rien n'a été enregistré.");
}

QByteArray readFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        throw RoomsFileError(QStringLiteral("le fichier est introuvable."));
    }
    // Checked before opening, so that an oversized file is not read at all; a file of exactly the
    // limit passes.
    if (info.size() > maxFileBytes) {
        throw RoomsFileError(QStringLiteral("le fichier dépasse 5 Mo, ce qui est trop pour un fichier de locaux."));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw RoomsFileError(QStringLiteral("le fichier ne peut pas être ouvert (") + file.errorString()
            + QLatin1Char(')') + QLatin1Char('.'));
    }
    // Read one byte beyond the limit: a file that grew meanwhile is still refused.
    return file.read(maxFileBytes + 1);
}

// Describes the rows by code rather than by id, since codes are what the file and the plan share.
// Called inside a read for the preview and inside the write for the apply.
Existing existing(Database& db)
{
    Existing out;
    QHash<QString, QString> roomCodes;
    for (const Building& building : Records::fetchAll<Building>(db, QStringLiteral("SELECT * FROM buildings"))) {
        out.buildings.insert(building.code, building.designation);
    }
    for (const Room& room : Records::fetchAll<Room>(db, QStringLiteral("SELECT * FROM rooms"))) {
        // Rooms have to be read before the equipment: an item stores its room's id, and this table
        // turns it into the code.
        roomCodes.insert(room.id, room.code);
        out.rooms.append(ExistingRoom { room.code, room.type, room.capacity });
    }
    for (const Equipment& item : Records::fetchAll<Equipment>(db, QStringLiteral("SELECT * FROM equipment"))) {
        // An item without a room and one whose room id matches no row both end at constEnd, and
        // are listed without a room code.
        const auto code = item.roomId ? roomCodes.constFind(*item.roomId) : roomCodes.constEnd();
        out.items.append(ExistingItem {
            item.name, code == roomCodes.constEnd() ? std::nullopt : std::optional<QString>(code.value()) });
    }
    return out;
}

namespace {

// The id of the row of `table` with `code` (codes are unique), remembered for the rest
// of the import: the rows it creates are entered as they are written, so that a
// building's rooms and a room's items find their owner without asking the database
// again. A code not found is asked again next time, since a later step may create it.
class IdsByCode
{
public:
    // `lookup` has to take the code as its one bound value and return the id. The connection is
    // held by reference, so the object must not outlive the write it serves.
    IdsByCode(Database& db, QString lookup)
        : m_db(db)
        , m_lookup(std::move(lookup))
    {
    }

    // To be called right after the insert of the row, with the id just generated.
    void add(const QString& code, const QString& id) { m_ids.insert(code, id); }

    std::optional<QString> find(const QString& code)
    {
        const auto known = m_ids.constFind(code);
        if (known != m_ids.constEnd()) {
            return *known;
        }
        const QVariant id = m_db.fetchValue(m_lookup, { code });
        if (id.isNull()) {
            return std::nullopt;
        }
        m_ids.insert(code, id.toString());
        return id.toString();
    }

private:
    Database& m_db;
    QString m_lookup;
    QHash<QString, QString> m_ids;
};

} // namespace

// Each step is counted once, as created, filled or elsewhere, except a room whose building is not
// found, which is not counted. For a new building with two new rooms, one of them holding one new
// item, the steps are one CreateBuilding, two CreateRoom and one CreateItem, and `created` ends at
// 4. An exception from any statement leaves the function at once, and the write around it has to
// undo the earlier steps.
Summary applyOn(Database& db, const QList<FileBuilding>& buildings)
{
    const QList<Step> steps = RoomImportPlan::plan(buildings, existing(db));
    Summary summary;
    // Taken once, so all rows of one import carry the same creation time.
    const QString now = DateTexts::isoNow();
    IdsByCode buildingIds(db, QStringLiteral("SELECT id FROM buildings WHERE code = ?"));
    IdsByCode roomIds(db, QStringLiteral("SELECT id FROM rooms WHERE code = ?"));
    for (const Step& step : steps) {
        if (const auto* create = std::get_if<CreateBuilding>(&step)) {
            Building building;
            building.id = Uuid::generate();
            building.code = create->building.code;
            building.name = create->building.name;
            building.designation = create->building.designation;
            building.sortOrder = create->building.order;
            building.createdAt = now;
            Records::insert(db, building);
            // Lets the CreateRoom steps that follow find this building without a query.
            buildingIds.add(building.code, building.id);
            ++summary.created;
        } else if (const auto* fill = std::get_if<FillBuilding>(&step)) {
            // Touches the designation alone; the building's name and order stay as the database
            // has them.
            db.execute(QStringLiteral("UPDATE buildings SET designation = ? WHERE code = ?"),
                { fill->designation, fill->code });
            ++summary.filled;
        } else if (const auto* createRoom = std::get_if<CreateRoom>(&step)) {
            const std::optional<QString> buildingId = buildingIds.find(createRoom->buildingCode);
            // A room is not written without its building: the step is passed over and the import
            // goes on.
            if (!buildingId) {
                continue;
            }
            Room room;
            room.id = Uuid::generate();
            room.buildingId = *buildingId;
            room.code = createRoom->room.code;
            room.name = createRoom->room.name;
            room.level = createRoom->room.level;
            room.type = createRoom->room.type;
            room.capacity = createRoom->room.capacity;
            room.isWorkspace = createRoom->room.isWorkspace;
            room.offeredForCourses = true;
            room.createdAt = now;
            Records::insert(db, room);
            roomIds.add(room.code, room.id);
            ++summary.created;
        } else if (const auto* fillRoom = std::get_if<FillRoom>(&step)) {
            // Type and capacity are filled independently: an absent value leaves its column as it
            // is. The step counts as one fill even when both columns are written.
            if (fillRoom->type) {
                db.execute(
                    QStringLiteral("UPDATE rooms SET type = ? WHERE code = ?"), { *fillRoom->type, fillRoom->code });
            }
            if (fillRoom->capacity) {
                db.execute(QStringLiteral("UPDATE rooms SET capacity = ? WHERE code = ?"),
                    { qint64(*fillRoom->capacity), fillRoom->code });
            }
            ++summary.filled;
        } else if (const auto* createItem = std::get_if<CreateItem>(&step)) {
            Equipment item;
            item.id = Uuid::generate();
            item.name = createItem->item.name;
            item.quantity = createItem->item.quantity;
            // Unlike a room without its building, an item whose room code gives no id is still
            // inserted, with no room.
            item.roomId = roomIds.find(createItem->roomCode);
            item.createdAt = now;
            Records::insert(db, item);
            ++summary.created;
        } else {
            // The remaining kind of step writes nothing and is only counted.
            ++summary.elsewhere;
        }
    }
    return summary;
}

namespace {

// The worker's answer: the buildings, or the exception that stopped it. Carried as a value, the
// exception can be thrown again in the awaiting coroutine with its own type, so the caller still
// sees a RoomsFileError.
struct Decoded
{
    QList<FileBuilding> buildings;
    std::exception_ptr failure;
};

} // namespace

QCoro::Task<Preview> preview(QueueSource queue, QString path)
{
    // The file is read and decoded on a thread of its own, before the database is
    // asked: a slow or distant folder never holds the queue's other reads and writes.
    Decoded decoded = co_await QtConcurrent::run([path]() {
        Decoded out;
        try {
            out.buildings = RoomImportPlan::decode(readFile(path));
        } catch (...) {
            out.failure = std::current_exception();
        }
        return out;
    });
    // Thrown before the queue is used, so an unreadable file costs the database nothing.
    if (decoded.failure) {
        std::rethrow_exception(decoded.failure);
    }
    Preview out;
    out.buildings = std::move(decoded.buildings);
    // The lambda works on a copy, because `out` keeps the buildings for the caller, who hands them
    // to apply.
    out.steps = co_await queue().read(
        [buildings = out.buildings](Database& db) { return RoomImportPlan::plan(buildings, existing(db)); });
    co_return out;
}

// The queue and the buildings are held by value, but the rights and the notifications by reference
// across the wait: both have to live until the task ends.
QCoro::Task<Summary> apply(
    QueueSource queue, const EditAccess& access, AppNotifications& notifications, QList<FileBuilding> buildings)
{
    // Checked before anything is queued, so a refused import never occupies the writer.
    if (access.locksAnything()) {
        throw AppError(refusal());
    }
    const Summary summary = co_await queue().write([buildings](Database& db) { return applyOn(db, buildings); });
    // Posted once the write has ended, so that a listener reading again finds the new rows. An
    // exception from the write skips it, but an import that had nothing to change is announced
    // too.
    notifications.post("quillbrookRoomsChanged");
    co_return summary;
}

} // namespace RoomImportService

RoomImporter::RoomImporter(QueueSource queue, EditAccess& access, AppNotifications& notifications)
    : m_queue(std::move(queue))
    , m_access(access)
    , m_notifications(notifications)
{
}

// The same test as in apply, so a window can tell beforehand whether the import would be refused.
bool RoomImporter::isLocked() const
{
    return m_access.locksAnything();
}

QCoro::Task<RoomImportService::Preview> RoomImporter::preview(QString path) const
{
    return RoomImportService::preview(m_queue, std::move(path));
}

// Hands over the service's task without awaiting it. That task keeps a copy of the queue source
// and references to the rights and notifications, not to this object, but the latter two must
// outlive it.
QCoro::Task<RoomImportService::Summary> RoomImporter::apply(QList<RoomImportPlan::FileBuilding> buildings) const
{
    return RoomImportService::apply(m_queue, m_access, m_notifications, std::move(buildings));
}
