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
#include "views/shell/NavigationModel.h"
#include "views/shell/SidebarItem.h"

class QVBoxLayout;
class DataPresence;
class MainNavigationView;
class OpenedBackup;
class OpenedInvitation;
class RootBanners;
class RootStartup;

// The root view of a main window. It starts the database and the lock when it first
// comes on screen and routes between the password screens, loading messages,
// first-launch doors, the main content and the database error view; it fills the
// stores after each unlock and reloads them after a round. Its banners and the
// invitation links and backup files opened from the desktop are parts of their own.
class ContentView : public QWidget
{
    Q_OBJECT

public:
    ContentView(AppEnvironment environment, RootServices services, QWidget* parent = nullptr);
    ~ContentView() override;

    RootRoute route() const { return m_route; }
    QWidget* currentScreen() const { return m_screen; }
    bool showsDoors() const;
    bool hasBannerAbove() const;
    std::optional<QString> restoredServer() const;
    const std::optional<BackupService::ScheduledBackupFailure>& backupFailure() const;

    // Fills the options, the years and the stores; never fails.
    QCoro::Task<> loadEverything();
    // The sequential reload after an import.
    QCoro::Task<> reloadAfterImport();
    // The sequential reload after a round that changed data.
    QCoro::Task<> reloadAfterSync();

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
    QCoro::Task<> unlockTask();

    void followDataRevision(qint64 revision);
    void reevaluate();
    void rebuildScreen();

    bool unlockedAndReady() const;
    RootRoutingInputs routingInputs() const;
    QString serverURL() const;

    AppEnvironment m_env;
    RootServices m_services;

    RootRoute m_route = RootRoute::lockScreen;
    bool m_routed = false;
    QPointer<QWidget> m_screen;
    QVBoxLayout* m_layout = nullptr;
    RootStartup* m_startup = nullptr;
    DataPresence* m_presence = nullptr;
    RootBanners* m_banners = nullptr;
    OpenedBackup* m_backup = nullptr;
    OpenedInvitation* m_invitation = nullptr;
    QPointer<MainNavigationView> m_navigation;
    // Where the user was (section, selections, back stack), kept while the main
    // content is replaced (lock).
    std::optional<NavigationModel::Place> m_place;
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

    bool m_wizardLatched = false;

    QString m_presenceKey;
    QString m_restoredKey;
};
