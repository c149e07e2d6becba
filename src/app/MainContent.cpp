/*
 * Builds the unlocked content as a column of banners above the navigation, and hands the
 * navigation its services as pointers and callbacks. Most callbacks run long after construction,
 * so they hold copies of the environment or look up the navigation when called. Store signals are
 * gathered into refreshes of the share panel and of an open synchronisation report. The navigation
 * is created last, once its dependencies are complete, and a refused invitation key is followed
 * after that.
 */
#include "app/MainContent.h"

#include <QTimer>
#include <QVBoxLayout>

#include "app/JoinSheets.h"
#include "app/OpenableRecords.h"
#include "app/RootBanners.h"
#include "app/Sections.h"
#include "app/share/EvaluationShareProvider.h"
#include "app/share/MainShareContext.h"
#include "app/share/MainShareRouting.h"
#include "app/share/SessionShareProvider.h"
#include "app/share/StudentsShareProvider.h"
#include "services/attendance/AttendanceViewModel.h"
#include "services/auth/AuthenticationService.h"
#include "services/core/StoreLoads.h"
#include "services/courses/CoursesViewModel.h"
#include "services/dashboard/DashboardStatsLoader.h"
#include "services/grades/GradeCommentsStore.h"
#include "services/grades/GradesViewModel.h"
#include "services/invitations/KeptInvitationKey.h"
#include "services/programme/PromotionViewModel.h"
#include "services/programme/YearService.h"
#include "services/students/StudentsViewModel.h"
#include "services/sync/SyncService.h"
#include "services/teachers/TeachersViewModel.h"
#include "views/shell/MainNavigationView.h"
#include "views/shell/StudentExportChoice.h"
#include "views/students/PromotionSheet.h"
#include "views/students/StudentsSection.h"
#include "views/sync/SyncReportView.h"
#include "views/widgets/FailureAlert.h"

namespace {

// The report's lines open or say why not after the year on screen or a list of the
// window changed, as they would in a report opened now.
void followOpenable(SyncReportView* view, const AppEnvironment& environment)
{
    // The view is the context object of each connection, so Qt drops them when the view is
    // destroyed and `refresh` does not run on a deleted report. With no year on screen, the view
    // receives an empty id.
    YearService* years = environment.years;
    const auto refresh = [view, years]() { view->refresh(years->yearOnScreenId().value_or(QString())); };
    QObject::connect(years, &YearService::viewingYearIdChanged, view, refresh);
    QObject::connect(years, &YearService::activeYearChanged, view, refresh);
    // A store may be absent from the environment; its records then cannot be opened, and there is
    // no signal of it to follow.
    if (environment.teachers) {
        QObject::connect(environment.teachers, &TeachersViewModel::teachersChanged, view, refresh);
    }
    if (environment.courses) {
        QObject::connect(environment.courses, &CoursesViewModel::coursesChanged, view, refresh);
        // Units need their own signal: whether a unit can be opened is asked through
        // `teachingUnit`, not through the list of courses.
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

// Collects the closures and the change signal the share panel works from. Without a share center
// it returns early, leaving the provider, the callbacks and the inputs unset. The constructor
// calls it before the navigation exists, so nothing here may use `m_navigation` directly.
NavigationShare MainContent::shareWiring(const AppEnvironment& environment)
{
    NavigationShare share;
    share.center = environment.shareCenter;
    if (!share.center) {
        return share;
    }
    MainShareContext context;
    context.students = environment.students;
    context.courses = environment.courses;
    context.attendance = environment.attendance;
    context.grades = environment.grades;
    context.teachers = environment.teachers;
    context.schedule = environment.schedule;
    context.years = environment.years;
    context.options = environment.options;
    context.access = environment.access;
    context.settings = environment.settings;
    context.center = environment.shareCenter;
    context.queue = environment.queue;
    QPointer<MainContent> self(this);
    // Looked up at each call: the text is empty while the navigation is not yet built, and also
    // once this content is gone.
    context.currentSearch
        = [self]() { return self && self->m_navigation ? self->m_navigation->model().searchText() : QString(); };
    // Each closure carries its own copy of the context, which outlasts this local. The stores its
    // pointers lead to are not kept alive by it.
    share.provider = [context](const MainShareState& state) { return MainShareRouting::provider(context, state); };
    share.paneHasComments
        = [context](StudentExportChoice::Pane pane) { return StudentsShareProvider::hasComments(context, pane); };
    share.refreshEvaluationComments
        = [context](QString evaluationId) { return EvaluationShareProvider::refreshComments(context, evaluationId); };
    // The roster count stays unset without an attendance store, so whoever calls it must test it
    // first.
    if (environment.attendance) {
        share.sessionRosterCount
            = [context](QString sessionId) { return SessionShareProvider::rosterCount(context, sessionId); };
    }
    // The providers follow the stores' lists.
    auto* inputs = new ShareInputs(this);
    // One object funnels the signals below into a single `changed`, so a listener needs no
    // knowledge of the separate stores. It is a child of this content and ends with it.
    share.inputs = inputs;
    if (environment.students) {
        connect(environment.students, &StudentsViewModel::studentsChanged, inputs, &ShareInputs::changed);
    }
    if (environment.courses) {
        connect(environment.courses, &CoursesViewModel::coursesChanged, inputs, &ShareInputs::changed);
        connect(environment.courses, &CoursesViewModel::teamsChanged, inputs, &ShareInputs::changed);
    }
    if (environment.attendance) {
        connect(environment.attendance, &AttendanceViewModel::sessionsChanged, inputs, &ShareInputs::changed);
        // This signal belongs to the attendance store and is separate from the one of the same
        // name on the courses store; the grades store has its own too.
        connect(environment.attendance, &AttendanceViewModel::coursesChanged, inputs, &ShareInputs::changed);
    }
    if (environment.grades) {
        connect(environment.grades, &GradesViewModel::evaluationsChanged, inputs, &ShareInputs::changed);
        connect(environment.grades, &GradesViewModel::coursesChanged, inputs, &ShareInputs::changed);
        // The comments are a store inside the grades store, so this connection is only possible
        // under the check for grades.
        connect(&environment.grades->comments(),
            &GradeCommentsStore::commentedEvaluationIdsChanged,
            inputs,
            &ShareInputs::changed);
    }
    if (environment.teachers) {
        connect(environment.teachers, &TeachersViewModel::teachersChanged, inputs, &ShareInputs::changed);
    }
    // Unlike the stores above, the year service is used without a null check: the environment must
    // provide it.
    connect(environment.years, &YearService::viewingYearIdChanged, inputs, &ShareInputs::changed);
    connect(environment.years, &YearService::activeYearChanged, inputs, &ShareInputs::changed);
    return share;
}

// The stretch of 1 given to the navigation lets it take the height the banners leave. The
// environment must hold at least the options, years, settings and access, since the callbacks
// dereference them.
MainContent::MainContent(const AppEnvironment& environment, RootBanners& banners, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(banners.makeBox(this));

    MainNavigationView::Dependencies dependencies;
    AuthenticationService* auth = environment.auth;
    // Captures the service's pointer, as `environment` is a reference that may be gone when the
    // user locks.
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
    dependencies.reloadForYear = [loads]() { return loads->reloadAfterYearChange(); };
    // Takes a whole copy of the environment, because a promotion can be opened at any time after
    // this constructor has returned.
    dependencies.openPromotion = [environment](const PromotionTarget& target, QWidget* parent) {
        // Each presentation has a store of its own.
        auto* store = new PromotionViewModel(
            environment.queue, *environment.options, *environment.years, *environment.settings, *environment.access);
        auto* sheet = new PromotionSheet(target, store, *environment.access, *environment.settings, parent);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
    };
    dependencies.attendance = environment.attendance;
    dependencies.courses = environment.courses;
    // Lets the navigation ask whether an entry's record is still loaded, by the same rules that
    // decide whether a report line opens.
    dependencies.holds = [environment](NavEntry::Kind kind, const QString& id) {
        return OpenableRecords::holds(environment, kind, id);
    };
    dependencies.alerts = environment.alerts;
    dependencies.schedule = environment.schedule;
    // Returns null when no synchronisation has left a report, so the caller must be ready to show
    // nothing. `close` comes from whoever presents the view, which alone knows how to take it off
    // the screen.
    dependencies.syncReport = [this, environment](QWidget* parent, std::function<void()> close) -> QWidget* {
        const std::optional<SyncReport>& report = environment.sync->lastReport();
        if (!report) {
            return nullptr;
        }
        // A line opens its record in this window when the window's lists hold it.
        QPointer<MainNavigationView> navigation = m_navigation;
        // Read when the report is opened, not when this callback is made: at that earlier point
        // `m_navigation` is still null. The guarded pointer covers a navigation destroyed while
        // the report stays open.
        auto* view = new SyncReportView(
            *report,
            SyncReportView::titleFor(*report),
            report->warnings,
            [environment](const ReportTarget& target) { return OpenableRecords::canOpen(environment, target); },
            environment.years->yearOnScreenId().value_or(QString()),
            [close, navigation](const ReportTarget& target) {
                // The report goes first so that the record does not open behind it. The navigation
                // is tested afterwards, since closing runs code from elsewhere.
                close();
                if (navigation) {
                    navigation->open(OpenableRecords::entry(target));
                }
            },
            environment.sync,
            parent);
        // Without this the lines would keep the answers computed when the view was built.
        followOpenable(view, environment);
        return view;
    };
    dependencies.presentJoin = [environment](QWidget* window) { JoinSheets::presentJoin(environment, window); };
    dependencies.share = shareWiring(environment);
    // Passes each section through unchanged, but listens to the students' section on the way.
    dependencies.makeSection = [this, environment](SidebarItem item, QWidget* parent) {
        QWidget* screen = Sections::make(item, environment, parent);
        // The record's pane tells the share panel which sheets it can offer.
        if (auto* students = qobject_cast<StudentsSection*>(screen)) {
            QPointer<StudentsSection> section(students);
            connect(students, &StudentsSection::paneReported, this, [this, section]() {
                // A section made while the navigation is still being constructed could report
                // before `m_navigation` is set; such a report is ignored.
                if (!section || !m_navigation) {
                    return;
                }
                // Stays empty when the section shows no pane, which clears the previous student's
                // export choice instead of leaving it on offer.
                std::optional<StudentExportChoice::Pane> pane;
                if (const std::optional<StudentDetailView::Pane>& shown = section->pane()) {
                    pane = StudentExportChoice::Pane { shown->studentId, shown->tab, shown->yearId, shown->yearLabel };
                }
                m_navigation->studentExport()->setPane(pane);
            });
        }
        return screen;
    };
    // The dependencies are moved away here, so everything must be assigned above this line.
    auto* navigation = new MainNavigationView(std::move(dependencies), this);
    column->addWidget(navigation, 1);
    // From here on the callbacks that read `m_navigation` find it.
    m_navigation = navigation;
    // Focus given to this content goes to the navigation, as the column itself has nothing to type
    // in.
    setFocusProxy(navigation);
    followKeptInvitationKey(KeptInvitationKey::shared());
}

void MainContent::followKeptInvitationKey(KeptInvitationKey& kept)
{
    // An invitation key the secret store refused while no join screen held it is said
    // over the window, also when it was kept before this content was built.
    auto* failure = new FailureAlert(this);
    const auto report = [failure]() { failure->report(KeptInvitationKey::refusedMessage()); };
    // `failure` is the context object, so the connection to the shared key, which can outlive this
    // content, ends with the alert.
    connect(&kept, &KeptInvitationKey::kept, failure, report);
    if (kept.isKept()) {
        // A zero timer waits for the event loop, so the alert comes after construction has
        // finished. If the content is destroyed before then, the call is dropped with its context.
        QTimer::singleShot(0, failure, report);
    }
}
