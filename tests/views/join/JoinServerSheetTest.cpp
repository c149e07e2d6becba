#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "services/backup/BackupService.h"
#include "views/join/DisclosureGroup.h"
#include "views/join/JoinFixture.h"
#include "views/join/JoinServerSheet.h"
#include "views/join/JoinSummaryView.h"

namespace {

const QString kEnabled = QStringLiteral("sync.enabled");

QCoro::Task<> noBackup(int* calls)
{
    ++*calls;
    co_return;
}

// The join sheet over this computer's school and the tests' server, with a backup that
// only counts its calls (the backup rule has its own tests below).
class JoinServerSheetTest : public JoinFixture
{
protected:
    void SetUp() override
    {
        JoinFixture::SetUp();
        m_settings.setBool(kEnabled, true);
    }

    // With `ownStore`, the sheet owns its store, as the application gives it one.
    std::unique_ptr<JoinServerSheet> makeSheet(bool countedBackup = true, bool ownStore = false)
    {
        std::unique_ptr<JoinStore> owned = ownStore ? newStore() : nullptr;
        JoinFlow::Dependencies deps;
        deps.store = owned ? owned.get() : m_store.get();
        deps.sync = m_sync.get();
        deps.settings = &m_settings;
        if (countedBackup) {
            int* calls = &m_backups;
            deps.backup = [calls]() { return noBackup(calls); };
        }
        deps.warnWithoutSheet = [this](const QString& warning) { m_warnedWithoutSheet.append(warning); };
        auto sheet = std::make_unique<JoinServerSheet>(deps, [this]() { ++m_joined; });
        if (owned) {
            owned.release()->setParent(sheet.get());
        }
        sheet->show();
        return sheet;
    }

    static QPushButton* button(JoinServerSheet& sheet, const QString& name)
    {
        auto* found = sheet.findChild<QPushButton*>(name);
        return found && found->isVisible() ? found : nullptr;
    }
    static bool waitFor(JoinServerSheet& sheet, JoinFlow::Step::Kind kind)
    {
        const bool reached = TestSupport::waitUntil([&]() { return sheet.flow().step().kind == kind; });
        QCoreApplication::processEvents(); // the new step's widgets are shown
        return reached;
    }
    static QString shownText(JoinServerSheet& sheet, const QString& name)
    {
        auto* label = sheet.findChild<QLabel*>(name);
        return label ? label->text() : QString();
    }

    int m_backups = 0;
    int m_joined = 0;
    QStringList m_warnedWithoutSheet;
};

// "Annuler" on the first screen switches synchronisation off and asks the server nothing.
TEST_F(JoinServerSheetTest, CancellingTheWarningSwitchesSynchronisationOff)
{
    auto sheet = makeSheet();
    EXPECT_EQ(shownText(*sheet, QStringLiteral("prefs.sync.join.warning")), JoinServerSheet::warningText());
    QPushButton* proceed = button(*sheet, QStringLiteral("prefs.sync.join.proceed"));
    ASSERT_NE(proceed, nullptr);
    EXPECT_TRUE(proceed->isDefault());
    QTest::mouseClick(button(*sheet, QStringLiteral("prefs.sync.join.cancel")), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(m_settings.boolValue(kEnabled, true));
    EXPECT_EQ(m_backups, 0);
    EXPECT_TRUE(m_server.requests().isEmpty());
    EXPECT_EQ(m_joined, 0);
}

// Without a backup folder nothing is fetched or written: the failure says why, and
// closing it switches synchronisation off.
TEST_F(JoinServerSheetTest, WithoutABackupFolderTheJoinCannotStart)
{
    student(QStringLiteral("Dubois"), QStringLiteral("S1"));
    auto sheet = makeSheet(false);
    QTest::mouseClick(button(*sheet, QStringLiteral("prefs.sync.join.proceed")), Qt::LeftButton);
    ASSERT_TRUE(waitFor(*sheet, JoinFlow::Step::Kind::failed));
    EXPECT_EQ(shownText(*sheet, QStringLiteral("prefs.sync.join.failure")),
        QStringLiteral("Choisissez d'abord un dossier de sauvegarde : l'état actuel y sera sauvegardé avant le "
                       "rattachement au serveur."));
    EXPECT_TRUE(m_server.requests().isEmpty());
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(m_settings.boolValue(kEnabled, true));
    EXPECT_FALSE(state(QStringLiteral("joined_server")).has_value());
}

// Codes shared by two records of one side block the join: one line per table, in the
// order of the table names, and only "Fermer"; closing switches synchronisation off.
TEST_F(JoinServerSheetTest, SharedCodesBlockTheJoinTableByTable)
{
    student(QStringLiteral("Dubois"), QStringLiteral("S1"));
    serverStudent(QStringLiteral("Dubois"), QStringLiteral("S1"));
    serverStudent(QStringLiteral("Dupont"), QStringLiteral("S1"));
    serverCourse(QStringLiteral("Chimie"), QStringLiteral("CH1"));
    serverCourse(QStringLiteral("Chimie bis"), QStringLiteral("CH1"));
    auto sheet = makeSheet();
    QTest::mouseClick(button(*sheet, QStringLiteral("prefs.sync.join.proceed")), Qt::LeftButton);
    ASSERT_TRUE(waitFor(*sheet, JoinFlow::Step::Kind::blocked));
    EXPECT_EQ(m_backups, 1);
    const JoinFlow::Step& step = sheet->flow().step();
    EXPECT_EQ(
        JoinServerSheet::blockedLines(step.blockedHere, step.blockedOnServer).join(QLatin1Char('|')).toStdString(),
        "Cours : CH1|Étudiants : S1");
    EXPECT_EQ(shownText(*sheet, QStringLiteral("prefs.sync.join.blocked")), JoinServerSheet::blockedText(false, true));
    EXPECT_EQ(button(*sheet, QStringLiteral("prefs.sync.join.confirm")), nullptr);
    EXPECT_NE(button(*sheet, QStringLiteral("prefs.sync.join.close")), nullptr);
    sheet->close();
    EXPECT_FALSE(m_settings.boolValue(kEnabled, true));
    EXPECT_EQ(m_joined, 0);
}

// The server's shared codes alone are listed "{label} : {codes}" and fixed on the
// server; once this computer shares codes too, each line names its side, and the text
// says where to fix them (a local duplicate cannot be fixed on the server).
TEST(JoinServerSheetBlockedTest, TheLinesNameTheirSideOnlyWhenThisComputerSharesCodes)
{
    struct Case
    {
        QMap<QString, QStringList> here;
        QMap<QString, QStringList> onServer;
        QString lines;
        QString text;
    };
    const QList<Case> cases {
        { {},
            { { QStringLiteral("students"), { QStringLiteral("S1") } },
                { QStringLiteral("courses"), { QStringLiteral("CH1"), QStringLiteral("CH2") } } },
            QStringLiteral("Cours : CH1, CH2|Étudiants : S1"),
            QStringLiteral("Le rattachement est impossible : plusieurs fiches du serveur portent le même code. "
                           "Corrigez-les sur le serveur, puis recommencez. Rien n'a été modifié sur cet ordinateur.") },
        { { { QStringLiteral("students"), { QStringLiteral("S1") } } },
            {},
            QStringLiteral("Étudiants (cet ordinateur) : S1"),
            QStringLiteral("Le rattachement est impossible : plusieurs fiches de cet ordinateur portent le même code. "
                           "Corrigez-les sur cet ordinateur, puis recommencez. Rien n'a été modifié sur cet "
                           "ordinateur.") },
        { { { QStringLiteral("students"), { QStringLiteral("S1") } } },
            { { QStringLiteral("students"), { QStringLiteral("S2") } } },
            QStringLiteral("Étudiants (cet ordinateur) : S1|Étudiants (serveur) : S2"),
            QStringLiteral("Le rattachement est impossible : plusieurs fiches de cet ordinateur et du serveur portent "
                           "le même code. Corrigez-les de chaque côté, puis recommencez. Rien n'a été modifié sur cet "
                           "ordinateur.") },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JoinServerSheet::blockedLines(c.here, c.onServer).join(QLatin1Char('|')), c.lines);
        EXPECT_EQ(JoinServerSheet::blockedText(!c.here.isEmpty(), !c.onServer.isEmpty()), c.text);
    }
}

// The summary tells what the join does; confirming writes it, switches synchronisation
// on, closes the sheet and only then hands over to the host, once.
TEST_F(JoinServerSheetTest, AConfirmedJoinClosesTheSheetAndCallsTheHostOnce)
{
    const QString local = student(QStringLiteral("Dubois"), QStringLiteral("S1"));
    student(QStringLiteral("Martin"), QStringLiteral("S2"));
    const QString server = serverStudent(QStringLiteral("Dubois"), QStringLiteral("s1 "));
    auto sheet = makeSheet();
    QTest::mouseClick(button(*sheet, QStringLiteral("prefs.sync.join.proceed")), Qt::LeftButton);
    ASSERT_TRUE(waitFor(*sheet, JoinFlow::Step::Kind::summary));
    EXPECT_EQ(
        shownText(*sheet, QStringLiteral("join.summary.headline")), QStringLiteral("1 étudiant et 0 cours reconnus."));
    EXPECT_EQ(shownText(*sheet, QStringLiteral("join.summary.local")),
        QStringLiteral("1 étudiant et 0 cours inconnus du serveur restent sur cet ordinateur."));
    auto* unknown = sheet->findChild<DisclosureGroup*>(QStringLiteral("join.summary.local-students"));
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->title(), QStringLiteral("Étudiants inconnus du serveur (1)"));
    EXPECT_FALSE(unknown->isOpen());
    // Nothing is written before the confirmation.
    EXPECT_FALSE(state(QStringLiteral("joined_server")).has_value());
    EXPECT_TRUE(m_settings.boolValue(kEnabled, false));

    QTest::mouseClick(button(*sheet, QStringLiteral("prefs.sync.join.confirm")), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return !sheet->isVisible(); }));
    EXPECT_TRUE(sheet->flow().committed());
    EXPECT_EQ(m_joined, 1);
    EXPECT_TRUE(m_settings.boolValue(kEnabled, false));
    EXPECT_EQ(state(QStringLiteral("joined_server")), m_server.syncAddress());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM students WHERE id = ?"), { local }), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM students WHERE id = ?"), { server }), 1);
    sheet.reset();
    EXPECT_EQ(m_joined, 1);
}

// A join whose documents could not all be copied stands, says so, and hands over to
// the host when the teacher closes the warning.
TEST_F(JoinServerSheetTest, ADocumentsFailureKeepsTheJoinAndWaitsForTheTeacher)
{
    const QString local = student(QStringLiteral("Dubois"), QStringLiteral("S1"));
    const QString server = serverStudent(QStringLiteral("Dubois"), QStringLiteral("S1"));
    QString document;
    ASSERT_NO_FATAL_FAILURE(addDocument(local, &document));
    // The server student's folder cannot be made: a file stands in its place.
    ASSERT_NO_FATAL_FAILURE(blockDocumentsOf(server));

    auto sheet = makeSheet();
    QTest::mouseClick(button(*sheet, QStringLiteral("prefs.sync.join.proceed")), Qt::LeftButton);
    ASSERT_TRUE(waitFor(*sheet, JoinFlow::Step::Kind::summary));
    QTest::mouseClick(button(*sheet, QStringLiteral("prefs.sync.join.confirm")), Qt::LeftButton);
    ASSERT_TRUE(waitFor(*sheet, JoinFlow::Step::Kind::joinedWithWarning));
    const QString warning = shownText(*sheet, QStringLiteral("prefs.sync.join.documents-warning"));
    EXPECT_TRUE(warning.startsWith(
        QStringLiteral("Le rattachement est fait, mais certains documents des étudiants n'ont pas pu être copiés (")));
    EXPECT_TRUE(warning.endsWith(QStringLiteral("). Les originaux sont conservés.")));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(m_joined, 0);
    EXPECT_TRUE(m_settings.boolValue(kEnabled, false));
    EXPECT_TRUE(QFile::exists(document));
    QTest::mouseClick(button(*sheet, QStringLiteral("prefs.sync.join.close")), Qt::LeftButton);
    EXPECT_EQ(m_joined, 1);
    EXPECT_TRUE(m_settings.boolValue(kEnabled, false));
    sheet.reset();
    EXPECT_EQ(m_joined, 1);
}

// A sheet that goes while the join is written (its window closed), with the store it
// owns, leaves a whole join: synchronisation on, the documents under the server's ids,
// and the host called once for its round.
TEST_F(JoinServerSheetTest, ASheetClosedDuringTheWriteLeavesAWholeJoin)
{
    const QString local = student(QStringLiteral("Dubois"), QStringLiteral("S1"));
    const QString server = serverStudent(QStringLiteral("Dubois"), QStringLiteral("S1"));
    const QDir root(m_attachments.path());
    ASSERT_NO_FATAL_FAILURE(addDocument(local));

    auto sheet = makeSheet(true, true);
    QTest::mouseClick(button(*sheet, QStringLiteral("prefs.sync.join.proceed")), Qt::LeftButton);
    ASSERT_TRUE(waitFor(*sheet, JoinFlow::Step::Kind::summary));
    QTest::mouseClick(button(*sheet, QStringLiteral("prefs.sync.join.confirm")), Qt::LeftButton);
    sheet.reset();
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return m_joined > 0; }));
    EXPECT_TRUE(QFile::exists(root.filePath(server + QStringLiteral("/bulletin.pdf"))));
    EXPECT_EQ(state(QStringLiteral("joined_server")), m_server.syncAddress());
    EXPECT_TRUE(m_settings.boolValue(kEnabled, false));
    QTest::qWait(50);
    EXPECT_EQ(m_joined, 1);
    EXPECT_TRUE(m_warnedWithoutSheet.isEmpty());
}

// A documents failure after the sheet went during the write is said all the same,
// outside the sheet (the application shows it over the main window).
TEST_F(JoinServerSheetTest, ADocumentsFailureAfterTheSheetWentIsSaidElsewhere)
{
    const QString local = student(QStringLiteral("Dubois"), QStringLiteral("S1"));
    const QString server = serverStudent(QStringLiteral("Dubois"), QStringLiteral("S1"));
    QString document;
    ASSERT_NO_FATAL_FAILURE(addDocument(local, &document));
    ASSERT_NO_FATAL_FAILURE(blockDocumentsOf(server));

    auto sheet = makeSheet(true, true);
    QTest::mouseClick(button(*sheet, QStringLiteral("prefs.sync.join.proceed")), Qt::LeftButton);
    ASSERT_TRUE(waitFor(*sheet, JoinFlow::Step::Kind::summary));
    QTest::mouseClick(button(*sheet, QStringLiteral("prefs.sync.join.confirm")), Qt::LeftButton);
    sheet.reset();
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return !m_warnedWithoutSheet.isEmpty(); }));
    ASSERT_EQ(m_warnedWithoutSheet.size(), 1);
    EXPECT_TRUE(m_warnedWithoutSheet.first().startsWith(
        QStringLiteral("Le rattachement est fait, mais certains documents des étudiants n'ont pas pu être copiés (")));
    EXPECT_EQ(state(QStringLiteral("joined_server")), m_server.syncAddress());
    EXPECT_TRUE(QFile::exists(document));
    EXPECT_EQ(m_joined, 1);
}

// A sheet that goes while a join is written that then fails calls nothing, and leaves
// synchronisation off.
TEST_F(JoinServerSheetTest, ASheetClosedDuringAFailedWriteCallsNothing)
{
    student(QStringLiteral("Dubois"), QStringLiteral("S1"));
    serverStudent(QStringLiteral("Dubois"), QStringLiteral("S1"));
    auto sheet = makeSheet(true, true);
    QTest::mouseClick(button(*sheet, QStringLiteral("prefs.sync.join.proceed")), Qt::LeftButton);
    ASSERT_TRUE(waitFor(*sheet, JoinFlow::Step::Kind::summary));
    student(QStringLiteral("Nouveau"), QStringLiteral("S9"));
    QTest::mouseClick(button(*sheet, QStringLiteral("prefs.sync.join.confirm")), Qt::LeftButton);
    sheet.reset();
    TestSupport::await(m_queue->read([](Database&) { return 0; }));
    QTest::qWait(50);
    EXPECT_FALSE(state(QStringLiteral("joined_server")).has_value());
    EXPECT_FALSE(m_settings.boolValue(kEnabled, true));
    EXPECT_EQ(m_joined, 0);
}

// A database that changed after the summary is not joined: the failure shows, nothing
// is committed and closing switches synchronisation off.
TEST_F(JoinServerSheetTest, AFailedWriteLeavesSynchronisationOff)
{
    student(QStringLiteral("Dubois"), QStringLiteral("S1"));
    serverStudent(QStringLiteral("Dubois"), QStringLiteral("S1"));
    auto sheet = makeSheet();
    QTest::mouseClick(button(*sheet, QStringLiteral("prefs.sync.join.proceed")), Qt::LeftButton);
    ASSERT_TRUE(waitFor(*sheet, JoinFlow::Step::Kind::summary));
    student(QStringLiteral("Nouveau"), QStringLiteral("S9"));
    QTest::mouseClick(button(*sheet, QStringLiteral("prefs.sync.join.confirm")), Qt::LeftButton);
    ASSERT_TRUE(waitFor(*sheet, JoinFlow::Step::Kind::failed));
    EXPECT_FALSE(sheet->flow().committed());
    EXPECT_FALSE(state(QStringLiteral("joined_server")).has_value());
    QTest::mouseClick(button(*sheet, QStringLiteral("prefs.sync.join.close")), Qt::LeftButton);
    EXPECT_FALSE(m_settings.boolValue(kEnabled, true));
    EXPECT_EQ(m_joined, 0);
}

// From the keyboard: Return continues; Escape does not close a sheet at work; on the
// summary the focus is on the confirming button, and Tab goes through the summary's
// groups, "Annuler" and back to it.
TEST_F(JoinServerSheetTest, TheKeyboardReachesEveryControlInOrder)
{
    student(QStringLiteral("Dubois"), QStringLiteral("S1"));
    student(QStringLiteral("Martin"), QStringLiteral("S2"));
    serverStudent(QStringLiteral("Dubois"), QStringLiteral("S1"));
    auto sheet = makeSheet();
    QApplication::setActiveWindow(sheet.get());
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    ASSERT_EQ(sheet->flow().step().kind, JoinFlow::Step::Kind::working);
    EXPECT_EQ(sheet->flow().step().text, JoinFlow::readingText());
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_TRUE(sheet->isVisible());
    ASSERT_TRUE(waitFor(*sheet, JoinFlow::Step::Kind::summary));
    QPushButton* confirm = button(*sheet, QStringLiteral("prefs.sync.join.confirm"));
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(confirm->isDefault());
    EXPECT_EQ(QApplication::focusWidget(), confirm);
    QStringList order;
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.append(QApplication::focusWidget()->objectName());
    }
    EXPECT_EQ(order,
        (QStringList { QStringLiteral("join.summary.local-students.toggle"),
            QStringLiteral("prefs.sync.join.cancel"),
            QStringLiteral("prefs.sync.join.confirm") }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    auto* unknown = sheet->findChild<DisclosureGroup*>(QStringLiteral("join.summary.local-students"));
    ASSERT_NE(unknown, nullptr);
    EXPECT_TRUE(unknown->isOpen());
    // Return presses the confirming button wherever the focus is.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return m_joined == 1; }));
    EXPECT_FALSE(sheet->isVisible());
}

} // namespace
