#pragma once

#include <functional>

#include <qcoro/qcorotask.h>

#include "models/programme/PromotionTarget.h"
#include "services/dashboard/DashboardStatsLoader.h"
#include "views/shell/MainShareState.h"
#include "views/shell/NavEntry.h"
#include "views/shell/SidebarItem.h"

class ActiveOptions;
class AlertCenter;
class AppNotifications;
class AttendanceViewModel;
class Branches;
class CoursesViewModel;
class EditAccess;
class InvitationOpenRequest;
class QWidget;
class ScheduleViewModel;
class Settings;
class SyncService;
class YearService;

// What the main window's navigation works with, handed down by its owner. The services
// are required; the section screens, the stores and the report view may be left out.
struct NavigationDependencies
{
    // Locks the application.
    std::function<void()> lock;
    // Holds the one-shot request to open on the timetable.
    InvitationOpenRequest* invitations = nullptr;
    AppNotifications* notifications = nullptr;
    // The screen of a section, made for `parent`; none shows the section's empty state.
    std::function<QWidget*(SidebarItem item, QWidget* parent)> makeSection;
    Settings* settings = nullptr;
    YearService* years = nullptr;
    ActiveOptions* options = nullptr;
    Branches* branches = nullptr;
    EditAccess* access = nullptr;
    SyncService* sync = nullptr;
    CoursesViewModel* courses = nullptr; // none: no course store
    AttendanceViewModel* attendance = nullptr; // none: no overdue badge
    // Whether the stores hold a record now (the year on screen, the options shown);
    // none: only the course store, when there is one, is asked.
    std::function<bool(NavEntry::Kind kind, const QString& id)> holds;
    AlertCenter* alerts = nullptr; // none: no alerts badge or banner
    // Its revision is raised after every synchronisation round (none: nothing raised).
    ScheduleViewModel* schedule = nullptr;
    // Makes the dashboard's statistics loader.
    DashboardStatsLoader::Factory dashboardLoader;
    // Opens the promotion sheet of `target` over `parent`; none: the year menu offers
    // no promotion.
    std::function<void(const PromotionTarget& target, QWidget* parent)> openPromotion;
    // Reloads the areas' stores for the year on screen.
    std::function<QCoro::Task<>()> reloadStores;
    // The same after the year on screen changed and nothing else did: each store reads
    // what depends on the year alone. None: `reloadStores`.
    std::function<QCoro::Task<>()> reloadForYear;
    // The view of the last round's report for the popover under the sync button,
    // made for `parent`; `close` closes the popover. None: no report popover.
    std::function<QWidget*(QWidget* parent, std::function<void()> close)> syncReport;
    // Presents the sheet that joins this computer's data to the server's over `window`,
    // when a round was refused for want of a join while the window is the active one.
    // None: nothing is presented.
    std::function<void(QWidget* window)> presentJoin;
    // What the window offers to the share panel; without a centre, no share button.
    NavigationShare share;
};
