#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/AppEnvironment.h"
#include "app/LockCurtain.h"
#include "app/RootRouting.h"
#include "app/RootServices.h"
#include "services/core/LoadGuard.h"
#include "views/shell/SidebarItem.h"

class QVBoxLayout;
class MainNavigationView;

// The root view of a main window. It sets the database up and initialises the lock
// when it first comes on screen, routes between the password screens, loading
// messages, first-launch doors, the main window with its banners and the database
// error view, fills the stores after each unlock, and takes over the invitation
// links and backup files opened from the desktop once the application is ready.
class ContentView : public QWidget
{
    Q_OBJECT

public:
    ContentView(AppEnvironment environment, RootServices services, QWidget* parent = nullptr);
    ~ContentView() override;

    RootRoute route() const { return m_route; }
    QWidget* currentScreen() const { return m_screen; }
    std::optional<bool> hasStudentsOrCourses() const { return m_hasStudentsOrCourses; }
    bool showsDoors() const;
    bool hasBannerAbove() const;
    std::optional<QString> restoredServer() const { return m_restoredServer; }
    const std::optional<BackupService::ScheduledBackupFailure>& backupFailure() const { return m_backupFailure; }

    // Fills the options, the years and the stores; never fails.
    QCoro::Task<> loadEverything();
    // The sequential reload after an import.
    QCoro::Task<> reloadAfterImport();
    // The sequential reload after a round that changed data.
    QCoro::Task<> reloadAfterSync();

    // Sets the whole application's appearance: "light", "dark", anything else = system.
    static void applyAppearance(const QString& preference);

Q_SIGNALS:
    void routeChanged(RootRoute route);
    void aboutRequested();
    void settingsRequested();
    // The start-up task has run (database set-up, then the lock's initialisation).
    void startupFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> startupTask();
    QCoro::Task<> initializeLock();
    QCoro::Task<> unlockTask();
    QCoro::Task<> readHasStudentsOrCourses(LoadGuard::Ticket ticket);
    QCoro::Task<> readRestoredServer(LoadGuard::Ticket ticket);
    QCoro::Task<> routeInvitationTask(InvitationLink link, QString capturedServer);
    QCoro::Task<> prepareBackupTask(QUrl file);

    void followDataRevision(qint64 revision);
    void reevaluate();
    void rebuildScreen();
    void refreshBanners();
    void routeOpenedInvitation();
    void offerOpenedBackup();
    void presentPending();
    void showLinkError();

    bool unlockedAndReady() const;
    RootRoutingInputs routingInputs() const;
    QString serverURL() const;

    AppEnvironment m_env;
    RootServices m_services;

    RootRoute m_route = RootRoute::lockScreen;
    bool m_routed = false;
    QPointer<QWidget> m_screen;
    QVBoxLayout* m_layout = nullptr;
    QPointer<QWidget> m_bannerBox;
    QPointer<MainNavigationView> m_navigation;
    // The section the user was on, kept while the main content is replaced (lock).
    std::optional<SidebarItem> m_section;
    // The sheets that a lock hid, shown again at the next unlock.
    LockCurtain m_curtain;
    bool m_wasUnlocked = false;

    bool m_started = false;
    // Opened files and links wait until this window has set the lock up (a window made
    // while unlocked locks again first).
    bool m_startupDone = false;
    bool m_evaluating = false;
    bool m_evaluateAgain = false;
    std::optional<bool> m_lastUnlockedReady;
    std::optional<bool> m_lastShowsDoors;

    std::optional<BackupService::ScheduledBackupFailure> m_backupFailure;
    std::optional<RestoreCandidate> m_openedBackup;
    std::optional<QString> m_openedBackupError;
    std::optional<bool> m_hasStudentsOrCourses;
    bool m_wizardLatched = false;
    std::optional<InvitationSheetRequest> m_invitationSheet;
    std::optional<QString> m_invitationRefusal;
    std::optional<QString> m_restoredServer;
    bool m_restoreInviteOpen = false;

    // Which request is on screen, so that each is presented once.
    bool m_joinSheetShown = false;
    bool m_useInvitationShown = false;
    bool m_restoreSheetShown = false;
    bool m_refusalShown = false;
    bool m_backupErrorShown = false;
    bool m_linkErrorShown = false;

    QString m_presenceKey;
    QString m_restoredKey;
    LoadGuard m_presenceLoads;
    LoadGuard m_restoredLoads;
};
