#include "app/MainContent.h"

#include <QVBoxLayout>

#include "app/OpenableRecords.h"
#include "app/RootBanners.h"
#include "app/Sections.h"
#include "services/attendance/AttendanceViewModel.h"
#include "services/auth/AuthenticationService.h"
#include "services/core/StoreLoads.h"
#include "services/courses/CoursesViewModel.h"
#include "services/dashboard/DashboardStatsLoader.h"
#include "services/grades/GradesViewModel.h"
#include "services/programme/YearService.h"
#include "services/students/StudentsViewModel.h"
#include "services/sync/SyncService.h"
#include "services/teachers/TeachersViewModel.h"
#include "views/shell/MainNavigationView.h"
#include "views/sync/SyncReportView.h"

namespace {

// The report's lines open or say why not after the year on screen or a list of the
// window changed, as they would in a report opened now.
void followOpenable(SyncReportView* view, const AppEnvironment& environment)
{
    YearService* years = environment.years;
    const auto refresh = [view, years]() { view->refresh(years->yearOnScreenId().value_or(QString())); };
    QObject::connect(years, &YearService::viewingYearIdChanged, view, refresh);
    QObject::connect(years, &YearService::activeYearChanged, view, refresh);
    if (environment.teachers) {
        QObject::connect(environment.teachers, &TeachersViewModel::teachersChanged, view, refresh);
    }
    if (environment.courses) {
        QObject::connect(environment.courses, &CoursesViewModel::coursesChanged, view, refresh);
        QObject::connect(environment.courses, &CoursesViewModel::teachingUnitsChanged, view, refresh);
    }
    if (environment.students) {
        QObject::connect(environment.students, &StudentsViewModel::studentsChanged, view, refresh);
    }
    if (environment.attendance) {
        QObject::connect(environment.attendance, &AttendanceViewModel::sessionsChanged, view, refresh);
    }
    if (environment.grades) {
        QObject::connect(environment.grades, &GradesViewModel::evaluationsChanged, view, refresh);
        QObject::connect(environment.grades, &GradesViewModel::jurySessionsChanged, view, refresh);
    }
}

} // namespace

MainContent::MainContent(const AppEnvironment& environment, RootBanners& banners, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(banners.makeBox(this));

    MainNavigationView::Dependencies dependencies;
    AuthenticationService* auth = environment.auth;
    dependencies.lock = [auth]() { auth->lock(); };
    dependencies.invitations = environment.invitations;
    dependencies.notifications = environment.notifications;
    dependencies.settings = environment.settings;
    dependencies.years = environment.years;
    dependencies.options = environment.options;
    dependencies.branches = environment.branches;
    dependencies.access = environment.access;
    dependencies.sync = environment.sync;
    dependencies.dashboardLoader = DashboardStatsLoader::over(environment.queue);
    StoreLoads* loads = environment.loads;
    dependencies.reloadStores = [loads]() { return loads->reloadAreas(); };
    dependencies.attendance = environment.attendance;
    dependencies.courses = environment.courses;
    dependencies.holds = [environment](NavEntry::Kind kind, const QString& id) {
        return OpenableRecords::holds(environment, kind, id);
    };
    dependencies.alerts = environment.alerts;
    dependencies.schedule = environment.schedule;
    dependencies.syncReport = [this, environment](QWidget* parent, std::function<void()> close) -> QWidget* {
        const std::optional<SyncReport>& report = environment.sync->lastReport();
        if (!report) {
            return nullptr;
        }
        // A line opens its record in this window when the window's lists hold it.
        QPointer<MainNavigationView> navigation = m_navigation;
        auto* view = new SyncReportView(
            *report,
            SyncReportView::titleFor(*report),
            report->warnings,
            [environment](const ReportTarget& target) { return OpenableRecords::canOpen(environment, target); },
            environment.years->yearOnScreenId().value_or(QString()),
            [close, navigation](const ReportTarget& target) {
                close();
                if (navigation) {
                    navigation->open(OpenableRecords::entry(target));
                }
            },
            environment.sync,
            parent);
        followOpenable(view, environment);
        return view;
    };
    dependencies.makeSection
        = [environment](SidebarItem item, QWidget* parent) { return Sections::make(item, environment, parent); };
    auto* navigation = new MainNavigationView(std::move(dependencies), this);
    column->addWidget(navigation, 1);
    m_navigation = navigation;
    setFocusProxy(navigation);
}
