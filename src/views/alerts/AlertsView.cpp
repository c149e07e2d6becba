/*
 * Keeps the alerts screen in step with its services: a bar with the filters sits above a scrolled
 * page of two columns, the cross alerts and then the other signals. Changes of year, options or
 * centre revision go to followKeys(), which compares two text keys with the last ones and starts
 * the loads that are due. The store's change signals then rebuild the column concerned from
 * AlertsSections. Settings take their own path through followSettings(). No load starts before the
 * view is first shown.
 */
#include "views/alerts/AlertsView.h"

#include <algorithm>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "models/alerts/AlertSettings.h"
#include "platform/AppError.h"
#include "platform/Settings.h"
#include "services/access/EditAccess.h"
#include "services/alerts/AlertCenter.h"
#include "services/alerts/AlertsScreenStore.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "views/alerts/AlertsFiltersPanel.h"
#include "views/alerts/AlertsLabels.h"
#include "views/alerts/AlertsSections.h"
#include "views/alerts/CrossAlertList.h"
#include "views/alerts/ResolveAlertSheet.h"
#include "views/alerts/SlicedColumn.h"
#include "views/lists/FiltersButton.h"
#include "views/style/Colours.h"
#include "views/widgets/EmptyState.h"
#include "views/widgets/TestId.h"

namespace {

constexpr int kPopoverWidth = 330;

// The other-signal settings whose change reloads the signals.
bool alertsReloadSignals(const QString& key)
{
    // A threshold that isn't named here still refreshes the bar when it changes, but starts no
    // read.
    return key == QLatin1String(AlertSettings::gradeThreshold) || key == QLatin1String(AlertSettings::absenceThreshold)
        || key == QLatin1String(AlertSettings::concerningNotesThreshold);
}

// The thresholds come from their shared table, so one added there is recognised here too. The
// group filter isn't in that loop and is tested by itself.
bool isAlertsSetting(const QString& key)
{
    for (const AlertSettings::Threshold& t : AlertSettings::thresholds()) {
        if (t.key == key) {
            return true;
        }
    }
    return key == QLatin1String(AlertSettings::groupFilter);
}

// A text that doesn't parse counts as no filter. Working from the parsed group means that two
// texts for the same group compare as equal.
std::optional<QString> alertsFilterGroup(const Settings& settings)
{
    const std::optional<ClassGroup> group = ClassGroup::parse(AlertSettings::groupFilterText(settings));
    return group ? std::optional<QString>(group->rawValue()) : std::nullopt;
}

} // namespace

// Builds the widgets first, then connects the services, and fills the bar and both columns last,
// as those calls need the widgets. The columns show what the store has at that moment.
AlertsView::AlertsView(Dependencies dependencies,
    std::function<void(const QString&)> navigateToStudent,
    std::function<void(const QString&)> navigateToEvaluation,
    QWidget* parent)
    : SectionColumns(parent)
    , m_deps(std::move(dependencies))
    , m_toStudent(std::move(navigateToStudent))
    , m_toEvaluation(std::move(navigateToEvaluation))
{
    TestId::set(this, QStringLiteral("alerts.list"));
    m_stack = new QStackedLayout(this);
    m_empty = new EmptyState(QStringLiteral("calendar.badge.exclamationmark"),
        QStringLiteral("Aucune année active"),
        EmptyState::noYearText(),
        {},
        {},
        QStringLiteral("nav.empty-state.action"),
        this);
    m_stack->addWidget(m_empty);

    m_page = new QWidget(this);
    auto* column = new QVBoxLayout(m_page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(m_page);
    bar->setAutoFillBackground(true);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 5, 12, 5);
    barRow->setSpacing(8);
    // The button gets a factory and not a panel, so m_panel is null until buildFilters() has run,
    // and the code that uses it tests it first.
    m_filters = new FiltersButton(
        QStringLiteral("alerts.list.filters"),
        QStringLiteral("Filtres & Seuils"),
        QStringLiteral("Filtres et seuils"),
        kPopoverWidth,
        false,
        [this]() { return buildFilters(); },
        bar);
    connect(m_filters, &FiltersButton::resetRequested, this, &AlertsView::resetFilters);
    barRow->addWidget(m_filters);
    m_groupPill = TestId::set(new QLabel(bar), QStringLiteral("alerts.list.group"));
    m_groupPill->setTextFormat(Qt::PlainText);
    barRow->addWidget(m_groupPill);
    barRow->addStretch(1);
    m_busy = AlertsLabels::busy(QStringLiteral("alerts.list.loading"), bar);
    m_busy->hide();
    barRow->addWidget(m_busy);
    column->addWidget(bar);
    auto* line = new QFrame(m_page);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    column->addWidget(line);
    m_scroll = TestId::set(new QScrollArea(m_page), QStringLiteral("alerts.list.scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The page is no Tab stop of its own (it would show no focus): Tab goes from the
    // bar to the rows' buttons, and the page follows the focused one.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    auto* content = TestId::set(new QWidget, QStringLiteral("alerts.list.content"));
    m_list = new QVBoxLayout(content);
    m_list->setContentsMargins(16, 12, 16, 16);
    m_list->setSpacing(14);
    // The stretch stays behind both columns, which are inserted before it, and keeps a short list
    // at the top of the page.
    m_list->addStretch(1);
    m_scroll->setWidget(content);
    column->addWidget(m_scroll, 1);
    m_stack->addWidget(m_page);
    setFocusProxy(m_filters);

    connect(m_deps.store, &AlertsScreenStore::crossAlertsChanged, this, &AlertsView::rebuildCross);
    connect(m_deps.store, &AlertsScreenStore::otherSignalsChanged, this, &AlertsView::rebuildSignals);
    connect(m_deps.store, &AlertsScreenStore::presentGroupsChanged, this, [this]() {
        if (m_panel) {
            m_panel->rebuildChips();
        }
    });
    connect(m_deps.store, &AlertsScreenStore::loadingChanged, m_busy, &QWidget::setVisible);
    // One change of year can reach followKeys() through several of these signals. The key
    // comparison there makes the repeats harmless: the second call finds the same keys and loads
    // nothing.
    connect(m_deps.center, &AlertCenter::revisionChanged, this, &AlertsView::followKeys);
    connect(m_deps.years, &YearService::viewingYearIdChanged, this, &AlertsView::followKeys);
    connect(m_deps.years, &YearService::activeYearChanged, this, &AlertsView::followKeys);
    connect(m_deps.years, &YearService::yearsChanged, this, &AlertsView::followKeys);
    connect(m_deps.options, &ActiveOptions::branchesChanged, this, &AlertsView::followKeys);
    connect(m_deps.settings, &Settings::changed, this, &AlertsView::followSettings);
    if (m_deps.access) {
        // A grade's detail names the colleagues of the course: it follows their lists.
        connect(m_deps.access, &EditAccess::contextChanged, this, &AlertsView::rebuildCross);
        connect(m_deps.access, &EditAccess::snapshotChanged, this, &AlertsView::rebuildCross);
    }
    // The starting group is noted so that the first change of a setting is compared with a real
    // value.
    m_lastGroup = alertsFilterGroup(*m_deps.settings);
    refreshBar();
    // The cross column has to come first: with only the stretch in the layout, inserting the
    // signals at index 1 would put them below it.
    rebuildCross();
    rebuildSignals();
}

AlertsView::~AlertsView() = default;

ResolveAlertSheet* AlertsView::resolveSheet() const
{
    return m_sheet.data();
}

// The rows hold copies of the old callbacks, so both columns are made again to take the new ones.
void AlertsView::setCallbacks(
    std::function<void(const QString&)> navigateToStudent, std::function<void(const QString&)> navigateToEvaluation)
{
    m_toStudent = std::move(navigateToStudent);
    m_toEvaluation = std::move(navigateToEvaluation);
    rebuildCross();
    rebuildSignals();
}

std::optional<QString> AlertsView::viewedYearId() const
{
    const std::optional<AcademicYear> year = m_deps.years->viewingYear();
    return year ? std::optional<QString>(year->id) : std::nullopt;
}

// For a year "Y1" with options 3 and 1 active the key is "Y1|[1, 3]". Without a viewed year the
// part before the bar is empty.
QString AlertsView::signalsKey() const
{
    const OptionFilter filter = m_deps.options->filter();
    QList<int> options(filter.active().cbegin(), filter.active().cend());
    // Sorted so that the same options give the same key in whatever order they are listed.
    std::sort(options.begin(), options.end());
    QStringList numbers;
    for (int n : options) {
        numbers.append(QString::number(n));
    }
    return viewedYearId().value_or(QString()) + QStringLiteral("|[") + numbers.join(QStringLiteral(", "))
        + QLatin1Char(']');
}

// Revision 12 and year "Y1" give "12|Y1", so either a change of the data or a change of year
// alters the key.
QString AlertsView::crossKey() const
{
    return QString::number(m_deps.center->revision()) + QLatin1Char('|') + viewedYearId().value_or(QString());
}

void AlertsView::showEvent(QShowEvent* event)
{
    SectionColumns::showEvent(event);
    // Only the first show gets in here. The flag is never cleared, so later changes are followed
    // even while the view is hidden.
    if (!m_shown) {
        m_shown = true;
        followKeys();
    }
}

// Picks the page or the empty state at each call, then loads only what a changed key asks for.
void AlertsView::followKeys()
{
    m_stack->setCurrentWidget(viewedYearId() ? m_page : m_empty);
    // The keys aren't stored before the first show. They are then compared with empty strings, and
    // as each key contains a bar, both count as changed and the first load starts.
    if (!m_shown) {
        return;
    }
    const QString signalsNow = signalsKey();
    const bool signalsChanged = signalsNow != m_lastSignalsKey;
    m_lastSignalsKey = signalsNow;
    const QString cross = crossKey();
    const bool crossChanged = cross != m_lastCrossKey;
    m_lastCrossKey = cross;
    // A new revision of the centre follows a change of the data: the other signals
    // are read again too when the file changed since their last read.
    if (crossChanged) {
        // This path ends by loading the other signals too, hence the "else" below: a change of
        // year alters both keys and would otherwise load them twice.
        loadInOrder();
    } else if (signalsChanged) {
        // The year is part of both keys, so only a change of the active options leads here.
        m_deps.store->loadSignals(viewedYearId());
    }
}

// The database queue runs one read at a time, and the other signals of a large
// school read for long: the teacher's own alerts go first, so that they are not
// kept waiting behind them.
QCoro::Task<> AlertsView::loadInOrder()
{
    // The view can be destroyed during the wait, and the guarded pointer tells whether its members
    // may still be used.
    QPointer<AlertsView> self(this);
    co_await m_deps.store->loadCrossAlerts(viewedYearId());
    if (self) {
        // The year is read again after the wait, so a switch made meanwhile is taken into account.
        m_deps.store->loadSignals(viewedYearId());
    }
}

void AlertsView::followSettings(const QString& key)
{
    if (!isAlertsSetting(key)) {
        return;
    }
    refreshBar();
    const std::optional<QString> group = alertsFilterGroup(*m_deps.settings);
    // The group is compared by value and not by key, so writing the same group again rebuilds no
    // chips and starts no read.
    const bool groupChanged = group != m_lastGroup;
    m_lastGroup = group;
    if (groupChanged && m_panel) {
        m_panel->rebuildChips();
    }
    // Before the first show nothing is read here, as the first followKeys() loads the signals with
    // the settings of that time.
    if (m_shown && (alertsReloadSignals(key) || groupChanged)) {
        m_deps.store->loadSignals(viewedYearId());
    }
}

bool AlertsView::hasActiveFilters() const
{
    for (const AlertSettings::Threshold& t : AlertSettings::thresholds()) {
        // A stored value equal to its default isn't a filter, even if the user set it by hand.
        if (AlertSettings::stored(*m_deps.settings, t) != t.defaultValue) {
            return true;
        }
    }
    return alertsFilterGroup(*m_deps.settings).has_value();
}

// The bar isn't refreshed from here: that is left to followSettings(), which is connected to the
// settings' change signal.
void AlertsView::resetFilters()
{
    for (const AlertSettings::Threshold& t : AlertSettings::thresholds()) {
        // Each threshold is written with the setter of its own type, real or whole.
        if (t.isReal) {
            m_deps.settings->setDouble(t.key, t.defaultValue);
        } else {
            m_deps.settings->setInt(t.key, qint64(t.defaultValue));
        }
    }
    m_deps.settings->setString(QString::fromLatin1(AlertSettings::groupFilter), QString());
}

void AlertsView::refreshBar()
{
    m_filters->setHasActiveFilters(hasActiveFilters());
    if (const std::optional<ClassGroup> group = ClassGroup::parse(AlertSettings::groupFilterText(*m_deps.settings))) {
        const QColor colour = Colours::badgeColor(group->rawValue(), *m_deps.settings, palette());
        QColor fill = colour;
        // At 0.15 the alpha byte is 38, so the fill is written as "#26" followed by the six colour
        // digits. The HexArgb form is needed because the plain name would drop the alpha and give
        // a solid pill.
        fill.setAlphaF(0.15);
        m_groupPill->setText(group->shortName());
        m_groupPill->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: "
                                                  "2px 6px; font-weight: 500; }")
                                       .arg(colour.name(), fill.name(QColor::HexArgb)));
        m_groupPill->show();
    } else {
        m_groupPill->hide();
    }
    // An open panel shows the same settings, so it is refreshed together with the bar.
    if (m_panel) {
        m_panel->refreshSteps();
    }
}

QWidget* AlertsView::buildFilters()
{
    AlertsFiltersPanel::Dependencies deps;
    deps.settings = m_deps.settings;
    deps.years = m_deps.years;
    deps.store = m_deps.store;
    // Given as a function, so that the panel gets the year on screen when it asks and not the one
    // at its creation.
    deps.viewedYearId = [this]() { return viewedYearId(); };
    deps.width = kPopoverWidth;
    m_panel = new AlertsFiltersPanel(std::move(deps));
    return m_panel;
}

// The slot is the member for the column, and the index is its fixed place: 0 for the cross alerts,
// 1 for the signals. The old column leaves the layout before the new one goes in, so the index
// stays right.
void AlertsView::replaceColumn(QPointer<SlicedColumn>& slot, int index, SlicedColumn* column)
{
    // The old column may hold the button being clicked: it goes once its signal ends,
    // out of the screen at once (a new column may be built in the same turn).
    if (SlicedColumn* old = slot.data()) {
        m_list->removeWidget(old);
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    // The slot is set before the two calls at the end, which read both members.
    slot = column;
    m_list->insertWidget(index, column);
    // Cleared so that contentShown() is sent again once the new column is complete.
    m_contentShown = false;
    connect(column, &SlicedColumn::completed, this, &AlertsView::checkContent);
    connect(column, &SlicedColumn::completed, this, &AlertsView::keepKeyboardOrder);
    // Called directly as well, for a column that would already be complete when its signal is
    // connected.
    keepKeyboardOrder();
    checkContent();
}

// The keyboard goes through the page in the order of its parts, the cross alerts before
// the other signals, also when the alerts' rows were made again after the signals (a
// group opened, the colleagues' names changed): a widget made later comes last in the
// window's keyboard order.
void AlertsView::keepKeyboardOrder()
{
    // While the view is being built the second column doesn't exist yet.
    if (!m_cross || !m_signals) {
        return;
    }
    const auto stopsOf = [this](const QWidget* part) {
        QList<QWidget*> stops;
        QWidget* start = window();
        // The focus chain is a ring, so the walk that starts at the window ends when it comes back
        // to it. The widgets are collected in their present keyboard order.
        for (QWidget* w = start->nextInFocusChain(); w != start; w = w->nextInFocusChain()) {
            if ((w->focusPolicy() & Qt::TabFocus) && part->isAncestorOf(w)) {
                stops.append(w);
            }
        }
        return stops;
    };
    const QList<QWidget*> cross = stopsOf(m_cross);
    if (cross.isEmpty()) {
        return;
    }
    // With stops A and B in the cross alerts and C and D in the signals, C is placed after B and
    // then D after C, which gives A, B, C, D. The signals' stops are listed once, before the chain
    // is changed.
    QWidget* previous = cross.last();
    for (QWidget* stop : stopsOf(m_signals)) {
        QWidget::setTabOrder(previous, stop);
        previous = stop;
    }
}

// Takes a fresh picture of the state at each call. It runs on the store's signal, on a change of
// access, and when a resolved group is opened or closed.
void AlertsView::rebuildCross()
{
    AlertsSections::Context context;
    context.store = m_deps.store;
    context.center = m_deps.center;
    context.years = m_deps.years;
    context.access = m_deps.access;
    // The teacher is asked for again at each rebuild, and without a provider counts as not chosen.
    context.me = m_deps.teacherId ? m_deps.teacherId() : std::nullopt;
    context.viewedYearId = viewedYearId();
    context.toStudent = m_toStudent;
    context.resolve = [this](const CrossAlert& alert) { openResolve(alert); };
    context.showsResolved = m_showsResolved;
    context.showsOlderResolved = m_showsOlderResolved;
    // The open flags live in the view, because a toggle replaces the column and its buttons and
    // would lose a state kept there.
    context.toggleResolved = [this]() {
        m_showsResolved = !m_showsResolved;
        rebuildCross();
    };
    context.toggleOlderResolved = [this]() {
        m_showsOlderResolved = !m_showsOlderResolved;
        rebuildCross();
    };
    replaceColumn(m_cross, 0, new SlicedColumn(AlertsSections::cross(context)));
}

void AlertsView::rebuildSignals()
{
    AlertsSections::Context context;
    context.store = m_deps.store;
    context.toStudent = m_toStudent;
    context.toEvaluation = m_toEvaluation;
    replaceColumn(m_signals, 1, new SlicedColumn(AlertsSections::otherSignals(context)));
}

bool AlertsView::showsContent() const
{
    // A complete column isn't enough: one that only says it is loading is complete too, so the
    // store must also have both results.
    if (!m_cross || !m_signals || !m_cross->isComplete() || !m_signals->isComplete() || !m_deps.store->crossReady()
        || !m_deps.store->signalsReady()) {
        return false;
    }
    // A run of rows on screen shows its content once its rows in view are made.
    const QList<CrossAlertList*> lists = m_cross->findChildren<CrossAlertList*>();
    // A list that isn't visible doesn't hold the answer back, and with no lists at all the result
    // is true.
    return std::all_of(lists.cbegin(), lists.cend(), [](const CrossAlertList* list) {
        return !list->isVisible() || list->showsView();
    });
}

// Sends contentShown() only on the step from not shown to shown, so repeated calls with the same
// state stay silent.
void AlertsView::checkContent()
{
    if (m_cross && m_cross->isComplete()) {
        for (CrossAlertList* list : m_cross->findChildren<CrossAlertList*>()) {
            // This runs many times over the same lists, and the unique connection keeps each from
            // being connected twice. Qt supports that for a member function, not for a lambda.
            connect(list, &CrossAlertList::viewShown, this, &AlertsView::checkContent, Qt::UniqueConnection);
        }
    }
    const bool shown = showsContent();
    if (shown && !m_contentShown) {
        // Set before the signal, so that a handler leading back here doesn't send it again.
        m_contentShown = true;
        Q_EMIT contentShown();
    }
    m_contentShown = shown;
}

void AlertsView::openResolve(const CrossAlert& alert)
{
    // One sheet at a time: a second request is ignored while the first is open.
    if (m_sheet) {
        return;
    }
    auto* sheet = new ResolveAlertSheet(m_deps.store->crossLookup().resolveTitle(alert), this);
    // Closing deletes the sheet, which clears the guarded pointer in m_sheet and lets the next one
    // open.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = sheet;
    QPointer<ResolveAlertSheet> guard(sheet);
    // The alert is copied into the handler, since the row it came from may be replaced while the
    // sheet is open.
    connect(sheet, &ResolveAlertSheet::submitted, this, [this, guard, alert](const std::optional<QString>& comment) {
        resolve(guard, alert, comment);
    });
    sheet->open();
}

// The parameters are taken by value because the coroutine must own them across the wait: a
// reference to the signal's argument could dangle by then. After the wait only locals and the
// guarded sheet are used, so the view itself may be gone.
QCoro::Task<> AlertsView::resolve(QPointer<ResolveAlertSheet> sheet, CrossAlert alert, std::optional<QString> comment)
{
    AlertCenter* center = m_deps.center;
    std::optional<QString> failure;
    try {
        co_await center->append(alert, QStringLiteral("resolved"), comment);
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error);
    }
    // If the sheet was closed during the save, there is nowhere left to show the outcome.
    if (!sheet) {
        co_return;
    }
    // On failure the sheet stays open with the message and leaves its saving state, so the user
    // can try again.
    if (failure) {
        sheet->showError(*failure);
        sheet->setSaving(false);
        co_return;
    }
    sheet->accept();
}
