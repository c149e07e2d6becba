#pragma once

#include "app/AppEnvironment.h"
#include "platform/Settings.h"
#include "services/access/EditAccess.h"
#include "services/auth/AuthenticationService.h"
#include "services/core/AppNotifications.h"
#include "services/core/DatabaseService.h"
#include "services/core/QueueSource.h"
#include "services/core/ShareCenter.h"
#include "services/core/StoreLoads.h"
#include "services/dashboard/DashboardStatsLoader.h"
#include "services/invitations/InvitationOpenRequest.h"
#include "services/preferences/PreferencesStore.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/Branches.h"
#include "services/programme/YearService.h"
#include "services/sync/SyncService.h"
#include "services/updates/UpdateService.h"
#include "views/preferences/PreferencesServices.h"
#include "views/shell/MainNavigationView.h"

// The process-wide services handed to a window the way the application object hands
// them down, for tests that build a window without their own copies. A test sets
// what it replaces after these.
namespace SharedServices {

// Every service of the environment; the areas' stores stay empty.
inline void fill(AppEnvironment& environment)
{
    environment.database = &DatabaseService::shared();
    environment.auth = &AuthenticationService::shared();
    environment.years = &YearService::shared();
    environment.settings = &Settings::shared();
    environment.options = &ActiveOptions::shared();
    environment.branches = &Branches::shared();
    environment.access = &EditAccess::shared();
    environment.sync = &SyncService::shared();
    environment.notifications = &AppNotifications::shared();
    environment.invitations = &InvitationOpenRequest::shared();
    environment.updates = &UpdateService::shared();
    environment.shareCenter = &ShareCenter::shared();
    environment.loads = &StoreLoads::shared();
    environment.queue = sharedQueue();
}

// The main window's services; no section screens.
inline MainNavigationView::Dependencies navigation()
{
    MainNavigationView::Dependencies d;
    d.lock = []() { AuthenticationService::shared().lock(); };
    d.invitations = &InvitationOpenRequest::shared();
    d.notifications = &AppNotifications::shared();
    d.settings = &Settings::shared();
    d.years = &YearService::shared();
    d.options = &ActiveOptions::shared();
    d.branches = &Branches::shared();
    d.access = &EditAccess::shared();
    d.sync = &SyncService::shared();
    d.dashboardLoader = DashboardStatsLoader::over(sharedQueue());
    d.reloadStores = []() { return StoreLoads::shared().reloadAreas(); };
    d.reloadForYear = []() { return StoreLoads::shared().reloadAfterYearChange(); };
    return d;
}

// The settings window's services over `settings` and `auth`.
inline PreferencesServices preferences(Settings& settings, AuthenticationService& auth)
{
    PreferencesServices s;
    s.settings = &settings;
    s.auth = &auth;
    s.years = &YearService::shared();
    s.branches = &Branches::shared();
    s.options = &ActiveOptions::shared();
    s.access = &EditAccess::shared();
    s.sync = &SyncService::shared();
    static PreferencesStore store(sharedQueue());
    s.store = &store;
    return s;
}

} // namespace SharedServices
