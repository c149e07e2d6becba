#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <future>
#include <memory>
#include <thread>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "app/EndOfRun.h"
#include "app/QuitQuestions.h"
#include "db/Database.h"
#include "services/attendance/AttendanceFixture.h"
#include "services/backup/BackupActivity.h"
#include "services/backup/BackupService.h"
#include "services/backup/RestoreService.h"
#include "services/core/DatabaseService.h"
#include "services/core/LongWrites.h"
#include "services/grades/GradesFixture.h"
#include "support/SchoolFixture.h"
#include "support/TestSupport.h"
#include "views/attendance/AttendanceCheckView.h"
#include "views/grades/EvaluationDetailView.h"
#include "views/grades/GradeGridModel.h"
#include "views/grades/GradeGridView.h"
#include "views/widgets/FormChanges.h"
#include "views/widgets/MessageBoxes.h"

namespace {

// Set in the child run that receives the signal, to what is typed there: "score" (a
// single score), "criterion" (a criterion's score, whose save first reads the
// criterion's maximum) or "group" (a group's value, written member after member).
constexpr const char* signalChildFlag = "QB_END_OF_RUN_SIGNAL_CHILD";

// The grade sheet of a small school with a value typed in a cell that is not left, the
// end of the run watching the termination signals as the program does. The parent test
// sends the signal once the child says "ready".
class EndOfRunSignalChild : public GradesFixture
{
};

TEST_F(EndOfRunSignalChild, TheValueBeingTypedIsStoredWhenASignalEndsTheRun)
{
    if (!qEnvironmentVariableIsSet(signalChildFlag)) {
        GTEST_SKIP() << "runs as the child of EndOfRunTest.ASignalEndsTheRunAsQuittingDoes";
    }
    const QString kind = qEnvironmentVariable(signalChildFlag);
    QString evaluation = m_evaluation;
    std::optional<QString> criterion;
    if (kind == QStringLiteral("criterion")) {
        evaluation = addEvaluation(m_course, QStringLiteral("Oral"), QStringLiteral("2025-11-20"), "multi");
        criterion = addCriterion(evaluation, 10, 0);
        addCriterion(evaluation, 10, 1);
    }
    load();
    QString group;
    if (kind == QStringLiteral("group")) {
        group = TestSupport::await(m_vm->groups().createGroup(evaluation, m_students));
    }
    auto view = std::make_unique<EvaluationDetailView>(*m_vm, evaluation, EvaluationDetailView::Hooks(), *m_options);
    view->resize(900, 600);
    view->show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return view->isIdle(); }));
    GradeGridView* grid = view->grid();
    const QModelIndex cell = group.isEmpty() ? view->gridModel()->studentCell(m_students[0], criterion)
                                             : view->gridModel()->groupCell(group, std::nullopt);
    ASSERT_TRUE(cell.isValid());
    grid->scrollTo(cell);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
    QLineEdit* field = nullptr;
    ASSERT_TRUE(TestSupport::waitUntil([&]() {
        field = qobject_cast<QLineEdit*>(grid->editor());
        return field && field->hasFocus();
    }));
    const double typed = kind == QStringLiteral("score") ? 12.5 : 7;
    QTest::keyClicks(field, typed == 7 ? QStringLiteral("7") : QStringLiteral("12,5"));

    EndOfRun end;
    end.watchTerminationSignals();
    // A signal that never comes, or a run that never ends, ends the child all the same.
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
    const QStringList students = group.isEmpty() ? QStringList { m_students[0] } : m_students;
    for (const QString& student : students) {
        EXPECT_EQ(stored
                      .fetchValue(QStringLiteral("SELECT score FROM grades WHERE evaluation_id = ? AND student_id = ?"),
                          { evaluation, student })
                      .toDouble(),
            typed)
            << student.toStdString();
    }
    if (criterion) {
        EXPECT_EQ(stored
                      .fetchValue(QStringLiteral("SELECT score FROM criterion_grades WHERE criterion_id = ? "
                                                 "AND student_id = ?"),
                          { *criterion, m_students[0] })
                      .toDouble(),
            typed);
    }
    stored.close();
}

// A logout or a shutdown (SIGTERM), a closed terminal (SIGHUP) and Ctrl+C (SIGINT) end
// the run as "Quitter" does: the value being typed is stored (a score, a criterion's
// score, a group's value for every member), the database closed.
TEST(EndOfRunTest, ASignalEndsTheRunAsQuittingDoes)
{
    if (qEnvironmentVariableIsSet(signalChildFlag)) {
        GTEST_SKIP() << "this is the child";
    }
    const struct
    {
        const char* kind;
        int signal;
    } cases[] = {
        { "score", SIGTERM },
        { "score", SIGHUP },
        { "score", SIGINT },
        { "criterion", SIGTERM },
        { "criterion", SIGHUP },
        { "group", SIGTERM },
        { "group", SIGINT },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.signal));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(signalChildFlag), QString::fromLatin1(c.kind));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=EndOfRunSignalChild.TheValueBeingTypedIsStoredWhenASignalEndsTheRun") });
        ASSERT_TRUE(child.waitForStarted()) << child.errorString().toStdString();
        QByteArray output;
        while (!output.contains("ready\n") && child.state() == QProcess::Running) {
            child.waitForReadyRead(1000);
            output += child.readAllStandardOutput();
        }
        ASSERT_TRUE(output.contains("ready\n")) << output.toStdString() << child.readAllStandardError().toStdString();
        ::kill(pid_t(child.processId()), c.signal);
        ASSERT_TRUE(child.waitForFinished(90000));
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

// A backup whose folder stops answering (its write never returns): quitting shows the
// notice, which offers after a moment to stop the backup and quit; its button, a second
// Ctrl+Q and a signal all stop it. The unfinished archive and the work copy go, the
// last complete backup stays as it was, and the backup's worker, should it ever go on,
// writes no archive.
TEST_F(EndOfRunBackupTest, AHangingBackupCanBeStoppedAndLeavesNothingHalfWritten)
{
    enum class Stop { button, secondQuit, signal };
    for (const Stop stop : { Stop::button, Stop::secondQuit, Stop::signal }) {
        SCOPED_TRACE(int(stop));
        QTemporaryDir dir;
        const QString app = QDir(dir.path()).filePath(QStringLiteral("app"));
        const QString destination = QDir(dir.path()).filePath(QStringLiteral("backups"));
        ASSERT_TRUE(QDir().mkpath(app));
        ASSERT_TRUE(QDir().mkpath(destination));
        const QString previous = QDir(destination).filePath(QStringLiteral("quillbrook_2024-01-01_120000.qbbackup"));
        {
            QFile file(previous);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("the last complete backup");
        }
        BackupActivity activity;
        BackupEnvironment environment;
        environment.settings = &m_settings;
        environment.queue = [queue = m_queue]() { return queue; };
        environment.applicationFolder = app;
        environment.activity = &activity;
        auto answer = std::make_shared<std::promise<void>>();
        std::shared_future<void> answered = answer->get_future().share();
        auto reached = std::make_shared<std::atomic<bool>>(false);
        environment.writingArchive = [answered, reached](const QString& unfinished) {
            QFile file(unfinished);
            if (file.open(QIODevice::WriteOnly)) {
                file.write("half an archive");
            }
            file.close();
            *reached = true;
            answered.wait(); // the folder never answers
        };
        bool finished = false;
        bool failed = false;
        auto backup = [](BackupEnvironment env, QString folder, bool* done, bool* error) -> QCoro::Task<> {
            try {
                co_await BackupService::performBackupReporting(folder, 5, env);
            } catch (const std::exception&) {
                *error = true;
            }
            *done = true;
        }(environment, destination, &finished, &failed);
        ASSERT_TRUE(TestSupport::waitUntil([&]() { return reached->load(); }));

        int ends = 0;
        EndOfRun::Hooks hooks;
        hooks.endLoop = [&ends]() { ++ends; };
        hooks.closeWindows = []() {};
        hooks.backups = &activity;
        hooks.stopOfferedAfter = std::chrono::milliseconds(100);
        EndOfRun end(hooks);
        end.request(EndOfRun::Way::user);
        ASSERT_TRUE(end.isWaitingForBackups());
        ASSERT_TRUE(end.notice() && end.notice()->isVisible());
        auto* button = end.notice()->findChild<QPushButton*>(QStringLiteral("backup.quit-notice.stop"));
        ASSERT_TRUE(button);
        EXPECT_FALSE(button->isVisible()) << "offered only after a moment";
        ASSERT_TRUE(TestSupport::waitUntil([&]() { return button->isVisible(); }));
        EXPECT_EQ(button->text(), QStringLiteral("Arrêter la sauvegarde et quitter"));
        EXPECT_EQ(ends, 0);
        switch (stop) {
        case Stop::button:
            button->click();
            break;
        case Stop::secondQuit:
            end.request(EndOfRun::Way::user);
            break;
        case Stop::signal:
            end.request(EndOfRun::Way::signal);
            break;
        }
        EXPECT_EQ(ends, 1);
        EXPECT_FALSE(end.isWaitingForBackups());
        EXPECT_TRUE(activity.hasStopped());
        const auto left
            = [&]() { return QDir(destination).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name); };
        EXPECT_EQ(left(), QStringList { QFileInfo(previous).fileName() });
        EXPECT_TRUE(QDir(BackupService::workFolder(app)).isEmpty());
        QFile kept(previous);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("the last complete backup"));

        // The folder answers at last: the stopped backup writes nothing more.
        answer->set_value();
        ASSERT_TRUE(TestSupport::waitUntil([&]() { return finished; }, std::chrono::seconds(30)));
        EXPECT_TRUE(failed);
        EXPECT_EQ(left(), QStringList { QFileInfo(previous).fileName() });
        EXPECT_TRUE(QDir(BackupService::workFolder(app)).isEmpty());
        EXPECT_FALSE(m_settings.stringValue(QStringLiteral("preferences.backup.lastBackupDate")).has_value());
    }
}

// A logout while the question is on screen does not wait for the answer: the run ends
// at once, the question goes with the windows, and an answer given after counts not.
TEST(EndOfRunFormTest, ASignalDoesNotWaitForTheAnswer)
{
    FormChanges changes;
    changes.watchApplication();
    QWidget window;
    window.show();
    auto* form = new QDialog(&window);
    form->setWindowModality(Qt::WindowModal);
    auto* name = new QLineEdit(form);
    form->open();
    QTest::keyClicks(name, QStringLiteral("Lea"));
    int ends = 0;
    EndOfRun::Hooks hooks;
    hooks.endLoop = [&ends]() { ++ends; };
    EndOfRun end(hooks);
    end.addQuestion(QuitQuestions::unsavedForms(changes));
    end.request(EndOfRun::Way::user);
    const QPointer<QMessageBox> box = MessageBoxes::current(form);
    ASSERT_TRUE(box);
    end.request(EndOfRun::Way::signal);
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(box.isNull() || !box->isVisible());
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(end.isAsking());
    delete form;
}

// An import under way is waited for too, saying so, and may be stopped the same ways;
// the run ends once its write has ended (rolled back when stopped).
TEST(EndOfRunImportTest, AnImportIsWaitedForAndCanBeStopped)
{
    enum class Stop { none, button, secondRequest };
    for (const Stop stop : { Stop::none, Stop::button, Stop::secondRequest }) {
        SCOPED_TRACE(int(stop));
        LongWrites writes;
        std::unique_ptr<LongWrites::Hold> import;
        import = std::make_unique<LongWrites::Hold>(writes, [&import]() { import.reset();
    }, QString());
    int ends = 0;
    EndOfRun::Hooks hooks;
    hooks.endLoop = [&ends]() { ++ends; };
    hooks.closeWindows = []() {};
    hooks.longWrites = &writes;
    hooks.stopOfferedAfter = std::chrono::milliseconds(0);
    EndOfRun end(hooks);
    end.request(EndOfRun::Way::signal);
    ASSERT_TRUE(end.notice() && end.notice()->isVisible());
    auto* title = end.notice()->findChild<QLabel*>(QStringLiteral("backup.quit-notice.title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Import en cours…"));
    QStringList texts;
    for (const QLabel* label : end.notice()->findChildren<QLabel*>()) {
        texts.append(label->text());
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Quillbrook se fermera dès la fin de l'import.")))
        << texts.join(QLatin1Char('|')).toStdString();
    auto* button = end.notice()->findChild<QPushButton*>(QStringLiteral("backup.quit-notice.stop"));
    ASSERT_TRUE(button);
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return button->isVisible(); }));
    EXPECT_EQ(button->text(), QStringLiteral("Arrêter l'import et quitter"));
    EXPECT_EQ(ends, 0);
    switch (stop) {
    case Stop::none:
        import.reset(); // the import ends by itself
        break;
    case Stop::button:
        button->click();
        break;
    case Stop::secondRequest:
        end.request(EndOfRun::Way::signal);
        break;
    }
    EXPECT_FALSE(import);
    EXPECT_EQ(ends, 1);
}
} // namespace

// A window that refuses its close (a class-list reading, which a close only cancels)
// does not keep the run going: the run ends all the same.
TEST(EndOfRunTest, AWindowThatRefusesItsCloseDoesNotStopTheEnd)
{
    class Refusing : public QDialog
    {
    public:
        using QDialog::QDialog;
        void reject() override { ++cancels; } // as a reading does: it stops, the sheet stays
        int cancels = 0;
    };
    QWidget window;
    window.show();
    auto* sheet = new Refusing(&window);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
    EndOfRun end;
    QTimer::singleShot(0, qApp, [&end]() { end.request(EndOfRun::Way::signal); });
    QTimer::singleShot(std::chrono::seconds(20), qApp, []() { QCoreApplication::exit(3); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(sheet->cancels, 1);
    EXPECT_FALSE(window.isVisible());
}

// At the end of every run the work folders of backups and restores are emptied: a
// restore's check cut short leaves no unpacked copy behind.
TEST_F(EndOfRunBackupTest, TheWorkFoldersAreEmptiedAtTheEnd)
{
    QTemporaryDir data;
    for (const QString& folder : { BackupService::workFolder(data.path()), RestoreService::workFolder(data.path()) }) {
        ASSERT_TRUE(QDir().mkpath(QDir(folder).filePath(QStringLiteral("restore-1/unzipped/photos"))));
        QFile file(QDir(folder).filePath(QStringLiteral("restore-1/unzipped/quillbrook.db")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("half a copy");
    }
    DatabaseService database;
    EndOfRun::finish(database, data.path());
    EXPECT_EQ(QDir(data.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// The roll-call window asks before the user leaves it while marking, but never stops
// the end of the run: Ctrl+Q while marking ends the run, and the mark just made, whose
// write first looks its session up, is stored.
class EndOfRunRollCallTest : public AttendanceFixture
{
};

TEST_F(EndOfRunRollCallTest, TheRollCallWindowNeverStopsTheEndOfTheRun)
{
    const QString session = addSession(QStringLiteral("2025-09-30"));
    load();
    MessageBoxes::ScopedAnswers answers;
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    auto* view = new AttendanceCheckView(session, *m_vm, *m_access, *m_options, window.get());
    layout->addWidget(view);
    window->show();
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return view->isLoaded(); }));
    ASSERT_TRUE(view->markingInProgress());

    EndOfRun end;
    QTimer::singleShot(0, qApp, [&]() {
        QTest::keyClick(view, Qt::Key_A); // the first student absent, then at once Ctrl+Q
        end.request(EndOfRun::Way::user);
    });
    QTimer::singleShot(std::chrono::seconds(20), qApp, []() { QCoreApplication::exit(3); });
    EXPECT_EQ(QApplication::exec(), 0) << "the run ended";
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(MessageBoxes::current(window.get()), nullptr) << "nothing was asked";
    EXPECT_EQ(statusOf(session, m_students[0]), QStringLiteral("absent"));
}

// A sheet or form holding changes not saved: a quit the user asks for asks "Quitter
// sans enregistrer ?" ("Annuler" keeps everything as it was, "Quitter" drops the
// changes and ends the run); a form touched but given back its values, or a signal,
// ends the run without a question.
TEST(EndOfRunFormTest, AFormWithChangesAsksBeforeAUsersQuit)
{
    const struct
    {
        const char* name;
        QString typed;
        EndOfRun::Way way;
        std::optional<QMessageBox::ButtonRole> answer; // none: nothing must be asked
        bool ends;
    } cases[] = {
        { "cancelled", QStringLiteral("Dupont"), EndOfRun::Way::user, QMessageBox::RejectRole, false },
        { "quit", QStringLiteral("Dupont"), EndOfRun::Way::user, QMessageBox::DestructiveRole, true },
        { "typed then erased", QStringLiteral("x\b"), EndOfRun::Way::user, std::nullopt, true },
        { "signal", QStringLiteral("Dupont"), EndOfRun::Way::signal, std::nullopt, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MessageBoxes::ScopedAnswers answers;
        FormChanges changes;
        changes.watchApplication();
        QWidget window;
        window.resize(400, 300);
        window.show();
        auto* form = new QDialog(&window);
        form->setWindowModality(Qt::WindowModal);
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->setWindowTitle(QStringLiteral("Nouvel étudiant"));
        auto* name = new QLineEdit(QStringLiteral("Adam"), form); // filled before the user comes
        form->open();
        const QPointer<QDialog> open(form);
        name->setFocus();
        name->end(false);
        for (const QChar character : c.typed) {
            if (character == QLatin1Char('\b')) {
                QTest::keyClick(name, Qt::Key_Backspace);
            } else {
                QTest::keyClicks(name, QString(character));
            }
        }
        int ends = 0;
        EndOfRun::Hooks hooks;
        hooks.endLoop = [&ends]() { ++ends; };
        EndOfRun end(hooks);
        end.addQuestion(QuitQuestions::unsavedForms(changes));
        if (c.answer) {
            MessageBoxes::pushNextAnswer(*c.answer);
        }
        end.request(c.way);
        TestSupport::waitUntil([&]() { return MessageBoxes::pendingAnswers() == 0 && !end.isAsking(); });
        QCoreApplication::processEvents();
        EXPECT_EQ(MessageBoxes::pendingAnswers(), 0) << "the question was asked when expected";
        EXPECT_EQ(ends, c.ends ? 1 : 0);
        EXPECT_EQ(!open.isNull() && open->isVisible(), !c.ends) << "the form stays only when the user stays";
        if (!c.ends) {
            EXPECT_EQ(name->text(), QStringLiteral("AdamDupont")) << "nothing typed is lost";
            EXPECT_FALSE(end.isAsking());
        }
        delete open.data();
    }
}

// The question itself: its title, "Annuler" as the default button, and "Quitter".
TEST(EndOfRunFormTest, TheQuestionDefaultsToCancel)
{
    FormChanges changes;
    changes.watchApplication();
    QWidget window;
    window.show();
    auto* form = new QDialog(&window);
    form->setWindowModality(Qt::WindowModal);
    auto* name = new QLineEdit(form);
    form->open();
    QTest::keyClicks(name, QStringLiteral("Lea"));
    int ends = 0;
    EndOfRun::Hooks hooks;
    hooks.endLoop = [&ends]() { ++ends; };
    EndOfRun end(hooks);
    end.addQuestion(QuitQuestions::unsavedForms(changes));
    end.request(EndOfRun::Way::user);
    QMessageBox* box = MessageBoxes::current(form);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("Quitter sans enregistrer ?"));
    ASSERT_TRUE(box->defaultButton());
    EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Annuler"));
    end.request(EndOfRun::Way::user); // asked again while the question is on screen: nothing more
    EXPECT_EQ(ends, 0);
    auto* quit = box->findChild<QAbstractButton*>(QStringLiteral("quit.unsaved.quit"));
    ASSERT_TRUE(quit);
    quit->click();
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return ends == 1; }));
    delete form;
}

} // namespace
