// The rooms inventory of a large site (50 buildings, 1,000 rooms, 5,000 pieces of
// equipment): the rooms screen loaded and laid out, and the import of its rooms file
// against plain SQL inserts of the same rows in one transaction (goal: at most 1.5 times
// as long; each side goes first in turn and the ratio is of their medians).
#include <memory>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLayout>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "platform/MemoryTuning.h"
#include "platform/Settings.h"
#include "platform/Uuid.h"
#include "services/access/EditAccess.h"
#include "services/core/AppNotifications.h"
#include "services/core/DatabaseService.h"
#include "services/core/StoreLoads.h"
#include "services/migrations/Migrations.h"
#include "services/rooms/RoomImportService.h"
#include "services/rooms/RoomsViewModel.h"
#include "support/BenchRun.h"
#include "support/Reference.h"
#include "views/rooms/RoomsView.h"

namespace {

// Runs a coroutine to its end from plain code by turning the event loop on the calling thread, so
// that work which answers through that loop can resume. It returns only once the task has
// completed: a task that never ends keeps the caller here.
void finish(QCoro::Task<>&& task)
{
    bool done = false;
    // The task and the flag's address are passed as parameters because a coroutine keeps its
    // parameters in its own frame, while captures would live in the lambda object, which is gone
    // after this statement. The returned driver stays in scope until the loop below ends.
    auto driver = [](QCoro::Task<> inner, bool* finished) -> QCoro::Task<> {
        co_await std::move(inner);
        *finished = true;
    }(std::move(task), &done);
    while (!done) {
        // The 10 is an upper limit in milliseconds for one round, not a sleep: with no event
        // pending the call returns at once and the flag is tested again.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// The rooms file of the site: 50 buildings of 4 levels, 5 rooms a level, 5 items a room.
QByteArray siteFile()
{
    QJsonArray buildings;
    for (int b = 0; b < 50; ++b) {
        QJsonArray levels;
        for (int l = 0; l < 4; ++l) {
            QJsonArray rooms;
            for (int r = 0; r < 5; ++r) {
                // Building, level and room number make each code unique in the site: b = 7, l = 2,
                // r = 3 gives "B07-203".
                const QString code
                    = QStringLiteral("B%1-%2%3").arg(b, 2, 10, QLatin1Char('0')).arg(l).arg(r, 2, 10, QLatin1Char('0'));
                // Capacities run from 20 (r = 0) to 60 (r = 4), and the first room of each level
                // is the laboratory. Four of the items have the same text in every room; the fifth
                // carries the room's code, so the file holds both repeated and unique names.
                rooms.append(QJsonObject { { QStringLiteral("id"), code },
                    { QStringLiteral("nom"), QStringLiteral("Salle ") + code },
                    { QStringLiteral("type"), r == 0 ? QStringLiteral("Laboratoire") : QStringLiteral("Cours") },
                    { QStringLiteral("capacite"), 20 + r * 10 },
                    { QStringLiteral("equipement"),
                        QJsonArray { QStringLiteral("Chaise (x30)"),
                            QStringLiteral("Table (x15)"),
                            QStringLiteral("Projecteur"),
                            QStringLiteral("Tableau blanc"),
                            QStringLiteral("Armoire ") + code } } });
            }
            levels.append(QJsonObject { { QStringLiteral("niveau"), l }, { QStringLiteral("locaux"), rooms } });
        }
        buildings.append(QJsonObject { { QStringLiteral("id"), QStringLiteral("B%1").arg(b, 2, 10, QLatin1Char('0')) },
            { QStringLiteral("nom"), QStringLiteral("Bâtiment %1").arg(b) },
            { QStringLiteral("designation"), QStringLiteral("Site principal") },
            { QStringLiteral("niveaux"), levels } });
    }
    return QJsonDocument(QJsonObject { { QStringLiteral("batiments"), buildings } }).toJson(QJsonDocument::Compact);
}

// A fresh school file at the current schema, opened by its own database service.
struct Site
{
    Site()
    {
        // The migrator callback keeps a pointer to this object and reads its settings, so the
        // object must not move once built. The date is fixed so that a migration using it gives
        // the same result on any day.
        database = std::make_unique<DatabaseService>(dir.filePath(QStringLiteral("quillbrook.db")), [this]() {
            MigrationContext context;
            context.settings = &settings;
            context.today = []() { return QStringLiteral("2025-10-01"); };
            return DatabaseService::makeMigrator(context);
        });
        // The schema must be in place before anything goes through the queue, so the constructor
        // waits for the setup here.
        finish(database->setup());
        // Decoded once, outside any timing: both sides of the comparison start from the same
        // parsed rows, and neither pays for reading the JSON.
        buildings = RoomImportPlan::decode(siteFile());
    }
    DatabaseQueue& queue() { return database->queue(); }
    void clear()
    {
        // Children go before their parents: equipment refers to rooms, and rooms to buildings.
        queue().writeBlocking([](Database& db) {
            db.execute(QStringLiteral("DELETE FROM equipment"));
            db.execute(QStringLiteral("DELETE FROM rooms"));
            db.execute(QStringLiteral("DELETE FROM buildings"));
        });
    }
    // The stored site as sorted text lines, to compare what two writers left. Generated ids differ
    // at each run, so parents appear by their code. IFNULL is needed because joining NULL with ||
    // would make the whole line NULL; UNION ALL keeps duplicates, so a row written twice shows.
    // Creation times, notes and the workspace flag are not compared.
    QStringList rows()
    {
        return queue().readBlocking([](Database& db) {
            return db.fetchStrings(QStringLiteral(
                "SELECT b.code || '|' || b.name || '|' || IFNULL(b.designation, '') || '|' || b.sort_order FROM "
                "buildings b "
                "UNION ALL SELECT r.code || '|' || r.name || '|' || r.level || '|' || IFNULL(r.type, '') || '|' || "
                "IFNULL(r.capacity, '') || '|' || (SELECT code FROM buildings WHERE id = r.building_id) FROM rooms r "
                "UNION ALL SELECT e.name || '|' || e.quantity || '|' || IFNULL((SELECT code FROM rooms WHERE id = "
                "e.room_id), '') FROM equipment e ORDER BY 1"));
        });
    }

    // Order matters: the settings path needs the folder to exist first, and destruction runs in
    // reverse, so the database service goes before the settings its migrator points to and before
    // the folder holding its file.
    QTemporaryDir dir;
    Settings settings { dir.filePath(QStringLiteral("settings.dat")) };
    std::unique_ptr<DatabaseService> database;
    QList<RoomImportPlan::FileBuilding> buildings;
};

// Made once and released before main returns: its database queue must not outlive the
// event loop.
Site& site()
{
    return Reference::once<Site>();
}

// The same rows as plain inserts, one transaction: each row's insert prepared once and
// reused (the connection keeps its statements), every id known where it is written.
// The import also reads the site already stored and plans against it; that read is
// its own and stays in its time.
void plainInserts(Database& db, const QList<RoomImportPlan::FileBuilding>& buildings)
{
    const QString now = QStringLiteral("2025-10-01T08:00:00Z");
    for (const auto& building : buildings) {
        const QString buildingId = Uuid::generate();
        // A building without a designation passes a null string; rows() reads NULL and empty text
        // alike, so the comparison does not depend on which one is stored.
        db.execute(QStringLiteral("INSERT INTO buildings (id, code, name, designation, sort_order, created_at) VALUES "
                                  "(?, ?, ?, ?, ?, ?)"),
            { buildingId,
                building.code,
                building.name,
                building.designation.value_or(QString()),
                building.order,
                now });
        for (const auto& room : building.rooms) {
            const QString roomId = Uuid::generate();
            // A missing type or capacity is bound as an invalid QVariant, which keeps "not given"
            // apart from an empty text or a zero.
            db.execute(
                QStringLiteral("INSERT INTO rooms (id, building_id, code, name, level, type, capacity, "
                               "is_workspace, offered_for_courses, notes, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, "
                               "?, 1, NULL, ?)"),
                { roomId,
                    buildingId,
                    room.code,
                    room.name,
                    room.level,
                    room.type ? QVariant(*room.type) : QVariant(),
                    room.capacity ? QVariant(*room.capacity) : QVariant(),
                    room.isWorkspace ? 1 : 0,
                    now });
            for (const auto& item : room.items) {
                db.execute(
                    QStringLiteral("INSERT INTO equipment (id, name, quantity, room_id, notes, created_at) VALUES "
                                   "(?, ?, ?, ?, NULL, ?)"),
                    { Uuid::generate(), item.name, item.quantity, roomId, now });
            }
        }
    }
}

void BM_RoomsImport(benchmark::State& state)
{
    Site& s = site();
    const auto buildings = s.buildings;
    std::vector<double> imports;
    std::vector<double> references;
    // Times one writer on emptied tables. Clearing comes before the timer starts and reading the
    // rows back after the time is taken, so only the blocking write counts. Times are kept in
    // seconds, the unit SetIterationTime expects.
    const auto timed = [&s](auto write, std::vector<double>& times) {
        s.clear();
        QElapsedTimer timer;
        timer.start();
        auto answer = s.queue().writeBlocking(write);
        times.push_back(double(timer.nsecsElapsed()) / 1e9);
        return std::pair(answer, s.rows());
    };
    const auto importSide = [&]() {
        return timed([buildings](Database& db) { return RoomImportService::applyOn(db, buildings).created; }, imports);
    };
    const auto referenceSide = [&]() {
        return timed(
            [buildings](Database& db) {
                plainInserts(db, buildings);
                // A constant, not a count of what was written: this side is checked through its
                // rows, and only the import's own count is tested below.
                return 50 + 1000 + 5000;
            },
            references);
    };
    // Each side goes first in turn, so that neither always finds the other's freed pages.
    bool importFirst = true;
    for (auto _ : state) {
        std::pair<int, QStringList> imported;
        std::pair<int, QStringList> plain;
        if (importFirst) {
            imported = importSide();
            plain = referenceSide();
        } else {
            plain = referenceSide();
            imported = importSide();
        }
        importFirst = !importFirst;
        // The import must report 6,050 created records and leave the same lines as the inserts.
        // The test for emptiness is there because two empty lists would also be equal.
        if (imported.first != 50 + 1000 + 5000 || imported.second != plain.second || plain.second.isEmpty()) {
            state.SkipWithError("the import and the plain inserts wrote different rows");
            return;
        }
        // Each pass adds exactly one import time, so the last one belongs to this pass.
        state.SetIterationTime(imports.back());
    }
    const double import = Reference::median(imports);
    const double reference = Reference::median(references);
    // With medians of 0.12 s and 0.10 s the ratio is 1.2, within the goal of 1.5. A zero reference
    // gives 0 instead of a division by zero.
    state.counters["ratio"] = reference > 0 ? import / reference : 0;
    state.counters["import_ms"] = import * 1000;
    state.counters["reference_ms"] = reference * 1000;
}
// Manual time is needed because each pass also clears, reads back and runs the reference. Ten
// passes, an even number, let each side go first five times.
BENCHMARK(BM_RoomsImport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_RoomsScreen(benchmark::State& state)
{
    Site& s = site();
    // The site is shared with the import benchmark, which leaves its rows behind, so the tables
    // are emptied and filled again whatever ran before.
    s.clear();
    const auto buildings = s.buildings;
    s.queue().writeBlocking([buildings](Database& db) { RoomImportService::applyOn(db, buildings); });
    EditAccess::Inputs inputs {
        []() { return false; }, []() { return std::optional<QString>(); }, []() { return QStringLiteral("2025-10-01"); }
    };
    EditAccess access(fixedQueue(s.queue()), s.settings, inputs);
    finish(access.refresh());
    StoreLoads loads;
    AppNotifications notifications;
    for (auto _ : state) {
        // Store and view are new at each pass, so no pass finds rooms already loaded. The view is
        // declared last and so destroyed first, while the store and context it uses still exist.
        RoomsViewModel store(*s.database, nullptr, fixedQueue(s.queue()), loads);
        RoomsContext context { &store, &access, nullptr, &notifications };
        RoomsView view(context);
        view.resize(380, 860);
        view.show();
        // The load finishes through the event loop, so the wait must process events; it ends only
        // when all 1,000 rooms are in the store.
        while (store.rooms().size() < 1000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        // Forces the pending layout now, so that its cost falls inside this pass; the next call
        // handles the events still queued.
        view.layout()->activate();
        QCoreApplication::processEvents();
        if (view.list()->topLevelItemCount() != 50) {
            state.SkipWithError("the rooms screen does not list the 50 buildings");
            return;
        }
    }
}
// No manual time here: the whole pass is measured, from building the store and view to destroying
// them.
BENCHMARK(BM_RoomsScreen)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    MemoryTuning::keepHeapForLargeReads();
    // Qt picks its platform plugin while the QApplication is constructed, so this must be set
    // before it. Offscreen lets the widgets be laid out without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchRun::useBenchFolders();
    return BenchRun::runAll(argc, argv);
}
