/*
 * Builds the widget for a sidebar item out of the pointers held in the environment. The entry
 * point checks the stores a section depends on, returns null when one is missing, and otherwise
 * fills the view's dependencies itself or through a helper. Callbacks capture copied pointers or
 * contexts and not the environment reference, so they stay usable after the call, as long as the
 * services themselves live. Values that may change, such as the current teacher or the sync mode,
 * are passed as functions and read when asked for.
 */
#include "app/Sections.h"

#include <QPointer>

#include "app/AppEnvironment.h"
#include "app/ClassListImport.h"
#include "app/JoinSheets.h"
#include "platform/Settings.h"
#include "services/access/CurrentTeacher.h"
#include "services/access/EditAccess.h"
#include "services/alerts/AlertCenter.h"
#include "services/alerts/AlertsScreenStore.h"
#include "services/core/QueueSource.h"
#include "services/courses/CoursesViewModel.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/Branches.h"
#include "services/programme/YearService.h"
#include "services/sync/SyncService.h"
#include "views/alerts/AlertsView.h"
#include "views/attendance/AttendanceView.h"
#include "views/courses/CourseFormView.h"
#include "views/courses/CoursesSection.h"
#include "views/courses/CoursesView.h"
#include "views/courses/TeachingUnitsSection.h"
#include "views/grades/GradesView.h"
#include "views/reports/ReportsView.h"
#include "views/rooms/RoomsView.h"
#include "views/students/StudentsSection.h"
#include "views/teachers/TeachersScreen.h"
#include "views/timetable/GenerateSessionsSheet.h"
#include "views/timetable/MyScheduleView.h"
#include "views/timetable/ScheduleSlotDeletion.h"
#include "views/timetable/ScheduleSlotDetailView.h"
#include "views/timetable/ScheduleSlotFormView.h"

namespace Sections {

namespace {

// Gathers the pointers that the timetable's screens and sheets share. Nothing is checked here: the
// callers test the schedule first, while attendance and rooms may still be null in the result.
TimetableContext timetable(const AppEnvironment& environment)
{
    TimetableContext context;
    context.schedule = environment.schedule;
    context.courses = environment.courses;
    context.access = environment.access;
    context.years = environment.years;
    context.teachers = environment.teachers;
    context.attendance = environment.attendance;
    context.options = environment.options;
    context.settings = environment.settings;
    context.roomStore = environment.rooms;
    // Asked at each call and not stored, so a change of the current teacher reaches screens that
    // are already open.
    context.personalTeacherId = []() { return CurrentTeacher::id(); };
    return context;
}

RoomsContext rooms(const AppEnvironment& environment)
{
    RoomsContext context;
    context.rooms = environment.rooms;
    context.access = environment.access;
    context.years = environment.years;
    context.notifications = environment.notifications;
    return context;
}

// The course page's timetable actions open the timetable's own sheets. They belong to
// the page's window: the page redraws its slot rows after every write, which would
// take a sheet opened over a row with it.
CourseSlotActions slotActions(const AppEnvironment& environment)
{
    // Each lambda below keeps its own copy of this context, because the actions outlive both this
    // function and its environment argument.
    const TimetableContext context = timetable(environment);
    CourseSlotActions actions;
    actions.addSlot = [context](const Course& course, QWidget* host) {
        ScheduleSlotFormView::open(context, ScheduleSlotFormView::Create { course.id, std::nullopt }, host->window());
    };
    actions.showSlot
        = [context](const ScheduleSlot& slot, const QString& periodName, bool addException, QWidget* host) {
              ScheduleSlotDetailView::open(context, slot, periodName, addException, host->window());
          };
    actions.editSlot = [context](const ScheduleSlot& slot, QWidget* host) {
        ScheduleSlotFormView::open(context, ScheduleSlotFormView::Edit { slot }, host->window());
    };
    actions.deleteSlot = [context](const ScheduleSlot& slot, QWidget* host) {
        // One confirmation per window, kept with it.
        QWidget* window = host->window();
        const QString name = QStringLiteral("courses.slot-deletion");
        // The object name is the key: the first deletion in a window creates the object, and later
        // ones find it again and reuse it. Searching direct children only leaves out an object
        // that belongs to another window nested below this one.
        auto* deletion = window->findChild<ScheduleSlotDeletion*>(name, Qt::FindDirectChildrenOnly);
        if (!deletion) {
            deletion = new ScheduleSlotDeletion(context, window);
            deletion->setObjectName(name);
        }
        deletion->request(slot);
    };
    // Generating sessions needs the attendance store; without it the action is left unset while
    // the other four remain available.
    if (environment.attendance) {
        actions.generateSessions
            = [context](const Course& course,
                  const AcademicPeriod& period,
                  const QList<ScheduleSlot>& periodSlots,
                  QWidget* host) { GenerateSessionsSheet::open(context, course, period, periodSlots, host->window()); };
    }
    return actions;
}

// Chooses between two screens. With a schedule store the full section is built, including the
// timetable actions; without one, a plain course list that opens the course form itself. The
// caller has already checked the courses store, and sync must be set too, since both branches use
// it.
QWidget* coursesScreen(const AppEnvironment& environment, QWidget* parent)
{
    if (environment.schedule) {
        auto* section = new CoursesSection(*environment.courses,
            *environment.schedule,
            *environment.sync,
            slotActions(environment),
            environment.rooms,
            parent);
        section->setLinkSheet(JoinSheets::linkSheet(environment));
        return section;
    }
    // Copied to locals so that the lambdas capture the pointers themselves and not the environment
    // reference, which may be gone when a form is opened.
    CoursesViewModel* store = environment.courses;
    RoomsViewModel* rooms = environment.rooms;
    SyncService* sync = environment.sync;
    auto* list = new CoursesView(
        *store,
        [store, rooms](const std::optional<Course>& course, QWidget* host) {
            return new CourseFormView(*store, course, {}, host, rooms);
        },
        [sync]() { return sync->mode() == SyncMode::Synchronised; },
        parent);
    list->setLinkSheet(JoinSheets::linkSheet(environment));
    return list;
}

// The alerts screen over a store of its own; its callbacks open a student or an
// evaluation in the window.
QWidget* alertsScreen(const AppEnvironment& environment, QWidget* parent)
{
    SyncService* sync = environment.sync;
    Settings* settings = environment.settings;
    ActiveOptions* options = environment.options;
    // One function serves both the store and the view, so the two work from the same teacher. It
    // dereferences sync and settings when called, not here.
    const std::function<std::optional<QString>()> teacherId
        = [sync, settings]() { return CurrentTeacher::id(*sync, *settings); };
    AlertsScreenStore::Dependencies storeDeps;
    storeDeps.queue = environment.queue;
    storeDeps.settings = settings;
    storeDeps.center = environment.alerts;
    storeDeps.teacherId = teacherId;
    storeDeps.options = [options]() { return options->filter(); };
    // The view needs the store in its dependencies, so the store has to be created first and
    // without a parent. It is handed to the view a few lines below.
    auto* store = new AlertsScreenStore(std::move(storeDeps));

    AlertsView::Dependencies deps;
    deps.store = store;
    deps.center = environment.alerts;
    deps.years = environment.years;
    deps.options = options;
    deps.settings = settings;
    deps.access = environment.access;
    deps.teacherId = teacherId;
    // Built with empty callbacks, because the real ones emit a signal of this very view and can
    // only be written once it exists.
    auto* view = new AlertsView(std::move(deps), {}, {}, parent);
    // From here the view owns the store. Qt deletes children after the view's own destructor body
    // has run, so the store is still there while the view is torn down.
    store->setParent(view);
    // Becomes null when the view is destroyed, so a callback that is still held elsewhere then
    // does nothing.
    QPointer<AlertsView> guard(view);
    view->setCallbacks(
        [guard](const QString& id) {
            if (guard) {
                Q_EMIT guard->openRequested(RecordKind::student, id);
            }
        },
        [guard](const QString& id) {
            if (guard) {
                Q_EMIT guard->openRequested(RecordKind::evaluation, id);
            }
        });
    return view;
}

// Only the teachers store is checked by the caller; access, years, options and settings are
// dereferenced here and must be set. Courses, sync and branches are optional: a missing one counts
// as revision 0 and gets no connection.
QWidget* teachersScreen(const AppEnvironment& environment, QWidget* parent)
{
    auto* screen = new TeachersScreen(*environment.teachers,
        *environment.access,
        *environment.years,
        *environment.options,
        *environment.settings,
        parent);
    // The page reads the course teams again after a team write, and starts anew after
    // a synchronisation round or a change of the options catalogue.
    CoursesViewModel* courses = environment.courses;
    SyncService* sync = environment.sync;
    Branches* branches = environment.branches;
    screen->followRevisions([courses]() { return courses ? courses->writes().teamRevision() : 0; },
        [sync, branches]() {
            // Joins both revisions into one text that changes when either moves: sync 4 and
            // branches 2 give "4|2". The bar keeps pairs apart that would otherwise read alike,
            // such as 1 and 12 against 11 and 2, both "112" without it.
            return QString::number(sync ? sync->dataRevision() : 0) + QLatin1Char('|')
                + QString::number(branches ? branches->revision() : 0);
        });
    if (courses) {
        // The functions above give the current revisions; these connections tell the screen when
        // one has moved. The screen is the receiver, so Qt drops them when it is destroyed.
        QObject::connect(
            &courses->writes(), &CourseWritesStore::teamRevisionChanged, screen, &TeachersScreen::teamsChanged);
    }
    if (sync) {
        QObject::connect(sync, &SyncService::dataRevisionChanged, screen, &TeachersScreen::dataChanged);
    }
    if (branches) {
        QObject::connect(branches, &Branches::revisionChanged, screen, &TeachersScreen::dataChanged);
    }
    return screen;
}

} // namespace

// Each case tests the stores its section cannot do without and returns null if one is missing,
// which the caller has to expect. Other pointers are passed on as they are.
QWidget* make(SidebarItem item, const AppEnvironment& environment, QWidget* parent)
{
    switch (item) {
    case SidebarItem::students:
        if (environment.students) {
            StudentRecordContext context = StudentRecordContext::over(*environment.students,
                *environment.settings,
                environment.courses,
                StudentRecordReads(environment.queue),
                *environment.access,
                *environment.options,
                environment.sync);
            // Set before the section is built, because the context is passed to its constructor.
            context.linkSheet = JoinSheets::linkSheet(environment);
            auto* section = new StudentsSection(
                *environment.students, *environment.settings, *environment.options, context, parent);
            section->setListImport(ClassListImport::opener(environment));
            return section;
        }
        return nullptr;
    case SidebarItem::teachers:
        if (environment.teachers) {
            return teachersScreen(environment, parent);
        }
        return nullptr;
    case SidebarItem::courses:
        return environment.courses ? coursesScreen(environment, parent) : nullptr;
    case SidebarItem::teachingUnits:
        return environment.courses ? new TeachingUnitsSection(*environment.courses, parent) : nullptr;
    case SidebarItem::attendance:
        // Roll calls are taken for courses, so the attendance store alone is not enough for this
        // screen.
        if (environment.attendance && environment.courses) {
            AttendanceView::Dependencies deps;
            deps.store = environment.attendance;
            deps.courses = environment.courses;
            deps.access = environment.access;
            deps.options = environment.options;
            deps.settings = environment.settings;
            deps.years = environment.years;
            deps.openRollCall = environment.openRollCall;
            return new AttendanceView(deps, parent);
        }
        return nullptr;
    case SidebarItem::grades:
        if (environment.grades && environment.courses) {
            GradesView::Dependencies deps;
            deps.grades = environment.grades;
            deps.courses = environment.courses;
            deps.years = environment.years;
            deps.options = environment.options;
            deps.settings = environment.settings;
            return new GradesView(deps, {}, parent);
        }
        return nullptr;
    case SidebarItem::alerts:
        return environment.alerts ? alertsScreen(environment, parent) : nullptr;
    case SidebarItem::reminders:
        // The reminders item is served by the reports store and its view. Courses and teachers are
        // handed over unchecked and may be null.
        if (environment.reports) {
            ReportsView::Dependencies deps;
            deps.store = environment.reports;
            deps.years = environment.years;
            deps.options = environment.options;
            deps.settings = environment.settings;
            deps.courses = environment.courses;
            deps.teachers = environment.teachers;
            SyncService* sync = environment.sync;
            Settings* settings = environment.settings;
            deps.teacherId = [sync, settings]() { return CurrentTeacher::id(*sync, *settings); };
            return new ReportsView(deps, parent);
        }
        return nullptr;
    case SidebarItem::mySchedule:
        // Attendance is not required here, in line with the course page, which treats it as
        // optional too.
        if (environment.schedule && environment.courses && environment.access) {
            return new MyScheduleView(timetable(environment), {}, parent);
        }
        return nullptr;
    case SidebarItem::rooms:
        if (environment.rooms && environment.access) {
            return new RoomsView(rooms(environment), parent);
        }
        return nullptr;
    // Takes in items without a case of their own, so a new sidebar item has no screen until it
    // gets one above.
    default:
        return nullptr;
    }
}

} // namespace Sections
