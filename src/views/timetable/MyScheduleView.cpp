/*
 * Builds the schedule screen once, then keeps it in step with its view models. User choices and
 * most model signals end in sync(), which compares four text keys with the last ones seen, starts
 * the loads whose key changed and calls render(); signals about loaded slots go straight to
 * render(). A load raises m_running before it starts and finishLoad() lowers it, so settled() is
 * emitted when the count is back at 0. build() has to come before the first sync(), since
 * rendering uses the widgets.
 */
#include "views/timetable/MyScheduleView.h"

#include <algorithm>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "platform/DateTexts.h"
#include "platform/Settings.h"
#include "services/access/EditAccess.h"
#include "services/courses/CoursesViewModel.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "services/teachers/TeachersViewModel.h"
#include "services/timetable/ScheduleViewModel.h"
#include "views/style/Colours.h"
#include "views/timetable/ScheduleScreenParts.h"
#include "views/timetable/ScheduleScreenRules.h"
#include "views/timetable/ScheduleSlotDeletion.h"
#include "views/timetable/ScheduleTexts.h"
#include "views/timetable/WeekGridView.h"
#include "views/widgets/EmptyState.h"
#include "views/widgets/FloatingActionButton.h"
#include "views/widgets/LoadingState.h"
#include "views/widgets/SegmentedPicker.h"
#include "views/widgets/ShareProviderRegistration.h"
#include "views/widgets/TestId.h"

// What both modes share: the state, the loads, the title row, the period segments and
// the pages; the week of the teachers and the groups' timetables have files of their own.

MyScheduleView::MyScheduleView(
    const TimetableContext& context, std::function<void(const QString& courseId)> onOpenCourse, QWidget* parent)
    : SectionColumns(parent)
    , m_context(context)
    , m_onOpenCourse(std::move(onOpenCourse))
{
    if (!m_onOpenCourse) {
        m_onOpenCourse = [this](const QString& courseId) { Q_EMIT openRequested(RecordKind::course, courseId); };
    }
    TestId::set(this, QStringLiteral("schedule.my-schedule"));
    m_deletion = new ScheduleSlotDeletion(m_context, this);
    // While shown, the screen's timetables are what the share panel offers.
    m_share = new ShareProviderRegistration(this, QStringLiteral("horaires"));
    build();
    // The first three signals announce data already held by the view model, so drawing is enough.
    // The revision is part of the grid and groups keys, so its change has to pass through sync()
    // to start a fresh load.
    if (m_context.schedule) {
        connect(m_context.schedule, &ScheduleViewModel::gridSlotsChanged, this, &MyScheduleView::render);
        connect(m_context.schedule, &ScheduleViewModel::gridPeriodIdChanged, this, &MyScheduleView::render);
        connect(m_context.schedule, &ScheduleViewModel::periodSlotsChanged, this, &MyScheduleView::render);
        connect(m_context.schedule, &ScheduleViewModel::revisionChanged, this, &MyScheduleView::sync);
    }
    if (m_context.courses) {
        connect(m_context.courses, &CoursesViewModel::periodsChanged, this, &MyScheduleView::sync);
        connect(m_context.courses, &CoursesViewModel::coursesChanged, this, &MyScheduleView::sync);
        connect(m_context.courses, &CoursesViewModel::teamsChanged, this, &MyScheduleView::sync);
    }
    if (m_context.teachers) {
        connect(m_context.teachers, &TeachersViewModel::teachersChanged, this, &MyScheduleView::sync);
    }
    if (m_context.years) {
        connect(m_context.years, &YearService::viewingYearIdChanged, this, &MyScheduleView::sync);
        connect(m_context.years, &YearService::activeYearChanged, this, &MyScheduleView::sync);
        connect(m_context.years, &YearService::groupCountsChanged, this, &MyScheduleView::sync);
    }
    if (m_context.options) {
        connect(m_context.options, &ActiveOptions::branchesChanged, this, &MyScheduleView::sync);
    }
    if (m_context.settings) {
        connect(m_context.settings, &Settings::changed, this, &MyScheduleView::sync);
    }
    if (m_context.access) {
        connect(m_context.access, &EditAccess::contextChanged, this, &MyScheduleView::sync);
        connect(m_context.access, &EditAccess::snapshotChanged, this, &MyScheduleView::sync);
    }
    sync();
}

// --- derived values

QString MyScheduleView::personalTeacherId() const
{
    // A missing callback and a callback without a teacher both give an empty string, which
    // render() takes as the cue for the page asking who the user is.
    return m_context.personalTeacherId ? m_context.personalTeacherId().value_or(QString()) : QString();
}

QList<AcademicPeriod> MyScheduleView::periods() const
{
    return m_context.courses ? ScheduleScreenRules::sortedPeriods(m_context.courses->periods())
                             : QList<AcademicPeriod> {};
}

QSet<int> MyScheduleView::shownOptions() const
{
    return m_context.options ? m_context.options->filter().active() : QSet<int> {};
}

int MyScheduleView::shownCount() const
{
    if (m_mode == Mode::Teachers) {
        return m_context.schedule ? int(m_context.schedule->gridSlots().size()) : 0;
    }
    return int(currentGroupSlots().size());
}

QString MyScheduleView::title() const
{
    return m_mode == Mode::Teachers ? QStringLiteral("Mon horaire") : QStringLiteral("Horaires des groupes");
}

QString MyScheduleView::yearKey() const
{
    return m_context.yearId().value_or(QString());
}

QString MyScheduleView::optionsKey() const
{
    // A QSet has no fixed order, so the numbers are sorted: options 3 and 1 give "1,3" whichever
    // way they come out, and an unchanged set gives an unchanged key.
    QList<int> numbers = shownOptions().values();
    std::sort(numbers.begin(), numbers.end());
    QStringList texts;
    for (int number : numbers) {
        texts.append(QString::number(number));
    }
    return texts.join(QLatin1Char(','));
}

// --- state changes

void MyScheduleView::setMode(Mode mode)
{
    if (m_mode != mode) {
        m_mode = mode;
        sync();
    }
}

void MyScheduleView::setPeriodId(const QString& periodId)
{
    if (m_periodId != periodId) {
        m_periodId = periodId;
        sync();
    }
}

// --- loading jobs, each restarted when its key changes

void MyScheduleView::sync()
{
    // The four blocks below compare a fresh key with the stored one and store it even when no load
    // can start. m_keysStarted forces the first pass through: the stored keys begin empty, and an
    // empty new key would otherwise pass for unchanged.
    const QString yearKey = this->yearKey();
    if (!m_keysStarted || yearKey != m_yearKey) {
        m_yearKey = yearKey;
        if (m_context.courses) {
            // Counted before the call, because a QCoro task runs at once up to its first real
            // suspension and could reach finishLoad() before returning.
            ++m_running;
            m_periodsLoaded = false;
            m_yearPending = m_keysStarted;
            // The ticket marks the newest load. If the year changes twice, the loads carry 2 and
            // 3, and the one with 2 finds m_periodTicket at 3 and leaves the period alone.
            loadPeriods(this, m_context.courses, ++m_periodTicket);
        }
    }
    const QString optionsKey = this->optionsKey();
    if (!m_keysStarted || optionsKey != m_optionsKey) {
        m_optionsKey = optionsKey;
        if (m_context.teachers) {
            ++m_running;
            loadTeachers(this, m_context.teachers);
        }
    }
    const QString personal = personalTeacherId();
    const QStringList shown = ScheduleScreenRules::shownTeacherIds(personal, compared());
    const int revision = m_context.schedule ? m_context.schedule->revision() : 0;
    // With teachers t1 and t2, period p1, revision 4 and options 1 and 3 the key is
    // "t1,t2|p1|4|1,3". Revision 5 makes a different key and so reloads the same week.
    const QString gridKey = shown.join(QLatin1Char(',')) + QLatin1Char('|') + m_periodId.value_or(QString())
        + QLatin1Char('|') + QString::number(revision) + QLatin1Char('|') + optionsKey;
    if (!m_keysStarted || gridKey != m_gridKey) {
        m_gridKey = gridKey;
        // Without a period the key is stored and nothing loads; once loadPeriods() sets one, the
        // key differs and the load starts.
        if (m_context.schedule && !personal.isEmpty() && m_periodId) {
            ++m_running;
            loadGrid(this, m_context.schedule, shown, personal, *m_periodId, shownOptions());
        }
    }
    // The mode is part of the key, so a return to the groups reads them again: "0|p1|4" becomes
    // "1|p1|4". The options are left out because loadGroups() does not take them.
    const QString groupsKey = QString::number(int(m_mode)) + QLatin1Char('|') + m_periodId.value_or(QString())
        + QLatin1Char('|') + QString::number(revision);
    if (!m_keysStarted || groupsKey != m_groupsKey) {
        m_groupsKey = groupsKey;
        if (m_context.schedule && m_mode == Mode::Groups && m_periodId) {
            ++m_running;
            loadGroups(this, m_context.schedule, *m_periodId);
        }
    }
    m_keysStarted = true;
    render();
}

void MyScheduleView::finishLoad()
{
    // The last load to end lifts the loading page of a changed year, so periods and week appear
    // together, and settled() follows once the screen is drawn.
    if (--m_running == 0) {
        if (m_yearPending) {
            m_yearPending = false;
            render();
        }
        Q_EMIT settled();
    }
}

QCoro::Task<> MyScheduleView::loadPeriods(QPointer<MyScheduleView> view, CoursesViewModel* courses, quint64 ticket)
{
    co_await courses->loadPeriods();
    if (!view) {
        co_return;
    }
    // An outdated load skips this part but still goes on to finishLoad(), or m_running would not
    // return to 0.
    if (ticket == view->m_periodTicket) {
        // The period that holds today, chosen again at every change of year.
        view->m_periodId = ScheduleScreenRules::defaultPeriodId(view->periods(), DateTexts::today());
        view->m_periodsLoaded = true;
    }
    view->sync(); // the week of the period chosen starts loading before this load counts as ended
    // With this load alone running and the week's load still waiting, the count goes from 1 to 2
    // in sync() and back to 1 here, so m_yearPending stays set and settled() is held back.
    view->finishLoad();
}

QCoro::Task<> MyScheduleView::loadTeachers(QPointer<MyScheduleView> view, TeachersViewModel* teachers)
{
    co_await teachers->loadTeachers();
    if (view) {
        view->finishLoad();
        view->sync();
    }
}

// --- widgets

void MyScheduleView::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(20, 12, 20, 4);
    m_modePicker = new SegmentedPicker(
        QStringLiteral("schedule.toolbar.mode"), { QStringLiteral("Enseignants"), QStringLiteral("Groupes") }, this);
    m_modePicker->setToolTip(QStringLiteral("Mon horaire et mes collègues, ou l'horaire de chaque groupe"));
    m_modePicker->setAccessibleName(QStringLiteral("Affichage"));
    m_modePicker->setSelection(0);
    m_modePicker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Connected after the first setSelection(), so building the screen does not call setMode().
    connect(m_modePicker, &SegmentedPicker::selectionChanged, this, [this](int index) {
        setMode(index == 1 ? Mode::Groups : Mode::Teachers);
    });
    m_title = TestId::set(new QLabel(this), QStringLiteral("schedule.title"));
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setWeight(QFont::Bold);
    m_title->setFont(titleFont);
    top->addWidget(m_modePicker);
    top->addSpacing(16);
    top->addWidget(m_title);
    top->addStretch(1);
    column->addLayout(top);

    auto* pagesHolder = new QWidget(this);
    // render() addresses these pages by index, so the order of the addWidget() calls matters: 0
    // asks who the user is, 1 says there is no period, 2 is m_content and 3 is the loading state.
    m_pages = new QStackedLayout(pagesHolder);
    column->addWidget(pagesHolder, 1);
    m_pages->addWidget(new EmptyState(QStringLiteral("person.crop.circle.badge.questionmark"),
        QStringLiteral("Qui êtes-vous ?"),
        QStringLiteral("Choisissez qui vous êtes dans Préférences › Mon institution pour voir votre horaire."),
        {},
        {},
        QStringLiteral("nav.empty-state.action"),
        pagesHolder));
    m_pages->addWidget(new EmptyState(QStringLiteral("calendar.badge.exclamationmark"),
        QStringLiteral("Aucune période définie pour cette année"),
        QStringLiteral("Ajoutez Q1 / Q2 dans Cours › Périodes…"),
        {},
        {},
        QStringLiteral("nav.empty-state.action"),
        pagesHolder));

    m_content = new QWidget(pagesHolder);
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(20, 12, 20, 20);
    content->setSpacing(12);
    m_header = new QHBoxLayout;
    m_header->setSpacing(10);
    m_count = TestId::set(new QLabel(m_content), QStringLiteral("schedule.my-schedule.count"));
    m_count->setStyleSheet(ScheduleScreenParts::secondaryStyle());
    content->addLayout(m_header);

    auto* modeHolder = new QWidget(m_content);
    m_modePages = new QStackedLayout(modeHolder);
    content->addWidget(modeHolder, 1);

    // render() expects the teachers at index 0 of m_modePages and the groups at 1, so these two
    // calls keep this order.
    buildTeachersPage(modeHolder);
    buildGroupsPage(modeHolder);
    m_pages->addWidget(m_content);
    // Until the year's periods are read, neither the week nor the "no period" message.
    m_pages->addWidget(new LoadingState(QStringLiteral("Chargement…"), pagesHolder));
    m_content->installEventFilter(this);
    m_teacherGrid->installEventFilter(this);
    // The create key reaches the window's focus widget wherever it is.
    qApp->installEventFilter(this);

    // The button needs the settings, so without them m_add stays null, and the code that moves,
    // shows or hides it tests for that.
    if (m_context.settings) {
        m_add = new FloatingActionButton(QStringLiteral("schedule.my-schedule.add"),
            Colours::named(Colours::Named::Cyan),
            QStringLiteral("Ajouter un créneau"),
            QStringLiteral("plus"),
            16,
            *m_context.settings,
            m_content);
        connect(m_add, &QAbstractButton::clicked, this, &MyScheduleView::requestAdd);
    }
}

void MyScheduleView::renderHeader()
{
    // The period segments change only with the list of periods.
    const auto periods = this->periods();
    QStringList ids;
    QStringList labels;
    for (const AcademicPeriod& period : periods) {
        ids.append(period.id);
        labels.append(ScheduleScreenRules::periodSegment(period));
    }
    // A click on a segment comes back here through setPeriodId(), sync() and render(). As long as
    // the ids are the same the picker is kept, so it is not deleted while still emitting its
    // signal.
    if (!m_periodPicker || ids != m_periodIds) {
        delete m_periodPicker;
        m_periodIds = ids;
        m_periodPicker = new SegmentedPicker(QStringLiteral("schedule.my-schedule.period"), labels, m_content);
        m_periodPicker->setToolTip(QStringLiteral("Période affichée"));
        m_periodPicker->setAccessibleName(QStringLiteral("Période"));
        m_periodPicker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(m_periodPicker, &SegmentedPicker::selectionChanged, this, [this](int index) {
            if (index >= 0 && index < m_periodIds.size()) {
                setPeriodId(m_periodIds.at(index));
            }
        });
    }
    // With ids q1 and q2 and q2 chosen, segment 1 is selected; an id missing from the list, or no
    // choice yet, leaves no segment selected.
    const auto at = m_periodId ? m_periodIds.indexOf(*m_periodId) : -1;
    m_periodPicker->setSelection(at < 0 ? std::nullopt : std::optional<int>(int(at)));

    while (m_header->count() > 0) {
        m_header->takeAt(0);
    }
    m_header->addWidget(m_periodPicker);
    // Each mode's own part: the group picker, or the compare menu and chips.
    m_groupPicker->setVisible(false);
    m_compareMenu->setVisible(false);
    while (QLayoutItem* item = m_chips->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_mode == Mode::Groups) {
        renderGroupPicker();
    } else {
        renderCompare();
    }
    m_header->addStretch(1);
    m_header->addWidget(m_count);
    m_count->setText(ScheduleTexts::slotCount(shownCount()));
}

bool MyScheduleView::holdsThisYear() const
{
    // Another year's week never shows, not even for a moment after a change of year: the
    // periods held are the year's, and the week was read for one of them.
    const QString year = yearKey();
    const auto list = periods();
    for (const AcademicPeriod& period : list) {
        if (period.yearId != year) {
            return false;
        }
    }
    // An empty list has nothing to contradict the year: the answer is true, and render() goes on
    // to choose between the "no period" message and the loading page.
    if (!m_context.schedule || list.isEmpty() || !m_periodId) {
        return true;
    }
    const std::optional<QString>& read
        = m_mode == Mode::Teachers ? m_context.schedule->gridPeriodId() : m_context.schedule->periodSlotsPeriodId();
    // Any period of the year will do, not just the chosen one: after a switch from q1 to q2 the
    // week of q1 stays up until q2 is read, instead of a flash of the loading page. Nothing read
    // yet counts as false.
    return read && std::any_of(list.cbegin(), list.cend(), [&read](const AcademicPeriod& p) { return p.id == *read; });
}

void MyScheduleView::render()
{
    // If an update below emits a signal that leads back here, the nested call is dropped, as the
    // outer one is already drawing.
    if (m_rendering) {
        return;
    }
    m_rendering = true;
    m_title->setText(title());
    setWindowTitle(title());
    m_modePicker->setSelection(m_mode == Mode::Groups ? 1 : 0);
    if (personalTeacherId().isEmpty()) {
        m_pages->setCurrentIndex(0);
    } else if (m_yearPending || !holdsThisYear()) {
        m_pages->setCurrentIndex(3);
    } else if (periods().isEmpty()) {
        // An empty list means "no period" once the periods are read, or when there is no courses
        // view model to read them; before that it just means not loaded.
        m_pages->setCurrentIndex(m_periodsLoaded || !m_context.courses ? 1 : 3);
    } else {
        m_pages->setCurrentIndex(2);
        m_modePages->setCurrentIndex(m_mode == Mode::Groups ? 1 : 0);
        renderHeader();
        if (m_mode == Mode::Teachers) {
            renderTeachers();
        } else {
            // renderTeachers() sets the button's visibility and does not run in this mode, so the
            // button is hidden here.
            if (m_add) {
                m_add->hide();
            }
            renderGroups();
        }
    }
    // Set on each full pass, whichever page is shown, so the share panel's offer follows the
    // current state.
    m_share->setProvider(shareProvider());
    m_rendering = false;
}
