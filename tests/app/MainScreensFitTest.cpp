#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "app/ContentView.h"
#include "platform/Settings.h"
#include "services/auth/AuthenticationService.h"
#include "services/backup/RestoreService.h"
#include "services/core/DatabaseService.h"
#include "services/courses/CoursesViewModel.h"
#include "services/programme/YearService.h"
#include "support/FakeOwnerAuthenticator.h"
#include "support/MemorySecretStore.h"
#include "support/SchoolFixture.h"
#include "support/SharedServices.h"
#include "support/TemporaryAppFolders.h"
#include "views/shell/DashboardCards.h"
#include "views/shell/MainNavigationView.h"
#include "views/widgets/TextFit.h"

namespace {

const QString password = QStringLiteral("secret-1");

// The whole application over a school of a real size (1 254 students, thousands of marks,
// long names), unlocked, at the usual window size and at the window's least size: no
// text of a section is cut, covered or pushed out of the window.
class MainScreensFitTest : public SchoolFixture
{
protected:
    static void SetUpTestSuite() { folders = std::make_unique<TemporaryAppFolders>(); }
    static void TearDownTestSuite() { folders.reset(); }

    void SetUp() override
    {
        SchoolFixture::SetUp();
        seed();
        m_database->close();
        // The application's own database service opens a copy of the school.
        DatabaseService::shared().close();
        const QString target = DatabaseService::shared().databasePath();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(target).absolutePath()));
        for (const char* suffix : { "", "-wal", "-shm" }) {
            QFile::remove(target + QLatin1String(suffix));
            const QString source = m_dir.filePath(QStringLiteral("quillbrook.db")) + QLatin1String(suffix);
            if (QFile::exists(source)) {
                ASSERT_TRUE(QFile::copy(source, target + QLatin1String(suffix)));
            }
        }

        m_appSettings.setBool(QStringLiteral("app.setupDoorsDone"), true);
        auto store = std::make_shared<MemorySecretStore>();
        const QString salt = QString::fromLatin1(QByteArray(32, 's').toBase64());
        store->setItem(QString::fromLatin1(AuthenticationService::keychainService),
            QString::fromLatin1(AuthenticationService::keychainAccount),
            (salt + QLatin1Char(':') + AuthenticationService::hashPassword(password, salt)).toUtf8());
        AuthenticationService::Dependencies deps;
        deps.secrets = store;
        deps.owner = std::make_shared<FakeOwnerAuthenticator>();
        deps.settings = &m_appSettings;
        m_auth = std::make_unique<AuthenticationService>(deps);
        m_courses = std::make_unique<CoursesViewModel>(DatabaseService::shared());
    }

    void TearDown() override
    {
        m_view.reset();
        DatabaseService::shared().close();
        SchoolFixture::TearDown();
    }

    void seed()
    {
        const QString year = addYear(QStringLiteral("2025-2026"), true);
        m_year = year;
        addNamedPeriod(year, QStringLiteral("Q1"), QStringLiteral("2025-09-15"), QStringLiteral("2026-01-31"));
        addNamedPeriod(year, QStringLiteral("Q2"), QStringLiteral("2026-02-01"), QStringLiteral("2026-06-30"));
        m_teacher = addTeacher(QStringLiteral("Éloïse-Marguerite"), QStringLiteral("Delacroix-Montgomery"));
        addTeacher(QStringLiteral("Paul"), QStringLiteral("Arnaud"));
        const QString unit = addUnit(QStringLiteral("UE-MATH-APPLIQ"), QStringLiteral("BAC1"), 1);
        m_course = addCourse(
            year, QStringLiteral("Analyse mathématique approfondie et applications"), QStringLiteral("MATH101"), unit);
        addCourse(year, QStringLiteral("Anglais I"), QStringLiteral("ANGL04"));
        link(m_course, m_teacher, year, QStringLiteral("titulaire"));
        m_student = addStudent(QStringLiteral("Vandenberghe-Delacourt"), QStringLiteral("Marie-Éléonore"), 1);
        enrol(m_student, year, QStringLiteral("BAC1A"));
        exec(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1253) "
            "INSERT INTO students (id, internal_code, last_name, first_name, created_at, is_archived, branch) "
            "SELECT lower(hex(randomblob(16))), 'L' || i, 'Nom' || i, 'Prénom' || i, '2025-09-01T08:00:00Z', 0, 1 "
            "FROM n"));
        exec(QStringLiteral("INSERT INTO student_enrollments (id, student_id, year_id, class_group, outcome) SELECT "
                            "lower(hex(randomblob(16))), id, ?, 'BAC1A', 'pending' FROM students "
                            "WHERE internal_code LIKE 'L%'"),
            { year });
        m_evaluation = addEvaluation(m_course, QStringLiteral("Examen de janvier"), QStringLiteral("2026-01-12"));
        exec(QStringLiteral("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) SELECT "
                            "lower(hex(randomblob(16))), ?, id, 8 + abs(random()) % 1200 / 100.0, "
                            "'2026-01-13T10:00:00Z' FROM students"),
            { m_evaluation });
        m_session = addSession(m_course, QStringLiteral("2025-10-06"), true, QStringLiteral("Cours magistral"));
        for (int day = 7; day < 28; ++day) {
            const QString session = addSession(
                m_course, QStringLiteral("2025-10-%1").arg(day, 2, 10, QLatin1Char('0')), true, QStringLiteral("TP"));
            exec(QStringLiteral(
                     "INSERT INTO attendance_records (id, session_id, student_id, status) SELECT "
                     "lower(hex(randomblob(16))), ?, id, CASE abs(random()) % 10 WHEN 0 THEN 'absent' WHEN 1 THEN "
                     "'excused' WHEN 2 THEN 'late' ELSE 'present' END FROM students"),
                { session });
        }
        exec(QStringLiteral("INSERT INTO attendance_records (id, session_id, student_id, status) SELECT "
                            "lower(hex(randomblob(16))), ?, id, CASE abs(random()) % 3 WHEN 0 THEN 'excused' WHEN 1 "
                            "THEN 'late' ELSE 'absent' END FROM students"),
            { m_session });
    }

    MainNavigationView* showUnlocked()
    {
        AppEnvironment env;
        SharedServices::fill(env);
        env.database = &DatabaseService::shared();
        env.auth = m_auth.get();
        env.years = &YearService::shared();
        env.courses = m_courses.get();
        env.settings = &m_appSettings;
        RootServices services;
        services.checkScheduledBackup = []() { return noScheduledFailure(); };
        services.restore = std::make_shared<RestoreService>();
        services.presentRestoreSheet = [](QWidget*, const RestoreCandidate&, std::function<void()>) {};
        services.presentJoinSheet = [](QWidget*, const InvitationSheetRequest&, std::function<void()>) {};
        m_view = std::make_unique<ContentView>(env, services);
        m_view->resize(1200, 800);
        m_view->show();
        EXPECT_TRUE(TestSupport::waitUntil(
            [&] { return DatabaseService::shared().isReady() && m_auth->authState() == AuthState::locked; }));
        TestSupport::await(m_auth->unlockWithPassword(password));
        EXPECT_TRUE(TestSupport::waitUntil([&] { return m_view->route() == RootRoute::mainWindow; }));
        TestSupport::await(m_view->loadEverything());
        return m_view->currentScreen() ? m_view->currentScreen()->findChild<MainNavigationView*>() : nullptr;
    }

    static QCoro::Task<std::optional<BackupService::ScheduledBackupFailure>> noScheduledFailure()
    {
        co_return std::nullopt;
    }

    // What is cut once the loads of the shown screen have ended.
    QStringList settledFindings(const QString& place)
    {
        TestSupport::await(m_view->loadEverything());
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QTest::qWait(20);
        }
        QStringList out;
        for (const QString& finding : TextFit::findings(*m_view)) {
            out << place + QStringLiteral(" — ") + finding;
        }
        return out;
    }

    static inline std::unique_ptr<TemporaryAppFolders> folders;
    Settings m_appSettings;
    std::unique_ptr<AuthenticationService> m_auth;
    std::unique_ptr<CoursesViewModel> m_courses;
    std::unique_ptr<ContentView> m_view;
    QString m_year;
    QString m_teacher;
    QString m_course;
    QString m_student;
    QString m_evaluation;
    QString m_session;
};

TEST_F(MainScreensFitTest, NoTextIsCutOnAnySectionAtBothSizes)
{
    MainNavigationView* window = showUnlocked();
    ASSERT_NE(window, nullptr);
    QStringList findings;
    for (const QSize size : { QSize(1200, 800), QSize(720, 600) }) {
        m_view->resize(size);
        const QString at = QStringLiteral("%1×%2 ").arg(size.width()).arg(size.height());
        for (const SidebarItem item : SidebarItems::all()) {
            window->select(item);
            findings << settledFindings(at + SidebarItems::rawValue(item));
            if (item == SidebarItem::dashboard) {
                // The school is the one seeded, its figures grouped the French way.
                auto* students = window->findChild<StatCard*>(QStringLiteral("dashboard.stat.students"));
                ASSERT_NE(students, nullptr);
                EXPECT_EQ(students->figureText(), QStringLiteral("1\u202F254"));
            }
        }
    }
    EXPECT_TRUE(findings.isEmpty()) << findings.join(QLatin1Char('\n')).toStdString();
}

} // namespace
