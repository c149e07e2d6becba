/*
 * Shows the attendance sessions as a filterable calendar list, with a floating button to add one,
 * a context menu to edit or delete one, and a detail widget for the selected one. Changes in the
 * store, rights, courses or settings lead to `refresh`, which recomputes the groups, feeds the
 * model and the list, and picks the page to show. Filters live in the settings rather than in the
 * view: the panel writes them and the change signal brings them back. Actions look sessions up in
 * an index that `refresh` drops and the next lookup rebuilds, so a pointer into it must not be
 * kept across a refresh.
 */
#include "views/attendance/AttendanceView.h"

#include <algorithm>

#include <qcoro/qcorotask.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "models/programme/BranchCatalog.h"
#include "platform/AppError.h"
#include "platform/DateTexts.h"
#include "platform/Settings.h"
#include "services/access/CurrentTeacher.h"
#include "services/access/EditAccess.h"
#include "services/attendance/AttendanceViewModel.h"
#include "services/courses/CoursesViewModel.h"
#include "services/preferences/PreferenceKeys.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "views/attendance/AttendanceFiltersPanel.h"
#include "views/attendance/AttendanceListModel.h"
#include "views/attendance/AttendanceListRow.h"
#include "views/attendance/AttendanceSessionFormView.h"
#include "views/attendance/SessionDetailView.h"
#include "views/lists/CalendarRecordList.h"
#include "views/lists/FiltersButton.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/EmptyState.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/FloatingActionButton.h"
#include "views/widgets/LoadingState.h"
#include "views/widgets/MessageBoxes.h"
#include "views/widgets/TestId.h"

namespace {

// The table name handed to the access checks, the same for creating and for changing a session.
const QString kSessionsTable = QStringLiteral("attendance_sessions");

// Gives the teacher lookup a default, so that `currentTeacher()` can call it without testing for
// an empty function; a caller that supplies its own keeps it.
AttendanceView::Dependencies filled(AttendanceView::Dependencies d)
{
    if (!d.currentTeacherId) {
        d.currentTeacherId = []() { return CurrentTeacher::id(); };
    }
    return d;
}

// The session is taken by value because the coroutine outlives the call that starts it. The view
// is a guarded pointer, as it may be destroyed while the deletion is awaited; the store is a plain
// pointer and must outlive the operation.
QCoro::Task<> deleteSession(QPointer<AttendanceView> view, AttendanceViewModel* store, AttendanceSession session)
{
    try {
        co_await store->deleteSession(session);
    } catch (const std::exception& error) {
        // The view may have gone during the wait, and the failure then has nowhere to be shown.
        if (view) {
            view->failure()->report(QStringLiteral("Séance non supprimée : ") + AppError::messageOf(error));
        }
    }
}

// Translates the study level into the plain number that the cohort pills take, for example Bac2
// into 2; an unknown level stays unset rather than becoming 0.
std::optional<int> levelNumber(const std::optional<StudyLevel>& level)
{
    if (!level) {
        return std::nullopt;
    }
    switch (*level) {
    case StudyLevel::Bac1:
        return 1;
    case StudyLevel::Bac2:
        return 2;
    case StudyLevel::Bac3:
        return 3;
    }
    return std::nullopt;
}

} // namespace

// The references are bound from `m_deps`, so it has to be declared before them in the class, and
// the five pointers read here must not be null. `options` is only dereferenced later, when the
// standard detail widget is made.
AttendanceView::AttendanceView(Dependencies dependencies, QWidget* parent)
    : SectionColumns(parent)
    , m_deps(filled(std::move(dependencies)))
    , m_store(*m_deps.store)
    , m_courses(*m_deps.courses)
    , m_access(*m_deps.access)
    , m_settings(*m_deps.settings)
    , m_years(*m_deps.years)
{
    TestId::set(this, QStringLiteral("attendance.list"));
    setWindowTitle(QStringLiteral("Présences"));
    m_model = new AttendanceListModel(this);
    m_failure = new FailureAlert(this);
    // Taken before the year signals are connected, so that a signal repeating the same year is
    // recognised as no change and leaves the course filter alone.
    m_yearOnScreen = m_years.yearOnScreenId();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::Window);
    auto* barLine = new QHBoxLayout(bar);
    barLine->setContentsMargins(12, 5, 12, 5);
    barLine->setSpacing(6);
    // The panel is not built here: the button receives a callback that makes it, which is why
    // other methods test `m_filtersPanel` before using it.
    m_filters = new FiltersButton(
        QStringLiteral("attendance.list.filters"),
        QStringLiteral("Filtres"),
        QStringLiteral("Filtres"),
        300,
        true,
        [this]() { return makeFiltersContent(); },
        bar);
    barLine->addWidget(m_filters);
    barLine->addStretch(1);
    column->addWidget(bar);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    column->addWidget(divider);

    m_stack = new QStackedWidget(this);
    m_loading = new LoadingState(QStringLiteral("Chargement des séances…"), m_stack);
    m_emptyHolder = new QWidget(m_stack);
    auto* emptyLayout = new QVBoxLayout(m_emptyHolder);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    m_listPage = new QWidget(m_stack);
    auto* listLayout = new QVBoxLayout(m_listPage);
    listLayout->setContentsMargins(0, 0, 0, 0);
    m_list = new CalendarRecordList(
        QStringLiteral("attendance.list"),
        FutureMonths::Hidden,
        [](int count) { return AttendanceRules::countLabel(count); },
        [this](const QString& id) { return makeRow(id); },
        [this](QMenu& menu, const QString& id) {
            // The session is looked up and its right checked when the menu is filled. Without the
            // right nothing is added to the menu.
            const Indexed* found = indexed(id);
            if (!found || !mayChange(found->session)) {
                return;
            }
            QAction* edit = menu.addAction(Icons::icon(QStringLiteral("pencil")), QStringLiteral("Modifier"));
            edit->setObjectName(TestId::id({ QStringLiteral("attendance.list.edit"), id }));
            // The action captures the id and not `found`, because a refresh while the menu is open
            // would invalidate the pointer.
            connect(edit, &QAction::triggered, this, [this, id]() { openEditForm(id); });
            menu.addSeparator();
            QAction* remove = menu.addAction(Icons::icon(QStringLiteral("trash")), QStringLiteral("Supprimer"));
            remove->setObjectName(TestId::id({ QStringLiteral("attendance.list.delete"), id }));
            connect(remove, &QAction::triggered, this, [this, id]() { askToDelete(id); });
        },
        m_listPage);
    m_list->setTodayProvider([this]() { return today(); });
    listLayout->addWidget(m_list);
    // This notice is a child of the list page but not part of its layout, so `refresh` and
    // `resizeEvent` have to size it by hand to cover the page.
    m_noResult = new EmptyState(QStringLiteral("magnifyingglass"),
        QStringLiteral("Aucun résultat"),
        QStringLiteral("Aucune séance pour ce cours."),
        {},
        {},
        QStringLiteral("nav.empty-state.action"),
        m_listPage);
    TestId::set(m_noResult, QStringLiteral("attendance.list.no-result"));
    // The notice lies over the list, so mouse events must pass through it for the calendar beneath
    // to stay usable.
    m_noResult->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_noResult->hide();
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_emptyHolder);
    m_stack->addWidget(m_listPage);
    column->addWidget(m_stack, 1);

    m_fab = new FloatingActionButton(QStringLiteral("attendance.list.add"),
        Colours::named(Colours::Named::Orange),
        QStringLiteral("Nouvelle séance (Ctrl+N)"),
        QStringLiteral("plus"),
        16,
        m_settings,
        this);
    connect(m_fab, &QAbstractButton::clicked, this, [this]() { openCreateForm(); });
    // The button floats over an empty strip under the list, never over its rows and
    // their month counts. Its size holds a margin of 16 on each side, which may spill
    // over the list.
    m_fabStrip = new QWidget(m_listPage);
    // Taking off one margin of 16 makes the strip shorter than the button's full size: a hint 88
    // high gives a strip of 72, and the upper 16 reach over the list.
    m_fabStrip->setFixedHeight(m_fab->sizeHint().height() - 16);
    listLayout->addWidget(m_fabStrip);

    connect(m_list, &CalendarRecordList::selectedIdChanged, this, [this](const QString& id) {
        // The list reports "nothing selected" as an empty id, while this view stores it as an
        // unset optional. The choice comes from the user, so it is announced.
        setSelectedId(id.isEmpty() ? std::nullopt : std::optional<QString>(id), true);
    });
    connect(m_list, &CalendarRecordList::editRequested, this, [this](const QString& id) {
        // A request to edit can come for a session the user may not change; it is then ignored
        // without a message.
        const Indexed* found = indexed(id);
        if (found && mayChange(found->session)) {
            openEditForm(id);
        }
    });
    connect(m_filters, &FiltersButton::resetRequested, this, [this]() {
        // Only the settings are written; the `Settings::changed` handler below does the redraw. An
        // empty string stands for "no course chosen", as `filters()` reads it.
        m_settings.setString(courseFilterKey(), QString());
        m_settings.setBool(myOnlyKey(), false);
        m_settings.setBool(toConfirmKey(), false);
    });

    connect(&m_store, &AttendanceViewModel::sessionsChanged, this, &AttendanceView::refresh);
    connect(&m_store, &AttendanceViewModel::localOnlySessionIdsChanged, this, &AttendanceView::refresh);
    // The course picker in the filters panel is built from the store's courses, so it has to be
    // rebuilt along with the list.
    connect(&m_store, &AttendanceViewModel::coursesChanged, this, [this]() {
        rebuildFilterCourses();
        refresh();
    });
    connect(&m_store, &StoreBase::loadingChanged, this, &AttendanceView::refresh);
    connect(&m_access, &EditAccess::snapshotChanged, this, &AttendanceView::refresh);
    connect(&m_access, &EditAccess::contextChanged, this, &AttendanceView::refresh);
    connect(&m_courses, &CoursesViewModel::teamsChanged, this, &AttendanceView::refresh);
    connect(&m_courses, &CoursesViewModel::teachingUnitsChanged, this, [this]() {
        rebuildFilterCourses();
        refresh();
    });
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == courseFilterKey() || key == myOnlyKey() || key == toConfirmKey()) {
            refresh();
        } else if (key == QLatin1String(PreferenceKeys::coursesPersonalOnly)) {
            // This preference narrows only the courses offered in the picker. `filters()` does not
            // read it, so the sessions shown stay the same and no refresh is needed.
            rebuildFilterCourses();
        }
    });
    // Both signals can alter the year on screen, and one switch may raise both; the slot compares
    // with the year it last saw and acts once.
    connect(&m_years, &YearService::viewingYearIdChanged, this, &AttendanceView::onYearOnScreenChanged);
    connect(&m_years, &YearService::activeYearChanged, this, &AttendanceView::onYearOnScreenChanged);
    refresh();
}

QString AttendanceView::courseFilterKey()
{
    return QStringLiteral("filter.attendance.courseId");
}

QString AttendanceView::myOnlyKey()
{
    return QStringLiteral("filter.attendance.myOnly");
}

QString AttendanceView::toConfirmKey()
{
    return QStringLiteral("filter.attendance.toConfirm");
}

std::optional<QString> AttendanceView::currentTeacher() const
{
    return m_deps.currentTeacherId();
}

QString AttendanceView::today() const
{
    return DateTexts::plainDay(m_store.today());
}

// ---------------------------------------------------------------- section columns

QStringList AttendanceView::selection() const
{
    return m_selected ? QStringList { *m_selected } : QStringList {};
}

// The view holds at most one session, so a list of two or more ids clears the selection just as an
// empty one does. Nothing is emitted, so a caller that sets the selection does not get its own
// change back.
void AttendanceView::setSelection(const QStringList& ids)
{
    setSelectedId(ids.size() == 1 ? std::optional<QString>(ids.first()) : std::nullopt, false);
}

void AttendanceView::setSelectedId(const std::optional<QString>& id, bool announce)
{
    // This test also ends a possible loop: `m_selected` is set before the list is told, so if the
    // list signals the same id back, the second call stops here.
    if (m_selected == id) {
        return;
    }
    m_selected = id;
    m_list->setSelectedId(id);
    if (announce) {
        Q_EMIT selectionChanged(selection());
    }
}

void AttendanceView::createRequested(const QString& kind)
{
    Q_UNUSED(kind);
    openCreateForm();
}

QWidget* AttendanceView::makeDetail(const QStringList& ids, QWidget* parent)
{
    // A detail exists for exactly one session; for none or several the caller gets null.
    if (ids.size() != 1) {
        return nullptr;
    }
    // A supplied factory replaces the standard detail entirely, including the actions wired below.
    if (m_deps.detail) {
        return m_deps.detail(ids.first(), parent);
    }
    // The detail belongs to the parent given by the caller and may outlive this view, so its
    // callbacks go through a guarded pointer.
    QPointer<AttendanceView> self(this);
    SessionDetailView::Actions actions;
    actions.openRollCall = m_deps.openRollCall;
    actions.navigateToStudent = [self](const QString& studentId) {
        if (self) {
            Q_EMIT self->openRequested(Record::student, studentId);
        }
    };
    actions.onDeleted = [self]() {
        if (self) {
            self->setSelection({});
        }
    };
    actions.editSession = [self](const AttendanceSession& session, QWidget* host) {
        // The right is checked at the moment of the click, since it may have changed after the
        // detail was built.
        if (self && self->mayChange(session)) {
            // The context is filled by position, so the values must keep the order in which the
            // struct declares its fields.
            AttendanceSessionFormView::Context context { &self->m_store,
                &self->m_courses,
                &self->m_access,
                &self->m_settings,
                self->m_deps.currentTeacherId,
                self->m_deps.openRollCall };
            AttendanceSessionFormView::open(context, session, host);
        }
    };
    return new SessionDetailView(
        ids.first(), m_store, std::move(actions), m_settings, m_access, *m_deps.options, parent);
}

// ---------------------------------------------------------------- rights and filters

bool AttendanceView::canCreateSession() const
{
    // The access check receives the ids of all the store's courses, as no course has been chosen
    // yet; the right on the chosen one is a separate question for the form.
    QList<QString> ids;
    for (const Course& course : m_store.courses()) {
        ids.append(course.id);
    }
    return m_access.canCreateActivity(kSessionsTable, ids);
}

// Whether the session is still local-only is passed along with its course, because the access rule
// takes both into account. The menu, the edit form and the deletion all ask through here.
bool AttendanceView::mayChange(const AttendanceSession& session) const
{
    return m_access.canEditActivity(
        kSessionsTable, session.courseId, m_store.localOnlySessionIds().contains(session.id));
}

AttendanceRules::SessionListFilters AttendanceView::filters() const
{
    AttendanceRules::SessionListFilters f;
    const QString course = m_settings.stringValue(courseFilterKey(), QString());
    // An empty stored id leaves `courseId` unset, so the filter means "every course" and not "the
    // course whose id is empty".
    if (!course.isEmpty()) {
        f.courseId = course;
    }
    f.myCoursesOnly = m_settings.boolValue(myOnlyKey(), false);
    // The teacher's own course ids are only fetched when the toggle is on; otherwise the set stays
    // empty and `myCoursesOnly` tells that it is not in use.
    if (f.myCoursesOnly) {
        f.personalCourseIds = m_courses.personalTeacherCourseIds();
    }
    f.toConfirmOnly = m_settings.boolValue(toConfirmKey(), false);
    return f;
}

// Computed afresh from the store and the settings at each call, so it does not depend on when the
// last refresh ran.
QList<CourseSessions> AttendanceView::filteredGroups() const
{
    return AttendanceRules::filterGroups(m_store.sessionsByCourse(), filters(), today());
}

void AttendanceView::onYearOnScreenChanged()
{
    const std::optional<QString> year = m_years.yearOnScreenId();
    if (year == m_yearOnScreen) {
        return;
    }
    m_yearOnScreen = year;
    // Only the course choice is dropped on a change of year; the two toggles stay as they were.
    // Writing the setting is what leads to the redraw, through the settings handler.
    m_settings.setString(courseFilterKey(), QString());
}

// ---------------------------------------------------------------- content

void AttendanceView::refresh()
{
    // The groups, filters and day are read once and used for the whole pass, so the rows, the
    // records and the filter marker agree with each other.
    const QList<CourseSessions> all = m_store.sessionsByCourse();
    const AttendanceRules::SessionListFilters f = filters();
    const QString day = today();
    const QList<CourseSessions> shown = AttendanceRules::filterGroups(all, f, day);
    // The index of every session is made when an action first asks for it.
    m_groups = all;
    // From here on, pointers returned earlier by `indexed()` are dead. `m_groups` holds the
    // unfiltered groups, so an action can still find a session that the filters hide.
    m_index.reset();
    // The model has to be filled before the list gets its records, because the list asks `makeRow`
    // for its rows and that reads the model.
    m_model->setGroups(shown, m_store.localOnlySessionIds(), day);
    const QList<CalendarRecord> allRecords = AttendanceListModel::calendarRecords(all);
    const bool filtered = f.courseId || f.myCoursesOnly || f.toConfirmOnly;
    // The list gets both the records to show and the full set; without a filter the two are the
    // same and the conversion is not done twice.
    m_list->setRecords(filtered ? AttendanceListModel::calendarRecords(shown) : allRecords, allRecords);

    const bool canCreate = canCreateSession();
    const bool loading = m_store.isLoading();
    // The loading page is only for a store that is still empty. A reload with 12 sessions already
    // present keeps the list on screen instead of flashing the loading page.
    if (loading && m_store.sessions().isEmpty()) {
        m_stack->setCurrentWidget(m_loading);
    } else if (m_store.sessions().isEmpty()) {
        rebuildEmptyState(canCreate);
        m_stack->setCurrentWidget(m_emptyHolder);
    } else {
        m_stack->setCurrentWidget(m_listPage);
    }
    // A group can be present with no sessions in it, so testing whether `shown` is empty would not
    // be enough. With no groups at all the test is true as well.
    const bool noResult = std::none_of(
        shown.begin(), shown.end(), [](const CourseSessions& group) { return !group.sessions.isEmpty(); });
    m_noResult->setVisible(m_stack->currentWidget() == m_listPage && noResult);
    if (m_noResult->isVisible()) {
        m_noResult->setGeometry(m_listPage->rect());
        m_noResult->raise();
    }
    // The button hides during loading but its strip stays, which keeps the list's height steady
    // across a reload. Visibility is set before `placeFab`, which reads whether the strip is
    // visible.
    m_fab->setVisible(!loading && canCreate);
    m_fabStrip->setVisible(canCreate);
    placeFab();
    m_filters->setHasActiveFilters(f.courseId || f.myCoursesOnly || f.toConfirmOnly);
    if (m_filtersPanel) {
        const std::optional<QString> teacher = currentTeacher();
        // An empty teacher id counts as no teacher, the same reading as in `rebuildFilterCourses`.
        m_filtersPanel->showFilters(f, teacher && !teacher->isEmpty());
    }
}

void AttendanceView::rebuildEmptyState(bool canCreate)
{
    // The page depends only on the right to create, so it is kept until that changes; repeated
    // refreshes do not recreate it.
    if (m_empty && m_emptyBuiltFor == canCreate) {
        return;
    }
    // Deleting the old page also takes it out of the holder's layout, so the new one does not end
    // up below it. On the first call the pointer is null and the delete does nothing.
    delete m_empty.data();
    m_empty = new EmptyState(QStringLiteral("checkmark.square.fill"),
        QStringLiteral("Aucune séance"),
        canCreate ? QStringLiteral("Ajoutez votre première séance de cours pour commencer.")
                  : QStringLiteral("Aucune séance pour l'année affichée."),
        canCreate ? QStringLiteral("Nouvelle séance") : QString(),
        canCreate ? std::function<void()>([this]() { openCreateForm(); }) : std::function<void()>(),
        QStringLiteral("nav.empty-state.action"),
        m_emptyHolder);
    TestId::set(m_empty.data(), QStringLiteral("attendance.list.empty"));
    m_emptyHolder->layout()->addWidget(m_empty);
    m_emptyBuiltFor = canCreate;
}

QWidget* AttendanceView::makeRow(const QString& sessionId)
{
    // The model holds only the filtered sessions, so an id that the filters have just removed
    // gives no row.
    const std::optional<AttendanceListModel::Row> row = m_model->rowOf(sessionId);
    if (!row) {
        return nullptr;
    }
    CohortPills::Cohort cohort;
    // If the teaching unit is unknown, or has no level, the level stays unset and the row is still
    // built with its options.
    if (const std::optional<TeachingUnit> unit = m_courses.teachingUnit(row->course.teachingUnitId)) {
        cohort.level = levelNumber(unit->studyLevel);
    }
    for (const CourseBranch& branch : m_courses.courseBranchesByCourseId().value(row->course.id)) {
        cohort.optionNumbers.append(branch.branchId);
    }
    // The options' own codes and colours, as every course badge shows them.
    const CohortPills::OptionLookup lookup = [](int number) -> std::optional<CohortPills::OptionInfo> {
        // The catalogue is asked at each lookup, so the lambda holds no reference to a catalogue
        // that might be replaced.
        const BranchInfo info = BranchCatalog::current().info(number);
        return CohortPills::OptionInfo { info.code, info.label, info.color };
    };
    return new AttendanceListRow(*row, cohort, lookup);
}

QWidget* AttendanceView::makeFiltersContent()
{
    // Created without a parent, so whoever receives the returned widget has to take ownership of
    // it.
    m_filtersPanel = new AttendanceFiltersPanel;
    connect(m_filtersPanel, &AttendanceFiltersPanel::courseChosen, this, [this](const QString& courseId) {
        // The panel's signals only write settings. The list and the panel itself are then updated
        // by the settings handler, so there is one path for a filter change wherever it comes
        // from.
        m_settings.setString(courseFilterKey(), courseId);
    });
    connect(m_filtersPanel, &AttendanceFiltersPanel::myCoursesOnlyToggled, this, [this](bool on) {
        m_settings.setBool(myOnlyKey(), on);
    });
    connect(m_filtersPanel, &AttendanceFiltersPanel::toConfirmOnlyToggled, this, [this](bool on) {
        m_settings.setBool(toConfirmKey(), on);
    });
    // Both calls pass over the panel while there is none, so a new one has to be filled here:
    // first its courses, then the current filter values.
    rebuildFilterCourses();
    refresh();
    return m_filtersPanel;
}

void AttendanceView::rebuildFilterCourses()
{
    if (!m_filtersPanel) {
        return;
    }
    const std::optional<QString> teacher = currentTeacher();
    // The preference only takes effect with a known teacher; without one, narrowing to personal
    // courses has no one to refer to, so the full choice is offered.
    const bool personalOnly = m_settings.boolValue(QString::fromLatin1(PreferenceKeys::coursesPersonalOnly), false)
        && teacher && !teacher->isEmpty();
    m_filtersPanel->setCourseGroups(
        m_courses.pickerGroups(m_store.courses(), personalOnly), m_settings.stringValue(courseFilterKey(), QString()));
}

void AttendanceView::resizeEvent(QResizeEvent* event)
{
    SectionColumns::resizeEvent(event);
    // The button and the notice are outside any layout, so neither follows a resize unless it is
    // placed again here.
    placeFab();
    if (m_noResult->isVisible()) {
        m_noResult->setGeometry(m_listPage->rect());
    }
}

void AttendanceView::placeFab()
{
    const QSize size = m_fab->sizeHint();
    // The lowest allowed position, flush with the bottom edge. In a view 600 high with a button 88
    // high, this gives 512.
    int top = height() - size.height();
    if (m_fabStrip->isVisible()) {
        const QRect strip(m_fabStrip->mapTo(this, QPoint(0, 0)), m_fabStrip->size());
        // Centres the button on the strip without letting it pass the bottom edge. With a strip of
        // 72 at 528 to 599, the centre is 563 and 563 - 44 gives 519, so the limit of 512 is used.
        top = std::min(strip.center().y() - size.height() / 2, top);
    }
    m_fab->setGeometry(width() - size.width(), top, size.width(), size.height());
    m_fab->raise();
}

// ---------------------------------------------------------------- actions

const AttendanceView::Indexed* AttendanceView::indexed(const QString& sessionId)
{
    // Built on the first lookup after a refresh, so refreshes without an action cost nothing here.
    // Should an id occur twice, the later entry replaces the earlier one.
    if (!m_index) {
        QHash<QString, Indexed> index;
        for (const CourseSessions& group : std::as_const(m_groups)) {
            for (const AttendanceSession& session : group.sessions) {
                index.insert(session.id, Indexed { session, group.course });
            }
        }
        m_index = std::move(index);
    }
    const auto found = m_index->constFind(sessionId);
    // The pointer leads into the hash and lasts only until the next refresh; copy the session
    // before doing anything that may cause one.
    return found == m_index->constEnd() ? nullptr : &*found;
}

AttendanceSessionFormView* AttendanceView::openCreateForm()
{
    // Checked here too because the call also comes from `createRequested`, which does not depend
    // on the button being visible.
    if (!canCreateSession()) {
        return nullptr;
    }
    AttendanceSessionFormView::Context context {
        &m_store, &m_courses, &m_access, &m_settings, m_deps.currentTeacherId, m_deps.openRollCall
    };
    QPointer<AttendanceView> self(this);
    return AttendanceSessionFormView::open(context, std::nullopt, this, [self](const AttendanceSession& created) {
        if (self) {
            // The new session becomes the selection and is announced, so that its detail can open
            // as after a click.
            self->setSelectedId(created.id, true);
        }
    });
}

AttendanceSessionFormView* AttendanceView::openEditForm(const QString& sessionId)
{
    const Indexed* found = indexed(sessionId);
    if (!found || !mayChange(found->session)) {
        return nullptr;
    }
    AttendanceSessionFormView::Context context {
        &m_store, &m_courses, &m_access, &m_settings, m_deps.currentTeacherId, m_deps.openRollCall
    };
    // Copied out of the index because opening the form may set off a refresh, which would
    // invalidate `found`.
    const AttendanceSession session = found->session;
    return AttendanceSessionFormView::open(context, session, this);
}

void AttendanceView::askToDelete(const QString& sessionId)
{
    // Only the session's existence is tested before asking; the right to change it is tested in
    // `deleteConfirmed`, once the answer is in.
    if (!indexed(sessionId)) {
        return;
    }
    MessageBoxes::Request request;
    request.title = QStringLiteral("Supprimer cette séance ?");
    request.message = QStringLiteral("Tous les enregistrements de présence de cette séance seront supprimés.");
    request.buttons = { { QStringLiteral("Supprimer"), QMessageBox::DestructiveRole },
        { QStringLiteral("Annuler"), QMessageBox::RejectRole } };
    request.icon = QMessageBox::Warning;
    QMessageBox* box = MessageBoxes::open(this, request, [this, sessionId](QMessageBox::ButtonRole role) {
        if (role == QMessageBox::DestructiveRole) {
            deleteConfirmed(sessionId);
        }
    });
    if (box) {
        for (QAbstractButton* button : box->buttons()) {
            // The names follow the button's role, so they hold whatever the label or the order in
            // which the platform lays out the buttons.
            const bool destructive = box->buttonRole(button) == QMessageBox::DestructiveRole;
            button->setObjectName(destructive ? QStringLiteral("attendance.delete-confirm.delete")
                                              : QStringLiteral("attendance.delete-confirm.cancel"));
        }
    }
}

void AttendanceView::deleteConfirmed(const QString& sessionId)
{
    // Looked up again by id because the session or the right to it may have changed while the
    // question was open.
    const Indexed* found = indexed(sessionId);
    if (!found || !mayChange(found->session)) {
        return;
    }
    // The copy must come before the selection is cleared: that emits a signal, and a refresh set
    // off by it would leave `found` dangling.
    const AttendanceSession session = found->session;
    if (m_selected == session.id) {
        // Cleared before the deletion starts, so the detail does not stay open on a session that
        // is going away. A failed deletion does not bring the selection back.
        setSelectedId(std::nullopt, true);
    }
    // The task is not awaited: a QCoro coroutine starts at once and runs on after its task object
    // is dropped, so failures have to be handled inside it.
    deleteSession(this, &m_store, session);
}
