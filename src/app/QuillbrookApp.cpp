/*
 * Assembles the application and runs its windows. The constructor gathers the shared services and
 * the view models it owns into m_env, which the windows and their callbacks work from; start()
 * then hooks application events, begins waiting for the database and opens the main window.
 * Settings, about and roll-call windows are built on request, remembered through QPointers and
 * brought forward if still open. Leaving the unlocked state covers the settings and roll-call
 * windows, and the quit key, m_env.quit and closing the main window all lead to m_endOfRun.
 */
#include "app/QuillbrookApp.h"

#include "app/RootServices.h"
#include "services/backup/DataResetService.h"
#include "views/preferences/ResetDataSheet.h"

#include <qcoro/qcorosignal.h>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QVBoxLayout>

#include "app/BackupOpening.h"
#include "app/ContentView.h"
#include "app/CourseFollowers.h"
#include "app/EndOfRun.h"
#include "app/JoinSheets.h"
#include "app/MainWindow.h"
#include "app/QuitQuestions.h"
#include "platform/BuildInfo.h"
#include "platform/Settings.h"
#include "services/access/CurrentTeacher.h"
#include "services/access/EditAccess.h"
#include "services/alerts/AlertCenter.h"
#include "services/attendance/AttendanceViewModel.h"
#include "services/auth/AuthenticationService.h"
#include "services/backup/BackupService.h"
#include "services/core/AppNotifications.h"
#include "services/core/DatabaseService.h"
#include "services/core/QueueSource.h"
#include "services/core/ShareCenter.h"
#include "services/core/StoreLoads.h"
#include "services/courses/CoursesViewModel.h"
#include "services/grades/GradesViewModel.h"
#include "services/invitations/InvitationOpenRequest.h"
#include "services/invitations/KeptInvitationKey.h"
#include "services/invitations/MyComputersModel.h"
#include "services/preferences/PreferencesStore.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/Branches.h"
#include "services/programme/YearService.h"
#include "services/reports/ReportsViewModel.h"
#include "services/rooms/RoomImportService.h"
#include "services/rooms/RoomsViewModel.h"
#include "services/students/StudentsViewModel.h"
#include "services/sync/SyncService.h"
#include "services/teachers/TeachersViewModel.h"
#include "services/timetable/ScheduleViewModel.h"
#include "services/transfer/ImportService.h"
#include "services/updates/UpdateService.h"
#include "views/attendance/AttendanceCheckView.h"
#include "views/auth/PasswordChangeSheet.h"
#include "views/invitations/MyComputersSection.h"
#include "views/invitations/UseInvitationSheet.h"
#include "views/preferences/PreferencesForm.h"
#include "views/preferences/PreferencesServices.h"
#include "views/preferences/PreferencesView.h"
#include "views/rooms/RoomsFileSection.h"
#include "views/shell/AboutView.h"
#include "views/style/Colours.h"
#include "views/sync/SyncPane.h"
#include "views/updates/WidgetUpdatePrompts.h"
#include "views/widgets/ApplicationQuit.h"
#include "views/widgets/FormChanges.h"
#include "views/widgets/PrinterPaper.h"

namespace {

// Uses the window's present size, so it must be called after sizing: a 340 by 460 window is placed
// with its corner 170 left of and 230 above the centre. Without a screen the window is left where
// it is.
void centre(QWidget* window)
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
    }
}

// The update gate reads the lock and writes its backup through the application's services.
void wireUpdateService()
{
    UpdateService::Dependencies updates;
    // Asked at the time of the call, so the gate sees the present lock state and not the one at
    // start-up.
    updates.isUnlocked = []() { return AuthenticationService::shared().authState() == AuthState::unlocked; };
    updates.backup
        = [](QString folder, int maxCopies) { return BackupService::performBackup(std::move(folder), maxCopies); };
    UpdateService::setSharedDependencies(std::move(updates));
}

} // namespace

QuillbrookApp::QuillbrookApp()
    : QuillbrookApp(Services {})
{
}

// A pointer left null in `services` falls back to the shared instance. The order matters: the view
// models need m_env.database, and wireAlerts() comes last because it reads m_env and connects to
// the view models.
QuillbrookApp::QuillbrookApp(Services services, QObject* parent)
    : QObject(parent)
    , m_root(services.root ? std::move(*services.root) : RootServices::defaults())
{
    EndOfRun::Hooks end;
    if (services.quit) {
        // Tests: their quit stands for closing the windows and ending the loop.
        end.endLoop = std::move(services.quit);
        end.closeWindows = []() {};
    }
    m_endOfRun = std::make_unique<EndOfRun>(std::move(end));
    m_endOfRun->addQuestion(QuitQuestions::keptKey(KeptInvitationKey::shared()));
    m_endOfRun->addQuestion(QuitQuestions::unsavedForms(FormChanges::shared()));
    // The stored function holds a bare pointer to m_endOfRun, which is why the destructor replaces
    // it before the members go.
    ApplicationQuit::setEndOfRun([end = m_endOfRun.get()]() { end->request(EndOfRun::Way::program); });
    wireUpdateService();
    m_env.database = services.database ? services.database : &DatabaseService::shared();
    m_env.auth = services.auth ? services.auth : &AuthenticationService::shared();
    // The options store is shared by every window; making it now registers its loads.
    Branches::shared();
    m_env.years = services.years ? services.years : &YearService::shared();
    m_env.settings = services.settings ? services.settings : &Settings::shared();
    m_env.options = &ActiveOptions::shared();
    m_env.branches = &Branches::shared();
    m_env.access = &EditAccess::shared();
    m_env.sync = &SyncService::shared();
    m_env.notifications = &AppNotifications::shared();
    m_env.invitations = &InvitationOpenRequest::shared();
    m_env.updates = &UpdateService::shared();
    m_env.shareCenter = &ShareCenter::shared();
    PrinterPaper::install();
    m_env.loads = &StoreLoads::shared();
    m_env.queue = sharedQueue();

    DatabaseService& database = *m_env.database;
    // The view models belong to this object while m_env carries bare pointers to them, so whatever
    // receives a copy of m_env must not use it after this object is destroyed.
    m_students = std::make_unique<StudentsViewModel>(database);
    m_courses = std::make_unique<CoursesViewModel>(database);
    m_attendance = std::make_unique<AttendanceViewModel>(database);
    m_grades = std::make_unique<GradesViewModel>(database);
    m_teachers = std::make_unique<TeachersViewModel>(database);
    m_reports = std::make_unique<ReportsViewModel>(database);
    m_schedule = std::make_unique<ScheduleViewModel>(database);
    m_rooms = std::make_unique<RoomsViewModel>(database);
    m_env.students = m_students.get();
    m_env.courses = m_courses.get();
    m_env.attendance = m_attendance.get();
    m_env.grades = m_grades.get();
    m_env.teachers = m_teachers.get();
    // A teacher marked inactive leaves the course teams: open course pages read theirs again.
    CoursesViewModel* courses = m_courses.get();
    // The team revision goes up before the courses are loaded again, and the result of
    // loadCourses() is handed back to the teachers model. The function holds the courses model
    // directly, not this object.
    m_teachers->setInactivityFollower([courses]() {
        courses->writes().bumpTeamRevision();
        return courses->loadCourses();
    });
    m_env.reports = m_reports.get();
    m_env.schedule = m_schedule.get();
    m_env.rooms = m_rooms.get();
    CourseFollowers::wire(*m_courses, *m_grades, *m_attendance);
    // This callback and the next capture `this` and travel with every copy of m_env, another
    // reason for the windows to be deleted in the destructor.
    m_env.openRollCall = [this](const QString& sessionId) { openAttendanceCheck(sessionId); };
    m_env.quit = [this]() { quit(); };
    wireAlerts();
}

// Needs m_env and the view models in place, and must run before a window is built, because it
// fills m_env.alerts. The teacher, year and options are passed as functions, so the centre gets
// their current values when it asks instead of those at construction.
void QuillbrookApp::wireAlerts()
{
    AlertCenter::Dependencies alerts;
    alerts.queue = m_env.queue;
    alerts.settings = m_env.settings;
    SyncService* sync = m_env.sync;
    Settings* settings = m_env.settings;
    YearService* years = m_env.years;
    ActiveOptions* options = m_env.options;
    alerts.teacherId = [sync, settings]() { return CurrentTeacher::id(*sync, *settings); };
    alerts.activeYearId = [years]() {
        // The reference belongs to the year service; the id is copied out of it, and no active
        // year gives an empty result.
        const std::optional<AcademicYear>& active = years->activeYear();
        return active ? std::optional<QString>(active->id) : std::nullopt;
    };
    alerts.options = [options]() { return options->filter(); };
    alerts.personalStudents = &StudentsViewModel::personalStudentIds;
    alerts.loads = &StoreLoads::shared();
    m_alerts = std::make_unique<AlertCenter>(std::move(alerts));
    m_env.alerts = m_alerts.get();

    // The stores' writes, a round and a new active year ask for a new badge; an import
    // asks through the reload that follows it. Whoever writes, the kept computation
    // answers only while the file is unchanged.
    AlertCenter* center = m_alerts.get();
    // These signals share one slot that asks for a refresh. A new store whose writes affect alerts
    // needs its own connection here.
    connect(m_students.get(), &StudentsViewModel::alertsNeedRefresh, center, &AlertCenter::setNeedsRefresh);
    connect(m_courses.get(), &CoursesViewModel::alertRefreshRequested, center, &AlertCenter::setNeedsRefresh);
    connect(m_attendance.get(), &AttendanceViewModel::alertRefreshRequested, center, &AlertCenter::setNeedsRefresh);
    connect(m_grades.get(), &GradesViewModel::alertRefreshRequested, center, &AlertCenter::setNeedsRefresh);
    connect(m_teachers.get(), &TeachersViewModel::alertsNeedRefresh, center, &AlertCenter::setNeedsRefresh);
    connect(m_env.sync, &SyncService::dataRevisionChanged, center, &AlertCenter::setNeedsRefresh);
    connect(m_env.years, &YearService::activeYearChanged, center, &AlertCenter::setNeedsRefresh);
}

// The windows use the view models and services through bare pointers, so they are deleted here, in
// the body, while the members still exist. Global hooks that point back to this object are taken
// down first.
QuillbrookApp::~QuillbrookApp()
{
    ApplicationQuit::setEndOfRun({});
    // The prompts are withdrawn just when start() installed them, since m_updatePrompts is created
    // there.
    if (m_updatePrompts) {
        m_env.updates->setPrompts(nullptr);
    }
    // qApp is null when the application object has already been destroyed.
    if (qApp) {
        qApp->removeEventFilter(this);
    }
    // Held as QPointers, so a window that closed and deleted itself, or went along with an earlier
    // one, reads as null and the delete does nothing.
    for (const QPointer<QWidget>& window : { QPointer<QWidget>(m_main), m_settingsWindow, m_aboutWindow }) {
        delete window.data();
    }
    for (const QPointer<QWidget>& window : std::as_const(m_rollCalls)) {
        delete window.data();
    }
}

void QuillbrookApp::start()
{
    QApplication::setQuitOnLastWindowClosed(true);
    qApp->installEventFilter(this);
    FormChanges::shared().watchApplication();
    // Recorded before the connection, so that the first change is compared with the real state at
    // start-up.
    m_wasUnlocked = isUnlocked();
    connect(m_env.auth, &AuthenticationService::authStateChanged, this, &QuillbrookApp::onAuthStateChanged);
    m_updatePrompts = std::make_unique<WidgetUpdatePrompts>();
    m_env.updates->setPrompts(m_updatePrompts.get());
    connect(m_env.settings, &Settings::changed, this, [this](const QString& key) {
        // Other settings leave the palettes alone; this key switches the accent of windows that
        // are already open.
        if (key == Colours::monochromeIconsKey()) {
            applyNeutralAccentEverywhere();
        }
    });
    // Not awaited: the coroutine runs to its first suspension and returns, so the main window
    // opens even while the database is still closed.
    waitForDatabaseThenUpgrade();
    openMainWindow();
}

// Inactivity counts from the last input in any window.
bool QuillbrookApp::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (watched->isWidgetType() || watched->isWindowType()) {
            m_env.auth->noteUserActivity();
        }
        if (closeWindowFromKey(watched, static_cast<const QKeyEvent&>(*event))) {
            return true;
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
        if (watched->isWidgetType() || watched->isWindowType()) {
            m_env.auth->noteUserActivity();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool QuillbrookApp::closeWindowFromKey(QObject* watched, const QKeyEvent& key)
{
    // Only the first delivery of a key counts (to the focus widget, else the window),
    // and a menu or popup on screen takes its keys itself.
    auto* widget = qobject_cast<QWidget*>(watched);
    // A key reaches the QWindow before the widget; the cast gives null for the QWindow, so that
    // first pass is ignored.
    if (!widget || QApplication::activePopupWidget()) {
        return false;
    }
    QWidget* focus = QApplication::focusWidget();
    // A key the focus widget ignores is passed up to its parents and would come through here
    // again. With Ctrl+W in a text field of the settings window, the field is the focus widget and
    // matches; its parents would not.
    if (focus ? widget != focus : !widget->isWindow()) {
        return false;
    }
    // The second test covers platforms whose standard Quit sequence is empty or different. It
    // compares the modifiers exactly, so Ctrl+Shift+Q does not match it.
    if (key.matches(QKeySequence::Quit) || (key.key() == Qt::Key_Q && key.modifiers() == Qt::ControlModifier)) {
        // The main window's menu takes it there; every other window and sheet quits here.
        quit();
        return true;
    }
    QWidget* window = widget->window();
    const bool closeKey
        = key.matches(QKeySequence::Close) || (key.key() == Qt::Key_W && key.modifiers() == Qt::ControlModifier);
    // window() stops at the nearest window, so Escape inside a sheet over the settings gives the
    // sheet, not the settings window, and is left to the sheet.
    const bool escape = key.key() == Qt::Key_Escape && key.modifiers() == Qt::NoModifier
        && (window == m_settingsWindow || window == m_aboutWindow);
    if (!closeKey && !escape) {
        return false;
    }
    if (auto* dialog = qobject_cast<QDialog*>(window)) {
        // Ends a dialog with its rejected result, as Cancel does.
        dialog->reject();
    } else {
        window->close();
    }
    // The key counts as used even if the window declines to close, so it is not delivered any
    // further.
    return true;
}

void QuillbrookApp::quit()
{
    m_endOfRun->request(EndOfRun::Way::user);
}

void QuillbrookApp::watchTerminationSignals()
{
    m_endOfRun->watchTerminationSignals();
}

bool QuillbrookApp::isUnlocked() const
{
    return m_env.auth->authState() == AuthState::unlocked;
}

// While the application is not unlocked, the windows that show or change the
// school's data are off the screen; they come back as they were at the unlock.
void QuillbrookApp::onAuthStateChanged()
{
    const bool unlocked = isUnlocked();
    // Covers on the change from unlocked to anything else; a move between two locked states finds
    // m_wasUnlocked false and does nothing. The main and about windows are not covered here.
    if (m_wasUnlocked && !unlocked) {
        m_curtain.cover(m_settingsWindow);
        for (const QPointer<QWidget>& rollCall : std::as_const(m_rollCalls)) {
            m_curtain.cover(rollCall);
        }
    } else if (unlocked) {
        m_curtain.lift();
    }
    m_wasUnlocked = unlocked;
}

// Waits for the database to open, then upgrades the preferences through the sync service.
// m_upgradeStarted keeps a second call from starting a parallel wait.
QCoro::Task<> QuillbrookApp::waitForDatabaseThenUpgrade()
{
    if (m_upgradeStarted) {
        co_return;
    }
    m_upgradeStarted = true;
    DatabaseService* database = m_env.database;
    // This object may be destroyed during the wait; the pointer is tested before any member is
    // used again.
    const QPointer<QuillbrookApp> self(this);
    if (!database->isReady()) {
        // The signal announces a change in either direction, so readiness is read again once it
        // has arrived.
        co_await qCoro(database, &DatabaseService::isReadyChanged);
        if (!self) {
            co_return;
        }
        if (!database->isReady()) {
            // Closed again before anything could run: wait for the next opening.
            m_upgradeStarted = false;
            // Passes the guard because the flag has just been lowered; the new coroutine takes
            // over the waiting and this one ends.
            waitForDatabaseThenUpgrade();
            co_return;
        }
    }
    co_await m_env.sync->upgradePreferences();
}

// Returns the existing main window, shown and raised, or builds one. It can therefore be called
// for start-up, opened files and activation without making a second window.
MainWindow* QuillbrookApp::openMainWindow()
{
    if (m_main) {
        m_main->show();
        m_main->raise();
        m_main->activateWindow();
        return m_main;
    }
    auto* window = new MainWindow(m_env, m_root);
    m_main = window;
    ContentView* content = window->content();
    connect(content, &ContentView::aboutRequested, this, &QuillbrookApp::openAbout);
    connect(content, &ContentView::settingsRequested, this, &QuillbrookApp::openSettings);
    // Closing the main window asks to quit the whole application, even with other windows open.
    connect(window, &MainWindow::closed, this, &QuillbrookApp::quit);
    // Set before show(), so the first painting already has the right accent.
    applyNeutralAccent(window);
    window->show();
    // The keyboard goes to the new window at once: its first screen's field takes it.
    window->raise();
    window->activateWindow();
    return window;
}

void QuillbrookApp::handleOpenedUrls(const QList<QUrl>& urls)
{
    // Handed over before the window is made or raised, so this also works when no main window
    // exists yet.
    ExternalOpen::shared().handle(urls);
    openMainWindow();
}

void QuillbrookApp::activate()
{
    openMainWindow();
}

// Does nothing while locked. The window deletes itself on closing, which empties m_settingsWindow,
// so the next request builds a new one; the store and the two importers are kept in members and
// used again.
void QuillbrookApp::openSettings()
{
    if (!isUnlocked()) {
        return;
    }
    if (!m_settingsWindow) {
        PreferencesServices services;
        services.settings = m_env.settings;
        services.auth = m_env.auth;
        services.years = m_env.years;
        services.branches = m_env.branches;
        services.options = m_env.options;
        services.access = m_env.access;
        services.sync = m_env.sync;
        DatabaseService* database = m_env.database;
        if (!m_preferencesStore) {
            // Passes a function instead of a queue reference, so the queue is looked up at the
            // time of use and not fixed when the settings are first opened.
            m_preferencesStore
                = std::make_unique<PreferencesStore>([database]() -> DatabaseQueue& { return database->queue(); });
        }
        services.store = m_preferencesStore.get();
        services.backup.queue = [database]() { return database->queuePointer(); };
        services.presentRestore = &RootServices::showRestoreSheet;
        // Captures the settings pointer and nothing of this object. open() returns at once, so the
        // sheet must own its lifetime, which WA_DeleteOnClose gives it.
        services.presentReset = [settings = m_env.settings](QWidget* parent) {
            DataResetEnvironment reset;
            reset.settings = settings;
            reset.keyService = SyncService::keyService();
            reset.keyAccount = SyncService::keyAccount();
            auto* sheet = new ResetDataSheet(reset, {}, parent ? parent->window() : nullptr);
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            sheet->open();
        };
        // The synchronisation pane belongs to the synchronisation screens.
        Settings* settings = m_env.settings;
        SyncService* sync = m_env.sync;
        AppNotifications* notifications = m_env.notifications;
        if (!m_roomImporter) {
            m_roomImporter = std::make_unique<RoomImporter>(
                [database]() -> DatabaseQueue& { return database->queue(); }, *m_env.access, *m_env.notifications);
        }
        RoomImporter* importer = m_roomImporter.get();
        if (!m_importService) {
            ImportService::Collaborators imports;
            imports.queue = [database]() -> DatabaseQueue& { return database->queue(); };
            imports.access = m_env.access;
            imports.years = m_env.years;
            imports.settings = m_env.settings;
            imports.notifications = m_env.notifications;
            m_importService = std::make_unique<ImportService>(imports);
        }
        services.transfer = m_importService.get();
        // The computers of the account: one list for the life of the settings window.
        QueueSource queue = m_env.queue;
        // Created without a parent because the pane factory must capture it before the window
        // exists; setParent() below hands it to the window, which then deletes it.
        auto* computers = new MyComputersModel(*sync, *settings, queue);
        // Builds the content for the panes it knows and returns nullptr for the others. It
        // captures pointers and a copy of m_env, so later changes to m_env do not reach it.
        services.paneFactory = [settings, sync, notifications, importer, computers, queue, environment = m_env](
                                   PreferencesPane pane, QWidget* parent) -> QWidget* {
            if (pane == PreferencesPane::transfer) {
                // The rooms file import, the last section of the import pane.
                QGroupBox* rooms = PreferencesForm::section(QStringLiteral("Locaux"), parent);
                // An empty PreferencesServices is completed here just to obtain its file chooser.
                PreferencesForm::column(rooms)->addWidget(
                    new RoomsFileSection(*importer, PreferencesServices {}.completed().chooseFile, rooms));
                return rooms;
            }
            if (pane != PreferencesPane::sync) {
                return nullptr;
            }
            auto* syncPane = new SyncPane(*sync, *settings, *notifications, parent);
            // The data already on this computer are joined to the server's through the join
            // sheet; synchronisation stays off until a join is written.
            connect(syncPane, &SyncPane::joinRequested, syncPane, [environment, syncPane]() {
                JoinSheets::presentJoin(environment, syncPane);
            });
            auto* section = new MyComputersSection(*computers, *sync, *settings, {}, syncPane);
            syncPane->insertSection(section);
            // The list is read again whenever the pane is shown, since the model lives as long as
            // the window and could hold an older answer.
            connect(syncPane, &SyncPane::shown, section, [section]() { section->reload(); });
            connect(syncPane, &SyncPane::invitationRequested, syncPane, [syncPane, settings, sync, queue]() {
                auto* sheet = new UseInvitationSheet(
                    std::nullopt, InvitationJoin::Services { settings, sync, queue }, syncPane->window());
                sheet->setAttribute(Qt::WA_DeleteOnClose);
                sheet->open();
            });
            return syncPane;
        };
        auto* window = new PreferencesView(services);
        window->setAttribute(Qt::WA_DeleteOnClose);
        computers->setParent(window);
        connect(window, &PreferencesView::passwordChangeRequested, window, [this, window]() {
            auto* sheet = new PasswordChangeSheet(PasswordChangeSheet::Mode::change, *m_env.auth, window);
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            // The settings window is told after a successful save; cancelling the sheet changes
            // nothing there.
            connect(sheet, &PasswordChangeSheet::saved, window, &PreferencesView::markPasswordChanged);
            sheet->open();
        });
        applyNeutralAccent(window);
        m_settingsWindow = window;
    }
    m_settingsWindow->show();
    m_settingsWindow->raise();
    m_settingsWindow->activateWindow();
}

// Has no lock check, unlike the settings and roll-call windows: the view is built from the build
// information alone.
void QuillbrookApp::openAbout()
{
    if (!m_aboutWindow) {
        auto* window = new AboutView(BuildInfo::current());
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(QStringLiteral("À propos de Quillbrook"));
        window->setObjectName(QStringLiteral("about"));
        window->adjustSize();
        // The size is fixed before centre(), which works from the window's width and height.
        window->setFixedSize(window->sizeHint());
        centre(window);
        m_aboutWindow = window;
    }
    m_aboutWindow->show();
    m_aboutWindow->raise();
    m_aboutWindow->activateWindow();
}

// The roll-call window of a session: one per session, brought forward when open.
// Without a session the window stays empty.
void QuillbrookApp::openAttendanceCheck(const std::optional<QString>& sessionId)
{
    if (!isUnlocked()) {
        return;
    }
    // No session gives an empty key, so the empty window has an entry of its own. An empty session
    // id would share it, as the two strings compare equal.
    const QString key = sessionId.value_or(QString());
    // The lookup adds a null pointer the first time. Closing a roll call deletes its window and
    // turns the pointer null, but the entry stays and is filled again on the next request.
    QPointer<QWidget>& slot = m_rollCalls[key];
    if (!slot) {
        auto* window = new QWidget;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setObjectName(QStringLiteral("attendanceCheck"));
        window->setWindowTitle(QStringLiteral("Contrôle des présences"));
        if (sessionId) {
            auto* layout = new QVBoxLayout(window);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(
                new AttendanceCheckView(*sessionId, *m_env.attendance, *m_env.access, *m_env.options, window));
        }
        window->resize(340, 460);
        applyNeutralAccent(window);
        centre(window);
        slot = window;
    }
    slot->show();
    slot->raise();
    slot->activateWindow();
}

void QuillbrookApp::applyNeutralAccent(QWidget* window) const
{
    if (!Colours::monochromeIcons(*m_env.settings)) {
        window->setPalette(QPalette()); // inherit the application's accent again
        return;
    }
    // Only the highlight colour is set, so the other colours still come from the application. It
    // is derived from the application's palette and not the window's, so applying it repeatedly
    // gives the same result.
    QPalette palette;
    palette.setColor(QPalette::Highlight, Colours::neutralAccent(*m_env.settings, QApplication::palette()));
    window->setPalette(palette);
}

void QuillbrookApp::applyNeutralAccentEverywhere() const
{
    // Entries may be null for windows never opened or already closed, hence the test in the loop.
    // The about window is not listed, and openAbout() does not set an accent on it either.
    QList<QWidget*> windows = { m_main.data(), m_settingsWindow.data() };
    for (const QPointer<QWidget>& rollCall : m_rollCalls) {
        windows.append(rollCall.data());
    }
    for (QWidget* window : windows) {
        if (window) {
            applyNeutralAccent(window);
        }
    }
}
