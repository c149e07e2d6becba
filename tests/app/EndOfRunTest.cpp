#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <future>
#include <memory>
#include <thread>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include "app/EndOfRun.h"
#include "db/Database.h"
#include "services/backup/BackupActivity.h"
#include "services/backup/BackupService.h"
#include "services/grades/GradesFixture.h"
#include "support/SchoolFixture.h"
#include "support/TestSupport.h"
#include "views/grades/EvaluationDetailView.h"
#include "views/grades/GradeGridModel.h"
#include "views/grades/GradeGridView.h"

namespace {

// Set in the child run that receives the signal.
constexpr const char* signalChildFlag = "QB_END_OF_RUN_SIGNAL_CHILD";

// The grade sheet of a small school with a score typed in a cell that is not left, the
// end of the run watching the termination signals as the program does. The parent test
// sends the signal once the child says "ready".
class EndOfRunSignalChild : public GradesFixture
{
};

TEST_F(EndOfRunSignalChild, TheScoreBeingTypedIsStoredWhenASignalEndsTheRun)
{
    if (!qEnvironmentVariableIsSet(signalChildFlag)) {
        GTEST_SKIP() << "runs as the child of EndOfRunTest.ASignalEndsTheRunAsQuittingDoes";
    }
    load();
    auto view = std::make_unique<EvaluationDetailView>(*m_vm, m_evaluation, EvaluationDetailView::Hooks(), *m_options);
    view->resize(900, 600);
    view->show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return view->isIdle(); }));
    GradeGridView* grid = view->grid();
    const QModelIndex cell = view->gridModel()->studentCell(m_students[0], std::nullopt);
    grid->scrollTo(cell);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
    QLineEdit* field = nullptr;
    ASSERT_TRUE(TestSupport::waitUntil([&]() {
        field = qobject_cast<QLineEdit*>(grid->editor());
        return field && field->hasFocus();
    }));
    QTest::keyClicks(field, QStringLiteral("12,5"));

    EndOfRun end;
    end.watchTerminationSignals();
    // A signal that never comes ends the child all the same.
    QTimer::singleShot(std::chrono::seconds(60), qApp, []() { QCoreApplication::exit(3); });
    std::printf("ready\n");
    std::fflush(stdout);
    EXPECT_EQ(QApplication::exec(), 0);

    // What the application object does at its end, then the end of the run.
    view.reset();
    const QString path = m_database->databasePath();
    EndOfRun::finish(*m_database, m_dir.path());
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal"))) << "the log is copied into the database";
    Database stored(path, Database::OpenMode::ReadOnly);
    EXPECT_EQ(stored
                  .fetchValue(QStringLiteral("SELECT score FROM grades WHERE evaluation_id = ? AND student_id = ?"),
                      { m_evaluation, m_students[0] })
                  .toDouble(),
        12.5);
    stored.close();
}

// A logout or a shutdown (SIGTERM), a closed terminal (SIGHUP) and Ctrl+C (SIGINT) end
// the run as "Quitter" does: the score being typed is stored, the database closed.
TEST(EndOfRunTest, ASignalEndsTheRunAsQuittingDoes)
{
    if (qEnvironmentVariableIsSet(signalChildFlag)) {
        GTEST_SKIP() << "this is the child";
    }
    for (const int signal : { SIGTERM, SIGHUP, SIGINT }) {
        SCOPED_TRACE(signal);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(signalChildFlag), QStringLiteral("1"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=EndOfRunSignalChild.TheScoreBeingTypedIsStoredWhenASignalEndsTheRun") });
        ASSERT_TRUE(child.waitForStarted()) << child.errorString().toStdString();
        QByteArray output;
        while (!output.contains("ready\n") && child.state() == QProcess::Running) {
            child.waitForReadyRead(1000);
            output += child.readAllStandardOutput();
        }
        ASSERT_TRUE(output.contains("ready\n")) << output.toStdString() << child.readAllStandardError().toStdString();
        ::kill(pid_t(child.processId()), signal);
        ASSERT_TRUE(child.waitForFinished(60000));
        output += child.readAllStandardOutput();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    }
}

// Quitting while a backup is written waits for it, saying so: the archive is whole
// and its work folder gone, and only then does the run end.
class EndOfRunBackupTest : public SchoolFixture
{
};

TEST_F(EndOfRunBackupTest, QuittingDuringABackupWaitsForTheArchive)
{
    addStudent(QStringLiteral("Adam"), QStringLiteral("Léa"), QVariant());
    const QString app = m_dir.filePath(QStringLiteral("app"));
    const QString destination = m_dir.filePath(QStringLiteral("backups"));
    ASSERT_TRUE(QDir().mkpath(app));
    ASSERT_TRUE(QDir().mkpath(destination));
    BackupActivity activity;
    BackupEnvironment environment;
    environment.settings = &m_settings;
    environment.queue = [queue = m_queue]() { return queue; };
    environment.applicationFolder = app;
    environment.activity = &activity;

    // The database is busy: the backup waits its turn for its snapshot.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::thread busy([queue = m_queue, released]() {
        queue->readBlocking([released](Database&) {
            released.wait();
            return 0;
        });
    });
    QTest::qWait(50);
    bool finished = false;
    auto backup = [](BackupEnvironment env, QString folder, bool* done) -> QCoro::Task<> {
        co_await BackupService::performBackupReporting(folder, 5, env);
        *done = true;
    }(environment, destination, &finished);

    int quits = 0;
    EndOfRun end([&quits]() { ++quits; }, &activity);
    ASSERT_TRUE(activity.isRunning());
    end.request();
    EXPECT_TRUE(end.isWaitingForBackups());
    EXPECT_EQ(quits, 0);
    ASSERT_TRUE(end.notice());
    EXPECT_TRUE(end.notice()->isVisible());
    auto* title = end.notice()->findChild<QLabel*>(QStringLiteral("backup.quit-notice.title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Sauvegarde en cours…"));
    end.request(); // asked again: still one quit at the end
    QTest::qWait(100);
    EXPECT_EQ(quits, 0);

    release.set_value();
    busy.join();
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return quits > 0; }, std::chrono::seconds(60)));
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(finished);
    EXPECT_FALSE(end.isWaitingForBackups());
    EXPECT_TRUE(!end.notice() || !end.notice()->isVisible());

    const QStringList archives = QDir(destination).entryList({ QStringLiteral("*.qbbackup") }, QDir::Files);
    ASSERT_EQ(archives.size(), 1);
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), { QStringLiteral("-l"), QDir(destination).filePath(archives.constFirst()) });
    ASSERT_TRUE(unzip.waitForFinished(30000));
    EXPECT_EQ(unzip.exitCode(), 0);
    const QString listing = QString::fromUtf8(unzip.readAllStandardOutput());
    EXPECT_TRUE(listing.contains(QStringLiteral("/quillbrook.db"))) << listing.toStdString();
    EXPECT_TRUE(listing.contains(QStringLiteral("/manifest.json"))) << listing.toStdString();
    QProcess test;
    test.start(QStringLiteral("unzip"), { QStringLiteral("-tq"), QDir(destination).filePath(archives.constFirst()) });
    ASSERT_TRUE(test.waitForFinished(30000));
    EXPECT_EQ(test.exitCode(), 0) << test.readAllStandardOutput().toStdString();
    EXPECT_TRUE(QDir(BackupService::workFolder(app)).isEmpty());

    // Without a backup under way the run ends at once.
    end.request();
    EXPECT_EQ(quits, 2);
}

} // namespace
