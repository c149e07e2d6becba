/*
 * Drives the whole application through its create commands and checks where keyboard focus lands.
 * The set-up fills a small school, copies it for the application's database service and prepares a
 * locked authentication service; showUnlocked then starts the application, unlocks it and loads
 * its data. The test posts one command at a time through AppNotifications, waits for another
 * window to take the focus, types a letter and closes that window before the next command. Focus
 * is only meaningful while a window is active, so the activation waits are part of the check.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "app/ContentView.h"
#include "app/MainWindow.h"
#include "app/QuillbrookApp.h"
#include "platform/Settings.h"
#include "services/auth/AuthenticationService.h"
#include "services/backup/RestoreService.h"
#include "services/core/AppNotifications.h"
#include "services/core/DatabaseService.h"
#include "services/programme/YearService.h"
#include "support/AppUnderTest.h"
#include "support/FakeOwnerAuthenticator.h"
#include "support/MemorySecretStore.h"
#include "support/SchoolFixture.h"
#include "support/TemporaryAppFolders.h"

namespace {

// Used both to lock in SetUp and to unlock in showUnlocked, so the two always agree.
const QString password = QStringLiteral("secret-1");

// The whole application over a small school, unlocked: each create command of the
// quick actions and the menus opens its form with the keyboard in its first field, so
// that the first key typed lands there.
class QuickActionFocusTest : public SchoolFixture
{
protected:
    static void SetUpTestSuite() { folders = std::make_unique<TemporaryAppFolders>(); }
    static void TearDownTestSuite() { folders.reset(); }

    void SetUp() override
    {
        SchoolFixture::SetUp();
        const QString year = addYear(QStringLiteral("2025-2026"), true);
        addNamedPeriod(year, QStringLiteral("Q1"), QStringLiteral("2025-09-15"), QStringLiteral("2026-01-31"));
        const QString teacher = addTeacher(QStringLiteral("Anne"), QStringLiteral("Roy"));
        const QString unit = addUnit(QStringLiteral("UE-MATH"), QStringLiteral("BAC1"), 1);
        // The course name begins with "A", so the letter typed later into a course picker has an
        // entry to match.
        const QString course = addCourse(year, QStringLiteral("Analyse"), QStringLiteral("MATH101"), unit);
        link(course, teacher, year, QStringLiteral("titulaire"));
        const QString student = addStudent(QStringLiteral("Durand"), QStringLiteral("Zoé"), 1);
        enrol(student, year, QStringLiteral("BAC1A"));
        // Closed before the copy below, so that this connection writes nothing while the file is
        // being read.
        m_database->close();
        // The application's own database service opens a copy of the school.
        ASSERT_TRUE(AppUnderTest::copySchool(m_dir.filePath(QStringLiteral("quillbrook.db"))));
        // Marks the first-launch choice as made, so that unlocking leads to the main window and
        // not to the doors.
        m_appSettings.setBool(QStringLiteral("app.setupDoorsDone"), true);
        m_auth = AppUnderTest::lockWithPassword(password, &m_appSettings);
    }

    void TearDown() override
    {
        // The application goes first: it holds a raw pointer to m_auth and uses the shared
        // database closed on the next line.
        m_app.reset();
        DatabaseService::shared().close();
        SchoolFixture::TearDown();
    }

    // Brings the application to the state the test needs, in a fixed order: started, database
    // ready and locked, unlocked, routed to the main window, loaded, active. A step that times out
    // is reported but does not stop the method.
    ContentView* showUnlocked()
    {
        m_app = AppUnderTest::started(m_auth.get(), &m_appSettings);
        MainWindow* window = m_app->mainWindow();
        ContentView* view = window->content();
        window->resize(1200, 800);
        window->show();
        EXPECT_TRUE(TestSupport::waitUntil(
            [&] { return DatabaseService::shared().isReady() && m_auth->authState() == AuthState::locked; }));
        TestSupport::await(m_auth->unlockWithPassword(password));
        EXPECT_TRUE(TestSupport::waitUntil([&] { return view->route() == RootRoute::mainWindow; }));
        TestSupport::await(view->loadEverything());
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return view;
    }

    static inline std::unique_ptr<TemporaryAppFolders> folders;
    // Members are destroyed in reverse order, so the settings outlive the authentication service
    // and the application, which were both given their address.
    Settings m_appSettings;
    std::unique_ptr<AuthenticationService> m_auth;
    std::unique_ptr<QuillbrookApp> m_app;
};

} // namespace

TEST_F(QuickActionFocusTest, EachCreateFormGivesTheFirstKeyToItsFirstField)
{
    struct Case
    {
        const char* command;
        const char* firstField;
    };
    // Pairs each notification name with the object name of the widget that must have the focus
    // once the form is open.
    const Case cases[] = {
        { "quillbrookCreateStudent", "students.form.last-name" },
        { "quillbrookCreateTeacher", "teachers.form.first-name" },
        { "quillbrookCreateCourse", "courses.form.name" },
        { "quillbrookCreateTeachingUnit", "units.form.code" },
        { "quillbrookCreateEvaluation", "grades.form.course" },
        { "quillbrookCreateJury", "juries.form.name" },
        { "quillbrookCreateAttendance", "attendance.form.course" },
        { "quillbrookCreateReport", "reports.builder.name" },
    };
    ContentView* view = showUnlocked();
    ASSERT_NE(view, nullptr);
    QWidget* main = view->window();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        AppNotifications::shared().post(c.command);
        // A QPointer turns null when its widget is deleted, so the closing check below also works
        // for a form that deletes itself.
        QPointer<QWidget> form;
        ASSERT_TRUE(TestSupport::waitUntil([&]() {
            QWidget* active = QApplication::activeWindow();
            // An active window alone is not enough: the focus may arrive later, so the wait ends
            // only when the focused widget belongs to that new window.
            if (active && active != main && QApplication::focusWidget()
                && QApplication::focusWidget()->window() == active) {
                form = active;
            }
            return !form.isNull();
        })) << "no form took the keyboard; the focus is on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
        QWidget* focused = QApplication::focusWidget();
        EXPECT_EQ(focused->objectName(), QString::fromLatin1(c.firstField));
        // The first key typed lands there.
        QTest::keyClicks(focused, QStringLiteral("A"));
        // A line edit must hold exactly the typed letter, while a combo box must show a text that
        // starts with it. Another kind of widget is checked by its name only.
        if (auto* field = qobject_cast<QLineEdit*>(focused)) {
            EXPECT_EQ(field->text(), QStringLiteral("A"));
        } else if (auto* picker = qobject_cast<QComboBox*>(focused)) {
            EXPECT_TRUE(picker->currentText().startsWith(QLatin1Char('A'))) << picker->currentText().toStdString();
        }
        if (auto* dialog = qobject_cast<QDialog*>(form.data())) {
            dialog->reject();
        } else {
            form->close();
        }
        ASSERT_TRUE(TestSupport::waitUntil([&]() { return form.isNull() || !form->isVisible(); }));
        // The next case recognises its form as an active window other than the main one, so the
        // main window has to be active again first.
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    }
}
