/*
 * Drives the sheet that links local records to the server's records of the same code, through its
 * real buttons, the tests' server and the fixture's database. A test puts records on one or both
 * sides, opens a sheet, waits for the flow to leave its working step and checks which step it
 * reached; where a link is possible, it confirms it and looks at the database. Calls to the host
 * and warnings given without a sheet are recorded in the fixture, so they can still be read once
 * the sheet is destroyed. A request that links nothing must leave the host uncalled.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "platform/AppError.h"
#include "services/backup/BackupService.h"
#include "views/join/DisclosureGroup.h"
#include "views/join/JoinFixture.h"
#include "views/join/LinkToServerSheet.h"

namespace {

// A QCoro task starts at once, so the count goes up at the call itself, whether or not the task is
// awaited.
QCoro::Task<> countedBackup(int* calls)
{
    ++*calls;
    co_return;
}

QCoro::Task<> failingBackup()
{
    throw AppError(QStringLiteral("Disque plein"));
    // Not reached, but it makes the function a coroutine: the exception is kept in the task and
    // comes out where the task is awaited, not at the call.
    co_return;
}

// The link sheet over this computer's school, synchronised with the tests' server.
class LinkToServerSheetTest : public JoinFixture
{
protected:
    void SetUp() override
    {
        JoinFixture::SetUp();
        // Sets by hand what a finished join leaves behind: synchronisation on, and the server's
        // address under joined_server. The base SetUp has to come first, as it prepares the
        // database and the settings used here.
        m_settings.setBool(QStringLiteral("sync.enabled"), true);
        exec(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('joined_server', ?)"),
            { m_server.syncAddress() });
    }

    // With `owned`, the sheet owns its store, as the application gives it one.
    std::unique_ptr<LinkToServerSheet> open(const BulkActionState::LinkRequest& request,
        std::function<QCoro::Task<>()> backup = {},
        std::unique_ptr<JoinStore> owned = nullptr)
    {
        LinkFlow::Dependencies deps;
        // The flow gets a plain pointer, so the store has to outlive its use: it is either the
        // fixture's, destroyed in TearDown, or the one handed to the sheet below.
        deps.store = owned ? owned.get() : m_store.get();
        deps.sync = m_sync.get();
        deps.settings = &m_settings;
        if (backup) {
            deps.backup = std::move(backup);
        } else {
            int* calls = &m_backups;
            deps.backup = [calls]() { return countedBackup(calls); };
        }
        // Captures the fixture and not the sheet, since the call may come after the sheet is
        // destroyed.
        deps.warnWithoutSheet = [this](const QString& warning) { m_warnedWithoutSheet.append(warning); };
        auto sheet = std::make_unique<LinkToServerSheet>(request, deps, [this]() { ++m_linked; });
        if (owned) {
            // The unique_ptr lets go just as the sheet becomes the parent, which then deletes the
            // store. Keeping both owners would destroy the store on return, while the sheet still
            // points to it.
            owned.release()->setParent(sheet.get());
        }
        sheet->show();
        return sheet;
    }
    static BulkActionState::LinkRequest students(const QStringList& ids)
    {
        // The request is built from a set of "students:<id>" keys, so the order of `ids` is lost
        // and a repeated id counts once.
        QSet<QString> keys;
        for (const QString& id : ids) {
            keys.insert(QStringLiteral("students:") + id);
        }
        return BulkActionState::makeLinkRequest(keys);
    }
    static bool settle(LinkToServerSheet& sheet)
    {
        // Any step but `working` ends the wait, a failure included, so callers check the kind
        // themselves afterwards.
        const bool settled
            = TestSupport::waitUntil([&]() { return sheet.flow().step().kind != LinkFlow::Step::Kind::working; });
        QCoreApplication::processEvents(); // the new step's widgets are shown
        return settled;
    }
    static QString text(LinkToServerSheet& sheet, const QString& name)
    {
        // A missing label and a hidden one both give an empty string; comparing with a sentence
        // therefore also proves that it is visible.
        auto* label = sheet.findChild<QLabel*>(name);
        return label && label->isVisible() ? label->text() : QString();
    }

    // Counts only the default backup of `open`; a backup passed by the test leaves it at 0.
    int m_backups = 0;
    int m_linked = 0;
    QStringList m_warnedWithoutSheet;
};

TEST_F(LinkToServerSheetTest, OfflineTheSheetSaysSoWithoutAskingTheServer)
{
    // Undoes what SetUp switched on, before the sheet exists. The student has a usable code, so
    // the mode alone explains the failure.
    m_settings.setBool(QStringLiteral("sync.enabled"), false);
    auto sheet = open(students({ student(QStringLiteral("Dubois"), QStringLiteral("S1")) }));
    ASSERT_TRUE(settle(*sheet));
    EXPECT_EQ(sheet->flow().step().kind, LinkFlow::Step::Kind::failed);
    EXPECT_EQ(text(*sheet, QStringLiteral("sync.link.failure")),
        QStringLiteral("Le rattachement n'est possible qu'en mode « Synchronisé »."));
    EXPECT_TRUE(m_server.requests().isEmpty());
    sheet->close();
    EXPECT_EQ(m_linked, 0);
}

// One of three students links: its line, the refusals folded under their count and,
// without a backup folder, the sentence that says no backup is made.
TEST_F(LinkToServerSheetTest, OneOfThreeStudentsLinksAndTheOthersAreListed)
{
    // " ab12 " has to match the server's "AB12": spaces around a code and the case of its letters
    // do not count.
    const QString linked = student(QStringLiteral("Dubois"), QStringLiteral(" ab12 "));
    const QString unknown = student(QStringLiteral("Martin"), QStringLiteral("ZZ9"));
    const QString twice = student(QStringLiteral("Petit"), QStringLiteral("D1"));
    const QString server = serverStudent(QStringLiteral("Dubois"), QStringLiteral("AB12"));
    serverStudent(QStringLiteral("Petit"), QStringLiteral("D1"));
    // "D1" and "d1" are the same code, so two server records answer for Petit and the link is
    // refused as ambiguous. With Martin, whose code the server lacks, that makes the two refusals.
    serverStudent(QStringLiteral("Petite"), QStringLiteral("d1"));
    markLocal(QStringLiteral("students"), linked);
    auto sheet = open(students({ linked, unknown, twice }));
    ASSERT_TRUE(settle(*sheet));
    ASSERT_EQ(sheet->flow().step().kind, LinkFlow::Step::Kind::summary);
    const JoinService::LinkPreview& preview = sheet->flow().step().preview;
    EXPECT_EQ(preview.matches, QStringList { QStringLiteral("Dubois Léa → Dubois Léa (AB12)") });
    EXPECT_EQ(text(*sheet, QStringLiteral("sync.link.explanation")), LinkToServerSheet::recordsExplanation());
    auto* refused = sheet->findChild<DisclosureGroup*>(QStringLiteral("sync.link.refused"));
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->title(), QStringLiteral("Non rattachés (2) — rien ne change pour eux"));
    EXPECT_FALSE(refused->isOpen());
    EXPECT_EQ(text(*sheet, QStringLiteral("sync.link.no-backup")), LinkToServerSheet::noBackupText());

    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("sync.link.confirm")), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return !sheet->isVisible(); }));
    EXPECT_EQ(m_linked, 1);
    EXPECT_EQ(m_backups, 0); // no folder: no backup
    // The local id is gone and the record lives on under the server's id, with the server's
    // spelling of the code. The refused student keeps its own code.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM students WHERE id = ?"), { linked }), 0);
    EXPECT_EQ(studentCode(server), QStringLiteral("AB12"));
    EXPECT_EQ(studentCode(unknown), QStringLiteral("ZZ9"));
    // Destroying a sheet that has already closed must not call the host a second time.
    sheet.reset();
    EXPECT_EQ(m_linked, 1);
}

// Nothing of the selection can be linked: the refusals, under a title that counts them.
TEST_F(LinkToServerSheetTest, NothingToLinkListsWhy)
{
    struct Case
    {
        QStringList codes;
        QString title;
        QStringList lines;
    };
    // A code made only of spaces counts as empty. One record gets the singular title, two get the
    // plural one.
    const QList<Case> cases {
        { { QStringLiteral("  ") },
            QStringLiteral("Cette fiche ne peut pas être rattachée au serveur."),
            { QStringLiteral("Dubois Léa : le code est vide — corrigez-le d'abord") } },
        { { QStringLiteral("Q1"), QStringLiteral("Q2") },
            QStringLiteral("Aucune de ces fiches ne peut être rattachée au serveur."),
            { QStringLiteral("Dubois Léa : aucun étudiant du serveur ne porte le code « Q1 »"),
                QStringLiteral("Dubois Léa : aucun étudiant du serveur ne porte le code « Q2 »") } },
    };
    for (const Case& c : cases) {
        QStringList ids;
        // Students of an earlier case stay in the database, but each request names only the ids
        // made for its own case.
        for (const QString& code : c.codes) {
            ids.append(student(QStringLiteral("Dubois"), code));
        }
        std::sort(ids.begin(), ids.end());
        auto sheet = open(students(ids));
        ASSERT_TRUE(settle(*sheet));
        ASSERT_EQ(sheet->flow().step().kind, LinkFlow::Step::Kind::nothing) << c.title.toStdString();
        EXPECT_EQ(text(*sheet, QStringLiteral("sync.link.nothing")), c.title);
        QStringList lines = sheet->flow().step().lines;
        // Same size and every expected line present: the comparison leaves the order out, because
        // the ids are generated and the students share one name.
        EXPECT_EQ(lines.size(), c.lines.size());
        for (const QString& line : c.lines) {
            EXPECT_TRUE(lines.contains(line)) << line.toStdString();
        }
        EXPECT_NE(sheet->findChild<QPushButton*>(QStringLiteral("sync.link.close")), nullptr);
        EXPECT_EQ(sheet->findChild<QPushButton*>(QStringLiteral("sync.link.confirm")), nullptr);
        sheet->close();
    }
    EXPECT_EQ(m_linked, 0);
}

// A course's kept work that cannot be linked yet says why, line by line.
TEST_F(LinkToServerSheetTest, KeptWorkOfACourseTheServerDoesNotKnowIsNotYetLinked)
{
    const QString year = addYear(QStringLiteral("2025-2026"), true);
    const QString course = addCourse(year, QStringLiteral("Chimie"), QStringLiteral("CH1"));
    // The course itself is never put on the server; the evaluation marked as local is the work
    // waiting for it.
    markLocal(QStringLiteral("evaluations"), addEvaluation(course, QStringLiteral("Examen"), {}));
    auto sheet = open(BulkActionState::makeCourseWorkRequest(course));
    ASSERT_TRUE(settle(*sheet));
    ASSERT_EQ(sheet->flow().step().kind, LinkFlow::Step::Kind::notYet);
    EXPECT_EQ(text(*sheet, QStringLiteral("sync.link.not-yet")),
        QStringLiteral("Chimie (CH1) : le serveur ne connaît pas ce cours"));
    sheet->close();
    EXPECT_EQ(m_linked, 0);
}

// A backup folder chosen but unusable when the link is confirmed: the link is written
// all the same, the sheet says the backup failed, and the host runs when it closes.
TEST_F(LinkToServerSheetTest, AFailedBackupDoesNotStopTheLink)
{
    // The folder exists; the failure comes from the backup passed to `open`. The bookmark is saved
    // before the sheet opens so that the flow finds a folder, which also removes the "no backup"
    // sentence.
    QTemporaryDir folder;
    BackupService::saveBookmark(folder.path(), BackupService::destinationBookmarkKey(), m_settings);
    const QString local = student(QStringLiteral("Dubois"), QStringLiteral("AB12"));
    const QString server = serverStudent(QStringLiteral("Dubois"), QStringLiteral("AB12"));
    auto sheet = open(students({ local }), []() { return failingBackup(); });
    ASSERT_TRUE(settle(*sheet));
    ASSERT_EQ(sheet->flow().step().kind, LinkFlow::Step::Kind::summary);
    EXPECT_TRUE(sheet->flow().hasBackupFolder());
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("sync.link.no-backup")), nullptr);
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("sync.link.confirm")), Qt::LeftButton);
    // `settle` would not do here: it also accepts the summary, the step being left.
    ASSERT_TRUE(
        TestSupport::waitUntil([&]() { return sheet->flow().step().kind == LinkFlow::Step::Kind::linkedWithWarning; }));
    // The text in brackets is the message of the AppError thrown by the backup.
    EXPECT_EQ(text(*sheet, QStringLiteral("sync.link.warning")),
        QStringLiteral("Le rattachement est fait, mais la sauvegarde préalable a échoué (Disque plein)."));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM students WHERE id = ?"), { server }), 1);
    // With a warning on screen the host waits for the teacher to close the sheet.
    EXPECT_EQ(m_linked, 0);
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("sync.link.close")), Qt::LeftButton);
    EXPECT_EQ(m_linked, 1);
    sheet.reset();
    EXPECT_EQ(m_linked, 1);
}

// A sheet destroyed while the link is written (its window closed), with the store it
// owns as the application gives it one: the documents follow the linked student, and
// the application's hand-over runs once, adopting the caller and starting a round.
TEST_F(LinkToServerSheetTest, ASheetClosedDuringTheWriteLeavesAWholeLink)
{
    const QString local = student(QStringLiteral("Dubois"), QStringLiteral("AB12"));
    const QString server = serverStudent(QStringLiteral("Dubois"), QStringLiteral("AB12"));
    const QDir root(m_attachments.path());
    ASSERT_NO_FATAL_FAILURE(addDocument(local));

    // Built by hand instead of through `open`, whose callback only counts: this one must also run
    // the application's own hand-over.
    std::unique_ptr<JoinStore> owned = newStore();
    LinkFlow::Dependencies deps;
    deps.store = owned.get();
    deps.sync = m_sync.get();
    deps.settings = &m_settings;
    int* calls = &m_backups;
    deps.backup = [calls]() { return countedBackup(calls); };
    deps.warnWithoutSheet = [this](const QString& warning) { m_warnedWithoutSheet.append(warning); };
    // Made from the sync service, not from the sheet, and copied into the callback, so it can
    // still run once the sheet is gone.
    const std::function<void()> application = LinkToServerSheet::onLinkedFor(*m_sync);
    auto sheet = std::make_unique<LinkToServerSheet>(students({ local }), deps, [this, application]() {
        ++m_linked;
        application();
    });
    owned.release()->setParent(sheet.get());
    sheet->show();
    ASSERT_TRUE(settle(*sheet));
    ASSERT_EQ(sheet->flow().step().kind, LinkFlow::Step::Kind::summary);
    // Reading the server for the summary may already have pulled, so only a rise above this number
    // shows a new round.
    const int pullsBefore = pulls();
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("sync.link.confirm")), Qt::LeftButton);
    sheet.reset();
    // With the sheet gone there is no flow left to ask, so the host's counter tells when the write
    // has ended.
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return m_linked > 0; }));
    EXPECT_TRUE(QFile::exists(root.filePath(server + QStringLiteral("/bulletin.pdf"))));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM students WHERE id = ?"), { server }), 1);
    EXPECT_TRUE(TestSupport::waitUntil([&]() { return pulls() > pullsBefore; }));
    EXPECT_EQ(m_linked, 1);
    EXPECT_TRUE(m_warnedWithoutSheet.isEmpty());
}

// A documents failure after the sheet went during the write is said outside the sheet.
TEST_F(LinkToServerSheetTest, ADocumentsFailureAfterTheSheetWentIsSaidElsewhere)
{
    const QString local = student(QStringLiteral("Dubois"), QStringLiteral("AB12"));
    const QString server = serverStudent(QStringLiteral("Dubois"), QStringLiteral("AB12"));
    QString document;
    // An ASSERT inside a helper only leaves that helper; the macro stops the test as well, so it
    // cannot go on without its file.
    ASSERT_NO_FATAL_FAILURE(addDocument(local, &document));
    ASSERT_NO_FATAL_FAILURE(blockDocumentsOf(server));

    // The empty backup selects the counting one, and the new store goes to the sheet, so both
    // disappear together at the reset below.
    auto sheet = open(students({ local }), {}, newStore());
    ASSERT_TRUE(settle(*sheet));
    ASSERT_EQ(sheet->flow().step().kind, LinkFlow::Step::Kind::summary);
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("sync.link.confirm")), Qt::LeftButton);
    sheet.reset();
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return !m_warnedWithoutSheet.isEmpty(); }));
    ASSERT_EQ(m_warnedWithoutSheet.size(), 1);
    // Only the start is compared, as the sentence goes on with the details of the failure.
    EXPECT_TRUE(m_warnedWithoutSheet.first().startsWith(
        QStringLiteral("Le rattachement est fait, mais certains documents des étudiants n'ont pas pu être copiés (")));
    // The link stands in spite of the failed copy, and the original document is still in the local
    // student's folder.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM students WHERE id = ?"), { server }), 1);
    EXPECT_TRUE(QFile::exists(document));
}

} // namespace
