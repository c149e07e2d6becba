/*
 * Builds the main window's body, a sidebar beside a toolbar and the current section's content, and
 * keeps them in step with the navigation model and the services. User actions go to the model,
 * whose signals come back here to update the selection, the content and the toolbar. Changes of
 * year, options, branches and data are compared with the last value seen, so that a repeated
 * signal does not reload anything. Requests to refresh the edit rights gather on a zero-delay
 * timer and are dropped when the key describing their inputs is unchanged. The asynchronous
 * reloads check a ticket after waiting, before they touch the view again.
 */
#include "views/shell/MainNavigationView.h"

#include <cmath>

#include <algorithm>
#include <functional>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMetaType>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "platform/DateTexts.h"
#include "platform/Settings.h"
#include "platform/SettingsKeys.h"
#include "services/access/EditAccess.h"
#include "services/alerts/AlertCenter.h"
#include "services/attendance/AttendanceViewModel.h"
#include "services/core/AppNotifications.h"
#include "services/core/LoadGuard.h"
#include "services/courses/CoursesViewModel.h"
#include "services/invitations/InvitationOpenRequest.h"
#include "services/preferences/PreferenceKeys.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/Branches.h"
#include "services/sync/SyncService.h"
#include "services/timetable/ScheduleViewModel.h"
#include "views/shell/CarryOverSuppleantsSheet.h"
#include "views/shell/DashboardView.h"
#include "views/shell/DetailTexts.h"
#include "views/shell/EditAccessKey.h"
#include "views/shell/HistoricalYearBanner.h"
#include "views/shell/MainWindowShare.h"
#include "views/shell/SectionContent.h"
#include "views/shell/ShareToolbarButton.h"
#include "views/shell/SidebarView.h"
#include "views/shell/StudentExportChoice.h"
#include "views/shell/SyncButton.h"
#include "views/shell/YearActions.h"
#include "views/shell/YearMenu.h"
#include "views/style/Icons.h"
#include "views/widgets/EditAccessFollowing.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/TabOrder.h"
#include "views/widgets/TestId.h"

namespace {

const QString kStartupViewKey = QStringLiteral("preferences.startupView");
// The toolbar's search field asks for room for its whole prompt and takes less in a
// narrow window, its prompt elided then (the tooltip holds all of it): the sidebar
// beside keeps its width.
class SearchField : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

    QSize sizeHint() const override
    {
        const QSize base = QLineEdit::sizeHint();
        const int promptWidth = fontMetrics().horizontalAdvance(placeholderText()) + 44;
        // With the limits of 120 and 260 set in buildToolbar, a prompt 100 wide asks for 144, one
        // 300 wide is held at 260, and an empty one gets 120. The clamp needs the minimum to stay
        // at or below the maximum.
        return { std::clamp(promptWidth, minimumWidth(), maximumWidth()), base.height() };
    }

    // Down gives the keyboard to the list the search filters (true when there is one).
    std::function<bool()> down;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // When `down` is unset or finds no list, the key goes on to the line edit as usual.
        if (event->key() == Qt::Key_Down && event->modifiers() == Qt::NoModifier && down && down()) {
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

// The first list shown in `content`, given the focus on its current row (its first
// selectable row when it has none); false when the content shows no list.
bool focusFirstList(QWidget* content)
{
    for (QAbstractItemView* list : content->findChildren<QAbstractItemView*>()) {
        // Lists on hidden pages, lists left out of the Tab order and lists without a model are
        // passed over, so the focus cannot land where the user sees nothing.
        if (!list->isVisible() || !(list->focusPolicy() & Qt::TabFocus) || !list->model()) {
            continue;
        }
        QAbstractItemModel* model = list->model();
        if (!list->currentIndex().isValid()) {
            // Headings and other unselectable rows are skipped. If no row can be selected, the
            // list still takes the focus, without a current row.
            for (int row = 0; row < model->rowCount(list->rootIndex()); ++row) {
                const QModelIndex index = model->index(row, 0, list->rootIndex());
                if (model->flags(index) & Qt::ItemIsSelectable) {
                    list->setCurrentIndex(index);
                    break;
                }
            }
        }
        list->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return false;
}

const QString kSidebarHiddenKey = QStringLiteral("sidebar.hidden");
const QString kSidebarWidthKey = QStringLiteral("sidebar.columnWidth");
const QString kPersonalTeacherKey = QStringLiteral("app.personalTeacherId");

// The create commands and the notifications that carry them.
struct CreateRoute
{
    void (AppNotifications::*signal)();
    CreateKind kind;
};
// The constructor connects each row to routeCreate, so a new create command needs its signal and
// its kind here and no connection of its own.
constexpr CreateRoute kCreateRoutes[] = {
    { &AppNotifications::quillbrookCreateStudent, CreateKind::student },
    { &AppNotifications::quillbrookCreateTeacher, CreateKind::teacher },
    { &AppNotifications::quillbrookCreateCourse, CreateKind::course },
    { &AppNotifications::quillbrookCreateTeachingUnit, CreateKind::teachingUnit },
    { &AppNotifications::quillbrookCreateEvaluation, CreateKind::evaluation },
    { &AppNotifications::quillbrookCreateJury, CreateKind::jury },
    { &AppNotifications::quillbrookCreateAttendance, CreateKind::attendance },
    { &AppNotifications::quillbrookCreateReport, CreateKind::report },
};

} // namespace

MainNavigationView::MainNavigationView(Dependencies dependencies, QWidget* parent)
    : QWidget(parent)
    , m_deps(std::move(dependencies))
{
    TestId::set(this, QStringLiteral("nav.main"));
    m_calendarDay = DateTexts::today();
    // These starting values are read before the signals are connected; the handlers compare with
    // them and act on a real difference only.
    m_lastYearOnScreen = yearOnScreenId();
    m_lastOptions = m_deps.options->filter().active();
    m_lastDataRevision = m_deps.sync->dataRevision();
    m_lastBranchesRevision = m_deps.branches->revision();
    // The alert, the export choice and the share object come before buildToolbar, which
    // dereferences the alert and asks the share object for its button.
    m_failure = new FailureAlert(this);
    m_studentExport = new StudentExportChoice(this);
    m_share = new MainWindowShare(
        m_deps.share, m_model, *m_studentExport, *m_deps.settings, *m_deps.sync, *m_deps.notifications, this);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_split = TestId::set(new QSplitter(Qt::Horizontal, this), QStringLiteral("nav.split"));
    m_split->setChildrenCollapsible(false);
    m_split->setHandleWidth(1);
    row->addWidget(m_split);

    m_sidebar = new SidebarView(
        *m_deps.settings, [this]() { m_deps.lock(); }, m_split);
    m_split->addWidget(m_sidebar);
    connect(m_sidebar, &SidebarView::chosen, this, [this](SidebarItem item) { m_model.choose(item); });
    // A service that is absent counts as zero. Both signals lead to the same function, which sets
    // the two counts together.
    const auto refreshCounts = [this]() {
        m_sidebar->setCounts(m_deps.alerts ? m_deps.alerts->badgeCount() : 0,
            m_deps.attendance ? m_deps.attendance->overdueSessionCount() : 0);
    };
    refreshCounts();
    if (m_deps.attendance) {
        connect(m_deps.attendance, &AttendanceViewModel::overdueSessionCountChanged, m_sidebar, refreshCounts);
    }
    if (m_deps.alerts) {
        connect(m_deps.alerts, &AlertCenter::badgeCountChanged, m_sidebar, refreshCounts);
    }

    auto* column = new QWidget(m_split);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    m_toolbar = TestId::set(new QWidget(column), QStringLiteral("nav.toolbar"));
    buildToolbar(m_toolbar);
    columnLayout->addWidget(m_toolbar);
    auto* line = new QFrame(column);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    columnLayout->addWidget(line);
    // An empty year identifier means that the entry opens in the year already on screen; otherwise
    // the overload that may switch the year is taken.
    m_content = new SectionContent(
        m_model,
        m_deps,
        [this](const NavEntry& entry, const QString& yearId) {
            if (yearId.isEmpty()) {
                open(entry);
            } else {
                open(entry, yearId);
            }
        },
        column);
    // The year menu exists by now, since buildToolbar made it.
    m_content->setYearCreation([this]() { m_yearMenu->openCreateDialog(); });
    columnLayout->addWidget(m_content, 1);
    m_split->addWidget(column);
    // Width gained by the window goes to the content column, and the sidebar keeps its own.
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);
    const double initialWidth
        = NavigationModel::initialSidebarWidth(m_deps.settings->doubleValue(kSidebarWidthKey).value_or(220));
    // The splitter has no final width yet, so 1000 is just a weight against the sidebar's width.
    // applyStoredSidebarWidth sets exact sizes once the view shows.
    m_split->setSizes({ int(initialWidth), 1000 });
    // Arriving on the main window, the keyboard is in the sidebar.
    setFocusProxy(m_sidebar);

    // Each move of the handle restarts this timer, so settleSidebar runs after 200 ms without
    // movement and not during the drag.
    m_settle = new QTimer(this);
    m_settle->setSingleShot(true);
    m_settle->setInterval(200);
    connect(m_settle, &QTimer::timeout, this, &MainNavigationView::settleSidebar);
    connect(m_split, &QSplitter::splitterMoved, this, &MainNavigationView::onSplitterMoved);

    connect(&m_model, &NavigationModel::sectionChanged, this, &MainNavigationView::onSectionChanged);
    connect(&m_model, &NavigationModel::changed, this, &MainNavigationView::onModelChanged);
    connect(m_deps.notifications, &AppNotifications::quillbrookNavigateTo, this, &MainNavigationView::onNavigateTo);
    // The kind is copied into the lambda, which then depends neither on the loop variable nor on
    // the table.
    for (const CreateRoute& route : kCreateRoutes) {
        const CreateKind kind = route.kind;
        connect(m_deps.notifications, route.signal, this, [this, kind]() { routeCreate(kind); });
    }

    // Several of these signals may come for one change of year; onYearOnScreenMaybeChanged
    // compares identifiers, so the stores reload once.
    connect(m_deps.years, &YearService::viewingYearIdChanged, this, &MainNavigationView::onYearOnScreenMaybeChanged);
    connect(m_deps.years, &YearService::activeYearChanged, this, &MainNavigationView::onYearOnScreenMaybeChanged);
    connect(m_deps.years, &YearService::yearsChanged, this, &MainNavigationView::onYearOnScreenMaybeChanged);
    connect(m_deps.years, &YearService::suppleantOfferChanged, this, &MainNavigationView::showCarryOverIfOffered);
    connect(m_deps.options, &ActiveOptions::branchesChanged, this, [this]() {
        // The signal can come with the same set of active options. Only a different set reloads
        // the stores, but the rights are looked at again in both cases. m_lastOptions is updated
        // before that, as editAccessKey reads it.
        const QSet<int> options = m_deps.options->filter().active();
        if (options != m_lastOptions) {
            m_lastOptions = options;
            handleActiveOptionsChange();
        }
        scheduleEditAccessRefresh();
    });
    connect(m_deps.branches, &Branches::revisionChanged, this, [this](int revision) {
        if (revision != m_lastBranchesRevision) {
            m_lastBranchesRevision = revision;
            rebuildContent();
        }
    });
    connect(m_deps.sync, &SyncService::callerTeacherIdChanged, this, &MainNavigationView::scheduleEditAccessRefresh);
    connect(m_deps.sync, &SyncService::callerPendingChanged, this, &MainNavigationView::scheduleEditAccessRefresh);
    connect(m_deps.sync, &SyncService::stateChanged, this, &MainNavigationView::scheduleEditAccessRefresh);
    connect(m_deps.sync, &SyncService::joinRevisionChanged, this, [this]() {
        // Presented over the key window only: the settings window presents it when it is
        // the key one, and a request that comes while neither is, is dropped.
        if (m_deps.presentJoin && window()->isActiveWindow()) {
            m_deps.presentJoin(window());
        }
    });
    EditAccessFollowing::refreshOnPublication(*m_deps.access, this, &MainNavigationView::refreshToolbar);
    connect(m_deps.settings, &Settings::changed, this, [this](const QString& key) {
        // These settings bear on the edit rights or the alerts. Scheduling is cheap: the timer
        // drops the request if the resulting key is the same.
        if (key == QLatin1String(PreferenceKeys::syncEnabled) || key == SettingsKeys::syncServerURL
            || key == kPersonalTeacherKey || EditAccessKey::alertKeys().contains(key)) {
            scheduleEditAccessRefresh();
        }
        // The deadline decides which sessions are overdue, so the count is computed again; before
        // the first showing, nothing is computed.
        if (key == AttendanceViewModel::confirmDeadlineDaysKey() && m_deps.attendance && m_appeared) {
            m_deps.attendance->refreshOverdue();
        }
    });
    // The overdue count only counts the sessions the user may confirm.
    if (m_deps.attendance) {
        const auto refreshOverdue = [this]() {
            if (m_appeared) {
                m_deps.attendance->refreshOverdue();
            }
        };
        connect(m_deps.access, &EditAccess::contextChanged, this, refreshOverdue);
        connect(m_deps.access, &EditAccess::snapshotChanged, this, refreshOverdue);
    }

    m_editAccessTimer = new QTimer(this);
    m_editAccessTimer->setSingleShot(true);
    // A zero interval runs the timeout on return to the event loop, so several signals emitted in
    // a row end in a single comparison of keys.
    m_editAccessTimer->setInterval(0);
    connect(m_editAccessTimer, &QTimer::timeout, this, [this]() {
        const QString key = editAccessKey();
        if (key == m_lastEditAccessKey) {
            return;
        }
        // Stored before the refresh starts, not when it ends: a request arriving during the wait
        // with the same key starts no second refresh.
        m_lastEditAccessKey = key;
        refreshEditAccess();
    });

    // "Today" is the local day: renewed at the next local midnight and when the
    // application comes back to the foreground.
    m_midnight = new QTimer(this);
    m_midnight->setSingleShot(true);
    connect(m_midnight, &QTimer::timeout, this, [this]() {
        setCalendarDay(DateTexts::today());
        armMidnight();
    });
    armMidnight();
    // A timer may be late after the computer has slept, so the day is read again on activation and
    // the wait for midnight is measured afresh.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            setCalendarDay(DateTexts::today());
            armMidnight();
        }
    });

    // Ctrl+F gives the keyboard to the search field, where the section has one.
    auto* find = TestId::set(new QAction(this), QStringLiteral("nav.toolbar.search-shortcut"));
    find->setShortcut(QKeySequence::Find);
    // The shortcut works while the focus is in this view or one of its child widgets.
    find->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(find);
    connect(find, &QAction::triggered, this, &MainNavigationView::focusSearch);

    // The model's signals report later changes only, so the first selection, content and toolbar
    // are set by hand. The toolbar comes last because it asks the content whether it takes a
    // search.
    m_sidebar->setSelection(m_model.selectedItem());
    rebuildContent();
    refreshToolbar();
}

// Returns false, leaving the focus where it is, when the section shows no search field. Otherwise
// the old text is selected, so typing replaces it.
bool MainNavigationView::focusSearch()
{
    if (!m_search->isVisible()) {
        return false;
    }
    m_search->setFocus(Qt::ShortcutFocusReason);
    m_search->selectAll();
    return true;
}

MainNavigationView::~MainNavigationView() = default;

// Runs before the content is made, so nothing here may use m_content at once; lambdas may read it
// later. The order of the addWidget calls is the order on screen, and the stretch pushes the
// search, sync and share controls to the right.
void MainNavigationView::buildToolbar(QWidget* bar)
{
    bar->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(6);

    m_toggle = TestId::set(new QToolButton(bar), QStringLiteral("nav.toolbar.sidebar-toggle"));
    m_toggle->setIcon(Icons::icon(QStringLiteral("sidebar.left")));
    m_toggle->setAutoRaise(true);
    connect(m_toggle, &QToolButton::clicked, this, [this]() { setSidebarHidden(!isSidebarHidden()); });
    row->addWidget(m_toggle);

    m_back = TestId::set(new QToolButton(bar), QStringLiteral("nav.toolbar.back"));
    m_back->setIcon(Icons::icon(QStringLiteral("chevron.left")));
    m_back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_back->setAutoRaise(true);
    // Hidden until refreshToolbar finds an entry in the model's back stack.
    m_back->hide();
    connect(m_back, &QToolButton::clicked, this, [this]() { m_model.back(); });
    row->addWidget(m_back);

    m_year = TestId::set(new QToolButton(bar), QStringLiteral("nav.toolbar.year"));
    m_year->setPopupMode(QToolButton::InstantPopup);
    m_year->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_year->setAutoRaise(true);
    auto* menu = new QMenu(m_year);
    m_year->setMenu(menu);
    m_yearMenu = new YearMenu(this, menu, *m_deps.years, *m_deps.access, *m_failure, m_deps.reloadStores);
    // Without an opener the menu is left as it is; a null function is never wrapped and handed
    // over.
    if (m_deps.openPromotion) {
        m_yearMenu->setPromotionOpener([this](const PromotionTarget& target) { m_deps.openPromotion(target, this); });
    }
    row->addWidget(m_year);
    row->addStretch(1);

    m_search = TestId::set(new SearchField(bar), QStringLiteral("nav.toolbar.search"));
    m_search->setClearButtonEnabled(true);
    // The member is read when Down is pressed, by which time the content exists. The cast holds
    // because the field was made as a SearchField just above.
    static_cast<SearchField*>(m_search)->down = [this]() { return focusFirstList(m_content); };
    m_search->setMaximumWidth(260);
    m_search->setMinimumWidth(120);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        // While onModelChanged writes the model's text into the field, the flag stops that text
        // from being sent back to the model.
        if (!m_showingModelSearch) {
            m_model.setSearchText(text);
        }
    });
    row->addWidget(m_search);

    m_syncButton = new SyncButton(*m_deps.sync, *m_deps.settings, *m_deps.notifications, m_deps.syncReport, this, bar);
    row->addWidget(m_syncButton);
    // The share object may give no button, and the toolbar then simply ends with the sync button.
    if (ShareToolbarButton* share = m_share->makeButton(bar)) {
        row->addWidget(share);
    }
}

void MainNavigationView::open(const NavEntry& entry)
{
    m_model.openInPlace(entry);
}

void MainNavigationView::open(const NavEntry& entry, const QString& yearId)
{
    const std::optional<AcademicYear> active = m_deps.years->activeYear();
    // The model records the place first and returns a value only when the year has to change.
    // Setting the year comes last because its signal can lead to onYearOnScreenMaybeChanged, which
    // calls the model again.
    const std::optional<NavigationModel::YearSwitch> change
        = m_model.navigate(entry, yearId, yearOnScreenId(), active ? std::optional<QString>(active->id) : std::nullopt);
    if (change) {
        m_deps.years->setViewingYearId(change->viewingYearId);
    }
}

void MainNavigationView::select(SidebarItem item)
{
    m_model.choose(item);
}

void MainNavigationView::resume(SidebarItem item)
{
    m_model.resume(item);
}

void MainNavigationView::resume(const NavigationModel::Place& place)
{
    m_model.resume(place);
}

void MainNavigationView::setHasBannerAbove(bool hasBannerAbove)
{
    m_hasBannerAbove = hasBannerAbove;
    m_sidebar->setHasBannerAbove(hasBannerAbove);
}

QWidget* MainNavigationView::currentContent() const
{
    return m_content->currentWidget();
}

SyncButton* MainNavigationView::syncButton() const
{
    return m_syncButton;
}

bool MainNavigationView::isSidebarHidden() const
{
    // This reads the sidebar's own flag: a window that is hidden as a whole does not make its
    // sidebar count as hidden.
    return m_sidebar->isHidden();
}

void MainNavigationView::setSidebarHidden(bool hidden)
{
    m_sidebar->setVisible(!hidden);
    // An absent setting counts as a shown sidebar. Writing only on a difference avoids needless
    // change signals from the settings.
    if (m_deps.settings->boolValue(kSidebarHiddenKey).value_or(false) != hidden) {
        m_deps.settings->setBool(kSidebarHiddenKey, hidden);
    }
    // A sidebar hidden since the window opened gets the stored width the first time it shows.
    if (!hidden && isVisible()) {
        applyStoredSidebarWidth();
    }
    refreshToolbar();
}

// Works once per view, at the first moment the sidebar is shown, so a width the user drags later
// is not overwritten.
void MainNavigationView::applyStoredSidebarWidth()
{
    if (m_initialWidthApplied || m_sidebar->isHidden()) {
        return;
    }
    m_initialWidthApplied = true;
    const double width
        = NavigationModel::initialSidebarWidth(m_deps.settings->doubleValue(kSidebarWidthKey).value_or(220));
    // In a splitter 1200 wide, a stored 220 gives 220 and 980. The lower bound of 1 keeps the
    // second size positive when the splitter is narrower than the sidebar.
    m_split->setSizes({ int(width), std::max(m_split->width() - int(width), 1) });
}

void MainNavigationView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_appeared) {
        // Set before the calls below, since scheduleEditAccessRefresh and showCarryOverIfOffered
        // do nothing until it is true. Later showings skip this block, so the startup section is
        // not forced on the user again.
        m_appeared = true;
        const bool onSchedule = m_deps.invitations->startOnSchedule();
        if (onSchedule) {
            // The request to start on the schedule is used up here, so another view reading it
            // later does not start there too.
            m_deps.invitations->setStartOnSchedule(false);
        }
        m_model.appear(m_deps.settings->stringValue(kStartupViewKey).value_or(QStringLiteral("dashboard")), onSchedule);
        const bool hidden = m_deps.settings->boolValue(kSidebarHiddenKey).value_or(false);
        m_sidebar->setVisible(!hidden);
        refreshToolbar();
        scheduleEditAccessRefresh();
        showCarryOverIfOffered();
    }
    applyStoredSidebarWidth();
}

void MainNavigationView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The toolbar's tint is mixed into the current palette: a change of theme mixes it again.
    if (event->type() == QEvent::PaletteChange && m_toolbar && m_content) {
        // The tinted palette is set on the toolbar and not on this view, so the refresh does not
        // send this handler another palette change.
        refreshToolbar();
    }
}

void MainNavigationView::onNavigateTo(const QVariant& object)
{
    // Only a value that really holds a string is taken; a number, though convertible to text, is
    // ignored. A string that names no sidebar item changes nothing either.
    if (object.metaType().id() != QMetaType::QString) {
        return;
    }
    if (const auto item = SidebarItems::fromRawValue(object.toString())) {
        m_model.choose(*item);
    }
}

void MainNavigationView::onSectionChanged(std::optional<SidebarItem> item)
{
    m_sidebar->setSelection(item);
    rebuildContent();
    // With no item the sidebar's selection is cleared and the content rebuilt, but
    // selectedItemChanged is not emitted, as it has no item to carry.
    if (item) {
        Q_EMIT selectedItemChanged(*item);
    }
}

void MainNavigationView::onModelChanged()
{
    // While the user types, the model already holds the same text, so the field is left alone;
    // setting it again would move the cursor to the end.
    if (m_search->text() != m_model.searchText()) {
        // The field's own signals go on, so that its clear button follows the text it is
        // given; only the write back to the model is held.
        const QScopedValueRollback<bool> showing(m_showingModelSearch, true);
        m_search->setText(m_model.searchText());
    }
    m_content->followModel();
    m_content->rebuildDetail();
    refreshToolbar();
}

// The order matters: the new screen must exist before it is placed in the Tab order, before the
// toolbar asks whether it takes a search, and before a waiting create command is delivered to it.
void MainNavigationView::rebuildContent()
{
    m_content->rebuild();
    // The section's new screen joins the end of the window's Tab order; the sidebar
    // stays the first stop, then the toolbar.
    TabOrder::placeBefore(m_toolbar, { m_sidebar });
    refreshToolbar();
    m_content->deliverPendingCreate();
}

// Sets the whole toolbar from the current state and keeps none of its own, so it may be called at
// any time after construction and as often as needed.
void MainNavigationView::refreshToolbar()
{
    const bool hidden = isSidebarHidden();
    const QString toggleText
        = hidden ? QStringLiteral("Afficher la barre latérale") : QStringLiteral("Masquer la barre latérale");
    m_toggle->setToolTip(toggleText);
    m_toggle->setAccessibleName(toggleText);

    const QList<NavEntry>& stack = m_model.backStack();
    m_back->setVisible(!stack.isEmpty());
    if (!stack.isEmpty()) {
        // The last entry of the stack is the one named on the back button.
        const QString word = NavEntry::kindWord(stack.last().kind);
        m_back->setText(word);
        m_back->setToolTip(QStringLiteral("Retour : ") + word);
    }

    const std::optional<AcademicYear> year = m_deps.years->viewingYear();
    // True as soon as a viewing year is set; no dates are compared here, so the name does not
    // promise an older year.
    const bool past = m_deps.years->viewingYearId().has_value();
    m_year->setText(YearActions::label(year));
    m_year->setIcon(past ? Icons::icon(QStringLiteral("clock.arrow.circlepath")) : QIcon());
    m_year->setToolTip(YearActions::help(m_deps.years->viewingYearId(), m_deps.years->activeYear()));
    QPalette tinted = palette();
    if (past) {
        const QColor base = palette().color(QPalette::Window);
        const QColor tint = HistoricalYearBanner::tint();
        const double a = tint.alphaF();
        // Each channel is mixed as base times (1 - a) plus tint times a, which gives an opaque
        // colour. With a = 0.12, a base of 1.0 and a tint of 0.5 give 0.94.
        tinted.setColor(QPalette::Window,
            QColor::fromRgbF(base.redF() * (1 - a) + tint.redF() * a,
                base.greenF() * (1 - a) + tint.greenF() * a,
                base.blueF() * (1 - a) + tint.blueF() * a));
    }
    m_toolbar->setPalette(tinted);
    m_toolbar->setProperty("historical", past);

    const QString prompt = DetailTexts::searchPrompt(m_model.selectedItem());
    // No search field that nothing would read.
    m_search->setVisible(!prompt.isEmpty() && m_content->takesSearch());
    m_search->setPlaceholderText(prompt);
    m_search->setAccessibleName(prompt);
    m_search->setToolTip(prompt);
    // The size hint depends on the prompt, so the layout is told to ask for it again.
    m_search->updateGeometry();
    m_syncButton->refresh();
}

void MainNavigationView::showCarryOverIfOffered()
{
    const std::optional<YearService::SuppleantOffer> offer = m_deps.years->suppleantOffer();
    // Called both at the first showing and when the offer changes. An offer that arrives before
    // the view has appeared is not lost, because showEvent asks again, and a second sheet is not
    // opened over the first.
    if (!offer || m_carryOver || !m_appeared) {
        return;
    }
    auto* sheet = new CarryOverSuppleantsSheet(
        *offer,
        *m_deps.years,
        // Carried substitutes change the course teams every store shows: open course
        // pages read their team again. The sheet is this view's child, so the view
        // outlives it.
        [this]() {
            if (m_deps.courses) {
                m_deps.courses->writes().bumpTeamRevision();
            }
            return reloadAllViewModels();
        },
        this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_carryOver = sheet;
    sheet->open();
}

std::optional<QString> MainNavigationView::yearOnScreenId() const
{
    const std::optional<AcademicYear> year = m_deps.years->viewingYear();
    return year ? std::optional<QString>(year->id) : std::nullopt;
}

// The toolbar is refreshed before the comparison because a label or the active year can change
// while the identifier on screen stays the same.
void MainNavigationView::onYearOnScreenMaybeChanged()
{
    refreshToolbar();
    const std::optional<QString> now = yearOnScreenId();
    if (now == m_lastYearOnScreen) {
        return;
    }
    m_lastYearOnScreen = now;
    // The dashboard's figures are asked for before the stores reload: reads run one
    // after the other, and the figures are what the window shows.
    if (DashboardView* dashboard = m_content->dashboard()) {
        dashboard->followYear();
    }
    // The model hears of the change before the reload starts, and runYearChange tells it when the
    // new year's data is there.
    m_model.yearChanged();
    scheduleEditAccessRefresh();
    runYearChange();
}

// Callers start this without waiting for it. After the reload the ticket is checked before m_model
// is touched, as the view may have gone meanwhile; a ticket no longer current ends the task
// without yearReloaded.
QCoro::Task<> MainNavigationView::runYearChange()
{
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    if (m_deps.reloadForYear) {
        co_await m_deps.reloadForYear();
    } else {
        co_await reloadAllViewModels();
    }
    if (!ticket.isCurrent()) {
        co_return;
    }
    m_model.yearReloaded();
}

QCoro::Task<> MainNavigationView::reloadAllViewModels()
{
    co_await m_deps.reloadStores();
}

// Called with the current revision, not with a difference. The value read in the constructor or
// already followed is ignored, so repeating a call costs nothing.
void MainNavigationView::followDataRevision(qint64 revision)
{
    if (revision == m_lastDataRevision) {
        return;
    }
    m_lastDataRevision = revision;
    // The timetable screens reload their slots on the timetable's own counter.
    if (m_deps.schedule) {
        m_deps.schedule->bumpRevision();
    }
    // A round that changed data rebuilds the full-width screen and the detail, not the list.
    if (m_content->dashboard()) {
        rebuildContent();
    } else {
        m_content->rebuildDetail();
    }
    scheduleEditAccessRefresh();
}

QCoro::Task<> MainNavigationView::handleActiveOptionsChange()
{
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    co_await reloadAllViewModels();
    if (!ticket.isCurrent()) {
        co_return;
    }
    // Pruning waits for the reload so that entries are checked against the new lists. `holds`
    // decides when it is given; otherwise only courses are looked up, and entries of other kinds
    // are kept.
    m_model.prune([this](NavEntry::Kind kind, const QString& id) {
        if (m_deps.holds) {
            return m_deps.holds(kind, id);
        }
        if (kind == NavEntry::Kind::course && m_deps.courses) {
            const QList<Course>& courses = m_deps.courses->courses();
            return std::any_of(courses.begin(), courses.end(), [&](const Course& c) { return c.id == id; });
        }
        return true;
    });
}

// Joins what the rights and the alerts depend on into one text, so that a single comparison shows
// whether a refresh is needed. The data revision is part of it, so each new revision gives a new
// key. An input missing here would change without causing a refresh.
QString MainNavigationView::editAccessKey() const
{
    QStringList fields;
    fields << (m_deps.sync->mode() == SyncMode::Synchronised ? QStringLiteral("synchronised")
                                                             : QStringLiteral("offline"))
           << m_calendarDay << yearOnScreenId().value_or(QString())
           << (m_deps.sync->callerPending() ? QStringLiteral("true") : QStringLiteral("false"))
           << m_deps.sync->callerTeacherId().value_or(QString()) << QString::number(m_deps.sync->dataRevision())
           << EditAccessKey::stateText(m_deps.sync->state())
           << m_deps.settings->stringValue(kPersonalTeacherKey).value_or(QString())
           << (m_deps.years->activeYear() ? m_deps.years->activeYear()->id : QString())
           << EditAccessKey::optionsText(m_lastOptions) << EditAccessKey::alertTexts(*m_deps.settings);
    return fields.join(QLatin1Char('|'));
}

void MainNavigationView::scheduleEditAccessRefresh()
{
    // Before the first showing the request is dropped; showEvent makes one itself. Starting a
    // timer that is already running merely restarts it, so requests do not pile up.
    if (m_appeared) {
        m_editAccessTimer->start();
    }
}

// The rights first, then the alerts and the overdue count, which read them; one
// after the other.
QCoro::Task<> MainNavigationView::refreshEditAccess()
{
    // The view may be destroyed during any of the waits, so its survival is checked before each
    // following step. The services are copied to locals first, and the later steps no longer read
    // m_deps.
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    EditAccess* access = m_deps.access;
    AlertCenter* alerts = m_deps.alerts;
    AttendanceViewModel* attendance = m_deps.attendance;
    co_await access->refresh();
    if (!ticket.ownerAlive()) {
        co_return;
    }
    if (alerts) {
        co_await alerts->refresh();
        if (!ticket.ownerAlive()) {
            co_return;
        }
    }
    if (attendance) {
        co_await attendance->refreshOverdue();
    }
}

void MainNavigationView::armMidnight()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime next = NavigationModel::nextLocalDay(now);
    // At 200 ms before midnight the wait is raised to 1000 ms, so the timer fires just after the
    // day has changed and not in a tight loop. The upper bound of 24 hours fits an int; on a
    // 25-hour day the timer may fire early, finds the same day and is armed again.
    m_midnight->start(int(std::clamp<qint64>(now.msecsTo(next), 1000, 24LL * 3600 * 1000)));
}

void MainNavigationView::setCalendarDay(const QString& day)
{
    if (day == m_calendarDay) {
        return;
    }
    m_calendarDay = day;
    scheduleEditAccessRefresh();
}

void MainNavigationView::routeCreate(CreateKind kind)
{
    // The section comes on screen first, then its list receives the command.
    m_model.routeCreate(kind);
    // A change of section already delivers the command at the end of rebuildContent. This call
    // serves the case where the section was on screen and nothing was rebuilt.
    m_content->deliverPendingCreate();
}

void MainNavigationView::onSplitterMoved()
{
    m_sidebar->setMetricsWidth(m_sidebar->width());
    // The sidebar's metrics follow each move, but settling is armed only while the left button is
    // down, that is for a drag by the user.
    if (QApplication::mouseButtons() & Qt::LeftButton) {
        m_settle->start();
    }
}

// Once the drag of the sidebar's edge rests: out of the band between the two useful
// widths, and the width kept for the next window.
void MainNavigationView::settleSidebar()
{
    // The hand may rest with the button still down; the sidebar is then left alone and looked at
    // again after another 200 ms.
    if (QApplication::mouseButtons() & Qt::LeftButton) {
        m_settle->start();
        return;
    }
    const double width = m_sidebar->width();
    // A sidebar without width has nothing to settle, and storing zero would spoil the width for
    // the next window.
    if (width <= 0) {
        return;
    }
    const double settled = NavigationModel::settledSidebarWidth(width);
    if (settled != width) {
        // The sidebar moves to its useful width in a short animation.
        auto* move = new QVariantAnimation(this);
        move->setStartValue(width);
        move->setEndValue(settled);
        move->setDuration(150);
        move->setEasingCurve(QEasingCurve::InOutQuad);
        connect(move, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            const int sidebar = int(std::lround(value.toDouble()));
            m_split->setSizes({ sidebar, std::max(m_split->width() - sidebar, 1) });
            // Setting sizes from code does not emit splitterMoved, so the metrics are passed on
            // here at each step of the animation.
            m_sidebar->setMetricsWidth(sidebar);
        });
        // The animation deletes itself when it ends, so repeated drags do not leave finished ones
        // on the view.
        move->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // The target width is stored at once, without waiting for the animation, so closing the window
    // midway does not store a width in between.
    m_deps.settings->setDouble(kSidebarWidthKey, settled);
}
