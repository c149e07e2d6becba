#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include "app/AppEnvironment.h"
#include "app/LockCurtain.h"
#include "app/MainWindow.h"
#include "app/RootServices.h"

class EndOfRun;
class PreferencesStore;
class QKeyEvent;
class RoomImporter;
class ImportService;
class QWidget;
class WidgetUpdatePrompts;

// The application object: it creates the shared services and the eight stores once,
// waits for the database and then upgrades the synchronisation settings, and owns
// the four kinds of window: main windows, the settings window, the roll-call
// windows (one per attendance session) and the About window. Closing the main
// window quits the application; so does closing the last window left.
class QuillbrookApp : public QObject
{
    Q_OBJECT

public:
    // The three shared services and the settings; each null one is the shared instance.
    struct Services
    {
        DatabaseService* database = nullptr;
        AuthenticationService* auth = nullptr;
        YearService* years = nullptr;
        Settings* settings = nullptr;
        std::optional<RootServices> root;
        // Tests: what ends the run in place of closing the windows and ending the
        // event loop (the questions and the wait for backups come first all the same).
        std::function<void()> quit;
    };

    QuillbrookApp();
    explicit QuillbrookApp(Services services, QObject* parent = nullptr);
    ~QuillbrookApp() override;

    const AppEnvironment& environment() const { return m_env; }

    // Starts the start-up wait and opens the first main window.
    void start();

    MainWindow* mainWindow() const { return m_main; }
    MainWindow* openMainWindow();
    // Links and files opened from the desktop (or handed over by a second launch).
    void handleOpenedUrls(const QList<QUrl>& urls);
    // A second launch without anything to open: bring a main window forward.
    void activate();

    void openSettings();
    void openAbout();
    void openAttendanceCheck(const std::optional<QString>& sessionId);

    QWidget* settingsWindow() const { return m_settingsWindow; }

    // "Quitter": the end of the run, once the backups under way have ended.
    void quit();
    EndOfRun& endOfRun() const { return *m_endOfRun; }
    // SIGTERM, SIGHUP and SIGINT end the run as "Quitter" does.
    void watchTerminationSignals();
    QWidget* aboutWindow() const { return m_aboutWindow; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Builds the alert centre and connects the writes that ask it for a refresh.
    void wireAlerts();
    QCoro::Task<> waitForDatabaseThenUpgrade();
    bool isUnlocked() const;
    void onAuthStateChanged();
    // Escape closes the settings and About windows, Ctrl+W the active window, and
    // Ctrl+Q quits from any window.
    bool closeWindowFromKey(QObject* watched, const QKeyEvent& key);
    // Main, settings and roll-call windows take a grey accent in monochrome mode.
    void applyNeutralAccent(QWidget* window) const;
    void applyNeutralAccentEverywhere() const;

    AppEnvironment m_env;
    RootServices m_root;
    std::unique_ptr<EndOfRun> m_endOfRun;
    std::unique_ptr<AlertCenter> m_alerts;
    std::unique_ptr<StudentsViewModel> m_students;
    std::unique_ptr<CoursesViewModel> m_courses;
    std::unique_ptr<AttendanceViewModel> m_attendance;
    std::unique_ptr<GradesViewModel> m_grades;
    std::unique_ptr<TeachersViewModel> m_teachers;
    std::unique_ptr<ReportsViewModel> m_reports;
    std::unique_ptr<ScheduleViewModel> m_schedule;
    std::unique_ptr<RoomsViewModel> m_rooms;
    std::unique_ptr<RoomImporter> m_roomImporter;
    std::unique_ptr<ImportService> m_importService;
    std::unique_ptr<PreferencesStore> m_preferencesStore;
    std::unique_ptr<WidgetUpdatePrompts> m_updatePrompts;

    QPointer<MainWindow> m_main;
    QPointer<QWidget> m_settingsWindow;
    QPointer<QWidget> m_aboutWindow;
    QHash<QString, QPointer<QWidget>> m_rollCalls;
    // The settings and roll-call windows that a lock hid.
    LockCurtain m_curtain;
    bool m_wasUnlocked = false;
    bool m_upgradeStarted = false;
};
