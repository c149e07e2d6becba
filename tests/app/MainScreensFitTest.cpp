#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTest>

#include "app/ContentView.h"
#include "app/MainWindow.h"
#include "app/QuillbrookApp.h"
#include "platform/Settings.h"
#include "services/auth/AuthenticationService.h"
#include "services/backup/RestoreService.h"
#include "services/core/DatabaseService.h"
#include "services/courses/CoursesViewModel.h"
#include "services/programme/YearService.h"
#include "support/AppUnderTest.h"
#include "support/FakeOwnerAuthenticator.h"
#include "support/MemorySecretStore.h"
#include "support/SchoolFixture.h"
#include "support/TemporaryAppFolders.h"
#include "views/shell/DashboardCards.h"
#include "views/shell/MainNavigationView.h"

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
        ASSERT_TRUE(AppUnderTest::copySchool(m_dir.filePath(QStringLiteral("quillbrook.db"))));

        m_appSettings.setBool(QStringLiteral("app.setupDoorsDone"), true);
        m_auth = AppUnderTest::lockWithPassword(password, &m_appSettings);
    }

    void TearDown() override
    {
        m_app.reset();
        m_view = nullptr;
        m_window = nullptr;
        DatabaseService::shared().close();
        SchoolFixture::TearDown();
    }

    void seed()
    {
        const QString year = addYear(QStringLiteral("2025-2026"), true);
        m_year = year;
        const QString q1
            = addNamedPeriod(year, QStringLiteral("Q1"), QStringLiteral("2025-09-15"), QStringLiteral("2026-01-31"));
        addNamedPeriod(year, QStringLiteral("Q2"), QStringLiteral("2026-02-01"), QStringLiteral("2026-06-30"));
        m_teacher = addTeacher(QStringLiteral("Éloïse-Marguerite"), QStringLiteral("Delacroix-Montgomery"));
        exec(QStringLiteral("UPDATE teachers SET email = "
                            "'eloise-marguerite.delacroix-montgomery@haute-ecole-provinciale.be' WHERE id = ?"),
            { m_teacher });
        addTeacher(QStringLiteral("Paul"), QStringLiteral("Arnaud"));
        const QString unit = addUnit(QStringLiteral("UE-MATH-APPLIQ"), QStringLiteral("BAC1"), 1);
        m_course = addCourse(
            year, QStringLiteral("Analyse mathématique approfondie et applications"), QStringLiteral("MATH101"), unit);
        addCourse(year, QStringLiteral("Anglais I"), QStringLiteral("ANGL04"));
        link(m_course, m_teacher, year, QStringLiteral("titulaire"));
        // A weekly slot: the course page then offers its slot row, "Ajouter un créneau" and
        // "Générer les séances…".
        exec(QStringLiteral("INSERT INTO teaching_schedule_slots (id, course_id, period_id, day_of_week, start_time, "
                            "end_time, class_group, created_at) VALUES ('slot-1', ?, ?, 3, '13:30', '15:30', 'BAC1A', "
                            "'2025-09-01T08:00:00Z')"),
            { m_course, q1 });
        m_student = addStudent(QStringLiteral("Vandenberghe-Delacourt"), QStringLiteral("Marie-Éléonore"), 1);
        enrol(m_student, year, QStringLiteral("BAC1A"));
        exec(QStringLiteral("UPDATE students SET email = "
                            "'marie-eleonore.vandenberghe-delacourt@etudiant.haute-ecole.be' WHERE id = ?"),
            { m_student });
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

    // The application as it starts, with every store of its sections, unlocked.
    MainNavigationView* showUnlocked()
    {
        m_app = AppUnderTest::started(m_auth.get(), &m_appSettings);
        m_window = m_app->mainWindow();
        m_view = m_window->content();
        m_window->resize(1200, 800);
        m_window->show();
        EXPECT_TRUE(TestSupport::waitUntil(
            [&] { return DatabaseService::shared().isReady() && m_auth->authState() == AuthState::locked; }));
        TestSupport::await(m_auth->unlockWithPassword(password));
        EXPECT_TRUE(TestSupport::waitUntil([&] { return m_view->route() == RootRoute::mainWindow; }));
        TestSupport::await(m_view->loadEverything());
        return m_view->currentScreen() ? m_view->currentScreen()->findChild<MainNavigationView*>() : nullptr;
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
        for (const QString& finding : TestSupport::settledFitFindings(*m_view)) {
            out << place + QStringLiteral(" — ") + finding;
        }
        return out;
    }

    static inline std::unique_ptr<TemporaryAppFolders> folders;
    Settings m_appSettings;
    std::unique_ptr<AuthenticationService> m_auth;
    std::unique_ptr<QuillbrookApp> m_app;
    MainWindow* m_window = nullptr;
    ContentView* m_view = nullptr;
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
        m_window->resize(size);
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
            if (item == SidebarItem::attendance) {
                // A chosen day lists its sessions, a long course name among them, under
                // the month's calendar.
                auto* day = window->findChild<QAbstractButton*>(QStringLiteral("attendance.list.day.2025-10-06"));
                ASSERT_NE(day, nullptr);
                day->click();
                findings << settledFindings(at + QStringLiteral("attendance, a day chosen"));
            }
        }
    }
    EXPECT_TRUE(findings.isEmpty()) << findings.join(QLatin1Char('\n')).toStdString();
}

// The records opened through the window, at both sizes: at the least size the detail
// column is at its narrowest, where the headers wrap and the tabs scroll.
TEST_F(MainScreensFitTest, NoTextIsCutOnAnOpenedRecordAtBothSizes)
{
    MainNavigationView* window = showUnlocked();
    ASSERT_NE(window, nullptr);
    struct Opened
    {
        NavEntry entry;
        QString name;
        QString shownText; // a visible label holds it once the record shows
    };
    const QList<Opened> records {
        { { RecordKind::student, m_student }, QStringLiteral("student"), QStringLiteral("Vandenberghe-Delacourt") },
        { { RecordKind::course, m_course }, QStringLiteral("course"), QStringLiteral("Analyse mathématique") },
        { { RecordKind::teacher, m_teacher }, QStringLiteral("teacher"), QStringLiteral("Delacroix-Montgomery") },
        { { RecordKind::evaluation, m_evaluation }, QStringLiteral("evaluation"), QStringLiteral("Examen de janvier") },
        { { RecordKind::session, m_session }, QStringLiteral("session"), QStringLiteral("Cours magistral") },
    };
    const auto shows = [this](const QString& text) {
        const QList<QLabel*> labels = m_view->findChildren<QLabel*>();
        return std::any_of(labels.begin(), labels.end(), [&text](const QLabel* label) {
            return label->isVisible() && label->text().contains(text);
        });
    };
    QStringList findings;
    for (const QSize size : { QSize(1200, 800), QSize(720, 600) }) {
        m_window->resize(size);
        const QString at = QStringLiteral("%1×%2 ").arg(size.width()).arg(size.height());
        for (const Opened& record : records) {
            window->open(record.entry, m_year);
            EXPECT_TRUE(TestSupport::waitUntil([&] { return shows(record.shownText); }))
                << at.toStdString() << record.name.toStdString();
            findings << settledFindings(at + record.name);
        }
    }
    EXPECT_TRUE(findings.isEmpty()) << findings.join(QLatin1Char('\n')).toStdString();
}

} // namespace
