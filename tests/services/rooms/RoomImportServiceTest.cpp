/*
 * Runs a JSON import of buildings, rooms and equipment against a test database. A preview reads
 * the file into buildings and a plan of steps; apply then takes the buildings alone, writes the
 * rows and signals the change through the shared notifications. The tests compare the inventory as
 * text, so a refused import shows as an unchanged list and no signal. The last test holds the
 * write queue with a job of its own, and must release it before awaiting the plan queued behind.
 */
#include <atomic>
#include <chrono>
#include <thread>

#include <QSignalSpy>

#include "services/rooms/RoomsFixture.h"

namespace {

// Two buildings, three rooms and three items: the eight rows the tests count on. "Micro (x2)"
// carries its quantity in its name, and A02, A15 and B leave keys out to show what an absent value
// becomes.
const QByteArray site = R"json({"batiments": [
    {"id": "A", "nom": "Principal", "designation": "Aile nord", "niveaux": [
        {"niveau": 0, "locaux": [
            {"id": "A01", "nom": "Amphi", "type": "Auditoire", "capacite": 120, "equipement": ["Projecteur", "Micro (x2)"]
},
            {"id": "A02", "nom": "Salle 2", "capacite": 30}]
},
        {"niveau": 1.5, "locaux": [{"id": "A15", "nom": "Labo", "espace_de_travail": true, "equipement": ["Hotte"]}]}]
},
    {"id": "B", "nom": "Annexe"}]
})json";

// Awaits the task to its end and turns a thrown exception into its message; an empty text means
// that the task went through. The task is moved from, so a caller cannot await it again.
QString failureOf(auto&& task)
{
    try {
        TestSupport::await(std::move(task));
    } catch (const std::exception& error) {
        return AppError::messageOf(error);
    }
    return {};
}

} // namespace

class RoomImportServiceTest : public RoomsFixture
{
};

TEST_F(RoomImportServiceTest, ImportsANewSiteAndFindsNothingToDoTheSecondTime)
{
    const auto preview = TestSupport::await(m_importer->preview(writeFile(site)));
    EXPECT_EQ(preview.buildings.size(), 2);
    EXPECT_EQ(RoomImportPlan::count(preview.steps), (RoomImportPlan::StepCounts { 8, 0, 0 }));
    EXPECT_TRUE(inventory().isEmpty());
    QSignalSpy changed(&m_notifications, &AppNotifications::quillbrookRoomsChanged);
    EXPECT_EQ(TestSupport::await(m_importer->apply(preview.buildings)), (RoomImportService::Summary { 8, 0, 0 }));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(inventory(),
        (QStringList { "b:A|Principal|Aile nord|0",
            "b:B|Annexe|-|1",
            "e:Hotte|1|A15",
            "e:Micro|2|A01",
            "e:Projecteur|1|A01",
            "r:A01|Amphi|Auditoire|120",
            "r:A02|Salle 2|-|30",
            "r:A15|Labo|-|-" }));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rooms WHERE offered_for_courses = 1 AND building_id = "
                                   "(SELECT id FROM buildings WHERE code = 'A')")),
        3);
    EXPECT_EQ(value(QStringLiteral("SELECT is_workspace FROM rooms WHERE code = 'A15'")).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT level FROM rooms WHERE code = 'A15'")).toDouble(), 1.5);
    // The same buildings now match the rows just written, so nothing is counted, yet the signal is
    // still sent a second time.
    EXPECT_EQ(TestSupport::await(m_importer->apply(preview.buildings)), (RoomImportService::Summary { 0, 0, 0 }));
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(RoomImportServiceTest, FillsOnlyEmptyFieldsAndMovesNothing)
{
    const QString x = addBuilding(QStringLiteral("X"), QStringLiteral("Ailleurs"), 4);
    addBuilding(QStringLiteral("A"), QStringLiteral("Mon nom"), 7, QStringLiteral(""));
    const QString a01 = addRoom(x, QStringLiteral("A01"), QStringLiteral("Mon amphi"), 3, {}, {});
    // Matches the file's Projecteur despite the small p: no second row is made, and the item stays
    // without a room instead of going to A01.
    addItem(QStringLiteral("projecteur"), {});
    const auto preview = TestSupport::await(m_importer->preview(writeFile(site)));
    // Made by hand between the preview and the import: the import follows the database.
    addRoom(x, QStringLiteral("A02"), QStringLiteral("Déjà là"), 0, QStringLiteral("Cours"), 25);
    // Created are B, A15, Micro and Hotte, four rows; filled are the designation of A and the type
    // and capacity of A01, two rows. A02 keeps its capacity of 25 although the file says 30.
    EXPECT_EQ(TestSupport::await(m_importer->apply(preview.buildings)), (RoomImportService::Summary { 4, 2, 1 }));
    EXPECT_EQ(inventory(),
        (QStringList { "b:A|Mon nom|Aile nord|7",
            "b:B|Annexe|-|1",
            "b:X|Ailleurs|-|4",
            "e:Hotte|1|A15",
            "e:Micro|2|A01",
            "e:projecteur|1|-",
            "r:A01|Mon amphi|Auditoire|120",
            "r:A02|Déjà là|Cours|25",
            "r:A15|Labo|-|-" }));
    EXPECT_EQ(value(QStringLiteral("SELECT building_id FROM rooms WHERE id = ?"), { a01 }).toString(), x);
}

TEST_F(RoomImportServiceTest, RefusedOrFailedImportsWriteNothing)
{
    const QString x = addBuilding(QStringLiteral("X"), QStringLiteral("Ailleurs"));
    addRoom(x, QStringLiteral("X1"), QStringLiteral("Salle"));
    const QStringList before = inventory();
    QSignalSpy changed(&m_notifications, &AppNotifications::quillbrookRoomsChanged);
    const auto good = TestSupport::await(m_importer->preview(writeFile(site)));

    // Synchronised, with a caller not known as an administrator.
    EditAccess locked(fixedQueue(*m_queue), m_settings, inputs(true));
    TestSupport::await(locked.refresh());
    // Shares the notifications with m_importer, so the spy would also catch a signal from the
    // refused import.
    RoomImporter refused(fixedQueue(*m_queue), locked, m_notifications);
    EXPECT_TRUE(refused.isLocked());
    EXPECT_EQ(failureOf(refused.apply(good.buildings)),
        QStringLiteral("Import réservé à l'administration — rien n'a été enregistré."));

    // A second insert of the same code fails the whole import.
    RoomImportPlan::FileBuilding twice = good.buildings.first();
    // Only the building's code is new: its rooms still carry A01, A02 and A15, which then come
    // twice in one import.
    twice.code = QStringLiteral("Y");
    QList<RoomImportPlan::FileBuilding> clash = good.buildings;
    clash.append(twice);
    EXPECT_FALSE(failureOf(m_importer->apply(clash)).isEmpty());

    const struct
    {
        QByteArray bytes;
        const char* expected;
    } files[] = {
        { "{\"batiments\": [\n{\"id\": \"Z\", \"nom\": \"Z\"},\n{\"id\": \"Z\", \"nom\": \"Z\"}]}",
            "bâtiment 2 (ligne 3) : le code de bâtiment « Z » figure déjà" },
        { "{\"batiments\": [{\"id\": \"Z\"\n \"nom\": \"Z\"}]}", "le JSON est invalide à la ligne 2" },
        { QByteArray("{\"batiments\": [{\"id\": \"Z\", \"nom\": \"\xe9\"}]}"), "n'est pas encodé en UTF-8" },
        { QByteArray(int(RoomImportPlan::maxFileBytes) + 10, ' '), "le fichier dépasse 5 Mo" },
    };
    for (const auto& f : files) {
        const QString failure = failureOf(m_importer->preview(writeFile(f.bytes)));
        EXPECT_TRUE(failure.contains(QString::fromUtf8(f.expected))) << failure.toStdString();
    }
    EXPECT_TRUE(failureOf(m_importer->preview(m_dir.filePath(QStringLiteral("absent.json"))))
                    .contains(QStringLiteral("introuvable")));
    EXPECT_EQ(inventory(), before);
    EXPECT_EQ(changed.count(), 0);
}

// The preview reads and decodes its file before it asks the database: while the queue
// is held by a long write, a file that does not decode is already refused, and a good
// file's plan waits for the queue.
TEST_F(RoomImportServiceTest, APreviewReadsItsFileWithoutHoldingTheQueue)
{
    // Read by the write job on another thread while this test sets it, hence atomic. The job holds
    // it by reference, so it has to outlive the job.
    std::atomic<bool> release { false };
    QCoro::Task<> held = m_queue->write([&release](Database&) {
        while (!release.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    QCoro::Task<RoomImportService::Preview> bad = m_importer->preview(writeFile("{\"batiments\": [{\"id\": \"Z\"}]}"));
    QCoro::Task<RoomImportService::Preview> good = m_importer->preview(writeFile(site));
    const bool refusedAtOnce = TestSupport::waitUntil([&bad]() { return bad.isReady(); }, std::chrono::seconds(3));
    // Taken before the release, since afterwards the good plan may finish at any moment.
    const bool plannedMeanwhile = good.isReady();
    release = true;
    EXPECT_TRUE(refusedAtOnce);
    EXPECT_FALSE(plannedMeanwhile);
    EXPECT_TRUE(failureOf(std::move(bad)).contains(QStringLiteral("la clé « nom » manque")));
    EXPECT_EQ(TestSupport::await(std::move(good)).buildings.size(), 2);
    // Waits for the job to end before release goes out of scope.
    TestSupport::await(std::move(held));
}
