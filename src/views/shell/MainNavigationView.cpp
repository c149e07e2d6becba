#include "views/shell/MainNavigationView.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMetaType>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include "platform/AppError.h"
#include "platform/DateTexts.h"
#include "platform/Settings.h"
#include "services/access/EditAccess.h"
#include "services/attendance/AttendanceViewModel.h"
#include "services/core/AppNotifications.h"
#include "services/core/LoadGuard.h"
#include "services/courses/CoursesViewModel.h"
#include "services/invitations/InvitationOpenRequest.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/Branches.h"
#include "services/sync/SyncService.h"
#include "views/lists/ListDetailSplit.h"
#include "views/lists/SectionColumns.h"
#include "views/lists/SelectionSummary.h"
#include "views/shell/CarryOverSuppleantsSheet.h"
#include "views/shell/DashboardView.h"
#include "views/shell/DetailTexts.h"
#include "views/shell/HistoricalYearBanner.h"
#include "views/shell/SidebarView.h"
#include "views/shell/StudentExportChoice.h"
#include "views/shell/SyncButtonPresentation.h"
#include "views/shell/YearActions.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/EmptyState.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/MessageBoxes.h"
#include "views/widgets/TestId.h"

namespace {

const QString kStartupViewKey = QStringLiteral("preferences.startupView");
const QString kSidebarHiddenKey = QStringLiteral("sidebar.hidden");
const QString kSidebarWidthKey = QStringLiteral("sidebar.columnWidth");
const QString kListWidthKey = QStringLiteral("list.columnWidth");
const QString kSyncEnabledKey = QStringLiteral("sync.enabled");
const QString kSyncServerKey = QStringLiteral("sync.serverURL");
const QString kPersonalTeacherKey = QStringLiteral("app.personalTeacherId");
const QString kDeadlineKey = QStringLiteral("attendance.confirmDeadlineDays");
const QStringList kAlertKeys = {
    QStringLiteral("alerts.series.length"),
    QStringLiteral("alerts.repeated.max"),
    QStringLiteral("alerts.notes.max"),
    QStringLiteral("alerts.grades.count"),
    QStringLiteral("alerts.grades.percent"),
    QStringLiteral("alerts.week.courses"),
};

QString settingText(const Settings& settings, const QString& key)
{
    if (const auto d = settings.doubleValue(key)) {
        return QString::number(*d);
    }
    if (const auto i = settings.intValue(key)) {
        return QString::number(*i);
    }
    return settings.stringValue(key).value_or(QString());
}

// The create commands and the notifications that carry them.
struct CreateRoute
{
    void (AppNotifications::*signal)();
    CreateKind kind;
};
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

// The ids a section's list keeps in the window's selections.
QStringList selectionOf(const NavSelections& selections, SidebarItem section)
{
    const auto sorted = [](const QSet<QString>& set) {
        QStringList list(set.begin(), set.end());
        list.sort();
        return list;
    };
    const auto one = [](const std::optional<QString>& id) { return id ? QStringList { *id } : QStringList(); };
    switch (section) {
    case SidebarItem::students:
        return sorted(selections.students);
    case SidebarItem::courses:
        return sorted(selections.courses);
    case SidebarItem::teachers:
        return sorted(selections.teachers);
    case SidebarItem::teachingUnits:
        return one(selections.unitId);
    case SidebarItem::attendance:
        return one(selections.sessionId);
    case SidebarItem::grades:
        return selections.evaluationId ? one(selections.evaluationId) : one(selections.jurySessionId);
    case SidebarItem::reminders:
        return one(selections.reportId);
    case SidebarItem::rooms:
        return selections.rooms ? QStringList { selections.rooms->id } : QStringList();
    default:
        return {};
    }
}

void assignSelection(NavSelections& selections, SidebarItem section, const QStringList& ids)
{
    const QSet<QString> set(ids.begin(), ids.end());
    const std::optional<QString> first = ids.isEmpty() ? std::nullopt : std::optional<QString>(ids.first());
    switch (section) {
    case SidebarItem::students:
        selections.students = set;
        break;
    case SidebarItem::courses:
        selections.courses = set;
        break;
    case SidebarItem::teachers:
        selections.teachers = set;
        break;
    case SidebarItem::teachingUnits:
        selections.unitId = first;
        break;
    case SidebarItem::attendance:
        selections.sessionId = first;
        break;
    case SidebarItem::grades:
        selections.evaluationId = first;
        selections.jurySessionId.reset();
        break;
    case SidebarItem::reminders:
        selections.reportId = first;
        break;
    case SidebarItem::rooms:
        selections.rooms
            = first ? std::optional<NavSelections::Rooms>(NavSelections::Rooms { false, *first }) : std::nullopt;
        break;
    default:
        break;
    }
}

} // namespace

MainNavigationView::MainNavigationView(Dependencies dependencies, QWidget* parent)
    : QWidget(parent)
    , m_deps(std::move(dependencies))
{
    TestId::set(this, QStringLiteral("nav.main"));
    m_calendarDay = DateTexts::today();
    m_lastYearOnScreen = yearOnScreenId();
    m_lastOptions = m_deps.options->filter().active();
    m_lastDataRevision = m_deps.sync->dataRevision();
    m_lastBranchesRevision = m_deps.branches->revision();
    m_failure = new FailureAlert(this);
    m_studentExport = new StudentExportChoice(this);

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
    if (m_deps.attendance) {
        // No alert centre yet: the alerts badge stays empty.
        m_sidebar->setCounts(0, m_deps.attendance->overdueSessionCount());
        connect(m_deps.attendance, &AttendanceViewModel::overdueSessionCountChanged, m_sidebar, [this](int count) {
            m_sidebar->setCounts(0, count);
        });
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
    m_content = TestId::set(new QStackedWidget(column), QStringLiteral("nav.content"));
    columnLayout->addWidget(m_content, 1);
    m_split->addWidget(column);
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);
    const double initialWidth
        = NavigationModel::initialSidebarWidth(m_deps.settings->doubleValue(kSidebarWidthKey).value_or(220));
    m_split->setSizes({ int(initialWidth), 1000 });
    // Arriving on the main window, the keyboard is in the sidebar.
    setFocusProxy(m_sidebar);

    m_settle = new QTimer(this);
    m_settle->setSingleShot(true);
    m_settle->setInterval(200);
    connect(m_settle, &QTimer::timeout, this, &MainNavigationView::settleSidebar);
    connect(m_split, &QSplitter::splitterMoved, this, &MainNavigationView::onSplitterMoved);

    connect(&m_model, &NavigationModel::sectionChanged, this, &MainNavigationView::onSectionChanged);
    connect(&m_model, &NavigationModel::changed, this, &MainNavigationView::onModelChanged);
    connect(m_deps.notifications, &AppNotifications::quillbrookNavigateTo, this, &MainNavigationView::onNavigateTo);
    for (const CreateRoute& route : kCreateRoutes) {
        const CreateKind kind = route.kind;
        connect(m_deps.notifications, route.signal, this, [this, kind]() { routeCreate(kind); });
    }

    connect(m_deps.years, &YearService::viewingYearIdChanged, this, &MainNavigationView::onYearOnScreenMaybeChanged);
    connect(m_deps.years, &YearService::activeYearChanged, this, &MainNavigationView::onYearOnScreenMaybeChanged);
    connect(m_deps.years, &YearService::yearsChanged, this, &MainNavigationView::onYearOnScreenMaybeChanged);
    connect(m_deps.years, &YearService::suppleantOfferChanged, this, &MainNavigationView::showCarryOverIfOffered);
    connect(m_deps.options, &ActiveOptions::branchesChanged, this, [this]() {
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
    connect(m_deps.sync, &SyncService::stateChanged, this, &MainNavigationView::refreshSyncButton);
    connect(m_deps.sync, &SyncService::holdChanged, this, &MainNavigationView::refreshSyncButton);
    connect(m_deps.sync, &SyncService::callerPendingChanged, this, &MainNavigationView::scheduleEditAccessRefresh);
    connect(m_deps.access, &EditAccess::snapshotChanged, this, &MainNavigationView::refreshToolbar);
    connect(m_deps.settings, &Settings::changed, this, [this](const QString& key) {
        if (key == kSyncEnabledKey || key == kSyncServerKey) {
            refreshSyncButton();
        }
        if (key == kSyncEnabledKey || key == kSyncServerKey || key == kPersonalTeacherKey || kAlertKeys.contains(key)) {
            scheduleEditAccessRefresh();
        }
    });

    m_editAccessTimer = new QTimer(this);
    m_editAccessTimer->setSingleShot(true);
    m_editAccessTimer->setInterval(0);
    connect(m_editAccessTimer, &QTimer::timeout, this, [this]() {
        const QString key = editAccessKey();
        if (key == m_lastEditAccessKey) {
            return;
        }
        m_lastEditAccessKey = key;
        m_deps.access->refresh();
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
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            setCalendarDay(DateTexts::today());
            armMidnight();
        }
    });

    m_sidebar->setSelection(m_model.selectedItem());
    rebuildContent();
    refreshToolbar();
}

MainNavigationView::~MainNavigationView() = default;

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
    m_back->hide();
    connect(m_back, &QToolButton::clicked, this, [this]() { m_model.back(); });
    row->addWidget(m_back);

    m_year = TestId::set(new QToolButton(bar), QStringLiteral("nav.toolbar.year"));
    m_year->setPopupMode(QToolButton::InstantPopup);
    m_year->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_year->setAutoRaise(true);
    auto* menu = new QMenu(m_year);
    m_year->setMenu(menu);
    connect(menu, &QMenu::aboutToShow, this, &MainNavigationView::refreshYearMenu);
    row->addWidget(m_year);
    row->addStretch(1);

    m_search = TestId::set(new QLineEdit(bar), QStringLiteral("nav.toolbar.search"));
    m_search->setClearButtonEnabled(true);
    m_search->setMaximumWidth(260);
    m_search->setMinimumWidth(120);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { m_model.setSearchText(text); });
    row->addWidget(m_search);

    m_syncButton = TestId::set(new QToolButton(bar), QStringLiteral("sync.toolbar.button"));
    m_syncButton->setAutoRaise(true);
    connect(m_syncButton, &QToolButton::clicked, this, [this]() { m_deps.sync->syncNow(); });
    row->addWidget(m_syncButton);

    if (m_deps.syncReport) {
        // A new report opens at once in the key window, else when the window becomes key.
        connect(m_deps.sync, &SyncService::reportRevisionChanged, this, [this]() {
            if (window()->isActiveWindow()) {
                showSyncReport();
            } else {
                m_reportWaiting = true;
            }
        });
        connect(m_deps.notifications,
            &AppNotifications::quillbrookShowSyncReport,
            this,
            &MainNavigationView::showSyncReport);
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focused) {
            if (m_reportWaiting && focused && focused == window()->windowHandle()) {
                QTimer::singleShot(0, this, &MainNavigationView::showSyncReport);
            }
        });
    }
}

void MainNavigationView::open(const NavEntry& entry)
{
    m_model.openInPlace(entry);
}

void MainNavigationView::open(const NavEntry& entry, const QString& yearId)
{
    const std::optional<AcademicYear> active = m_deps.years->activeYear();
    const std::optional<NavigationModel::YearSwitch> change
        = m_model.navigate(entry, yearId, yearOnScreenId(), active ? std::optional<QString>(active->id) : std::nullopt);
    if (change) {
        m_deps.years->setViewingYearId(change->viewingYearId);
    }
}

void MainNavigationView::showSyncReport()
{
    if (!m_deps.syncReport || !m_deps.sync->lastReport()) {
        return;
    }
    m_reportWaiting = false;
    if (m_reportPopover) {
        m_reportPopover->close();
    }
    auto* popover = TestId::set(new QFrame(this, Qt::Popup), QStringLiteral("sync.report.popover"));
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<QWidget> guard(popover);
    QWidget* content = m_deps.syncReport(popover, [guard]() {
        if (guard) {
            guard->close();
        }
    });
    if (!content) {
        delete popover;
        return;
    }
    layout->addWidget(content);
    popover->resize(popover->sizeHint()); // as wide and as high as the report it shows
    // Below the button, its right edge on the button's, kept on the screen.
    const QPoint below = m_syncButton->mapToGlobal(QPoint(m_syncButton->width(), m_syncButton->height()));
    QPoint origin(below.x() - popover->width(), below.y());
    if (const QScreen* screen = m_syncButton->screen()) {
        const QRect area = screen->availableGeometry();
        origin.setX(std::clamp(origin.x(), area.left(), std::max(area.left(), area.right() - popover->width())));
    }
    popover->move(origin);
    m_reportPopover = popover;
    popover->show();
}

void MainNavigationView::select(SidebarItem item)
{
    m_model.choose(item);
}

void MainNavigationView::resume(SidebarItem item)
{
    m_model.resume(item);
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

bool MainNavigationView::isSidebarHidden() const
{
    return m_sidebar->isHidden();
}

void MainNavigationView::setSidebarHidden(bool hidden)
{
    m_sidebar->setVisible(!hidden);
    if (m_deps.settings->boolValue(kSidebarHiddenKey).value_or(false) != hidden) {
        m_deps.settings->setBool(kSidebarHiddenKey, hidden);
    }
    refreshToolbar();
}

void MainNavigationView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_appeared) {
        m_appeared = true;
        const bool onSchedule = m_deps.invitations->startOnSchedule();
        if (onSchedule) {
            m_deps.invitations->setStartOnSchedule(false);
        }
        m_model.appear(m_deps.settings->stringValue(kStartupViewKey).value_or(QStringLiteral("dashboard")), onSchedule);
        const bool hidden = m_deps.settings->boolValue(kSidebarHiddenKey).value_or(false);
        m_sidebar->setVisible(!hidden);
        refreshToolbar();
        scheduleEditAccessRefresh();
        showCarryOverIfOffered();
    }
    if (!m_initialWidthApplied && !m_sidebar->isHidden()) {
        m_initialWidthApplied = true;
        const double width
            = NavigationModel::initialSidebarWidth(m_deps.settings->doubleValue(kSidebarWidthKey).value_or(220));
        m_split->setSizes({ int(width), std::max(m_split->width() - int(width), 1) });
    }
}

void MainNavigationView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The toolbar's tint is mixed into the current palette: a change of theme mixes it again.
    if (event->type() == QEvent::PaletteChange && m_toolbar) {
        refreshToolbar();
    }
}

void MainNavigationView::onNavigateTo(const QVariant& object)
{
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
    if (item) {
        Q_EMIT selectedItemChanged(*item);
    }
}

void MainNavigationView::onModelChanged()
{
    if (m_search->text() != m_model.searchText()) {
        const QSignalBlocker block(m_search);
        m_search->setText(m_model.searchText());
    }
    if (m_searchTarget) {
        QMetaObject::invokeMethod(m_searchTarget, "setSearchText", Q_ARG(QString, m_model.searchText()));
    }
    if (m_columns) {
        m_columns->setSearchText(m_model.searchText());
        const QStringList ids = selectionOf(m_model.selections(), selectedItem());
        if (m_columns->selection() != ids) {
            m_columns->setSelection(ids);
        }
    }
    rebuildDetail();
    refreshToolbar();
}

void MainNavigationView::rebuildContent()
{
    const std::optional<SidebarItem> item = m_model.selectedItem();
    const SidebarItem section = item.value_or(SidebarItem::dashboard);
    QWidget* screen = nullptr;
    m_section = nullptr;
    m_columns = nullptr;
    m_detailHolder = nullptr;
    m_dashboard = nullptr;
    if (section == SidebarItem::dashboard) {
        DashboardView::Dependencies deps;
        deps.queue = m_deps.queue;
        deps.years = m_deps.years;
        deps.options = m_deps.options;
        deps.access = m_deps.access;
        deps.notifications = m_deps.notifications;
        deps.settings = m_deps.settings;
        deps.courses = m_deps.courses;
        auto* dashboard = new DashboardView(
            deps,
            [this](SidebarItem target) { m_model.show(target); },
            [this](const QString& id) { m_model.openEvaluationFromDashboard(id); },
            m_content);
        m_dashboard = dashboard;
        screen = dashboard;
    } else {
        m_searchTarget.clear();
        QWidget* own = m_deps.makeSection ? m_deps.makeSection(section, m_content) : nullptr;
        m_section = own;
        auto* columns = qobject_cast<SectionColumns*>(own);
        if (own && (!columns || section == SidebarItem::mySchedule)) {
            // A screen of its own fills the content column; the toolbar's search
            // reaches it when it takes one (a "setSearchText(QString)" slot).
            screen = own;
            if (own->metaObject()->indexOfMethod("setSearchText(QString)") >= 0) {
                m_searchTarget = own;
                QMetaObject::invokeMethod(own, "setSearchText", Q_ARG(QString, m_model.searchText()));
            }
        } else if (section == SidebarItem::mySchedule) {
            screen = new EmptyState(SidebarItems::icon(section),
                SidebarItems::title(section),
                QString(),
                {},
                {},
                QStringLiteral("nav.empty-state.action"),
                m_content);
        } else {
            QWidget* list = own;
            if (!list) {
                list = new EmptyState(SidebarItems::icon(section),
                    SidebarItems::title(section),
                    QString(),
                    {},
                    {},
                    QStringLiteral("nav.empty-state.action"));
            }
            auto* holder = TestId::set(new QWidget, QStringLiteral("nav.detail"));
            holder->setAutoFillBackground(true);
            holder->setBackgroundRole(QPalette::Window);
            auto* holderLayout = new QVBoxLayout(holder);
            holderLayout->setContentsMargins(0, 0, 0, 0);
            m_detailHolder = holder;
            m_columns = columns;
            if (columns) {
                columns->setSelection(selectionOf(m_model.selections(), section));
                columns->setSearchText(m_model.searchText());
                connect(columns, &SectionColumns::selectionChanged, this, [this, section](const QStringList& ids) {
                    NavSelections selections = m_model.selections();
                    assignSelection(selections, section, ids);
                    m_model.setSelections(selections);
                });
                connect(columns,
                    &SectionColumns::openRequested,
                    this,
                    [this](RecordKind record, const QString& id, const QString& yearId) {
                        const NavEntry entry { record, id };
                        if (yearId.isEmpty()) {
                            open(entry);
                        } else {
                            open(entry, yearId);
                        }
                    });
            }
            screen = new ListDetailSplit(
                kListWidthKey, 380, ListDetailWidth::Bounds {}, list, holder, *m_deps.settings, m_content);
        }
    }
    TestId::set(screen, { QStringLiteral("nav.section"), SidebarItems::rawValue(section) });
    while (m_content->count() > 0) {
        QWidget* old = m_content->widget(0);
        m_content->removeWidget(old);
        old->deleteLater();
    }
    m_content->addWidget(screen);
    m_content->setCurrentWidget(screen);
    m_detailKey.clear();
    rebuildDetail();
    refreshToolbar();
    deliverPendingCreate();
}

void MainNavigationView::rebuildDetail()
{
    if (!m_detailHolder) {
        return;
    }
    // Built from the section and its selection only: a search typed in the toolbar
    // leaves the record on screen as it is.
    const SidebarItem section = selectedItem();
    const NavSelections& selections = m_model.selections();
    QStringList key { SidebarItems::rawValue(section) };
    key << selectionOf(selections, section);
    if (section == SidebarItem::grades) {
        key << (selections.evaluationId ? QStringLiteral("evaluation") : QStringLiteral("jury"));
    }
    key << yearOnScreenId().value_or(QString()) << QString::number(m_deps.sync->dataRevision());
    const QString detailKey = key.join(QChar(0x1f));
    if (detailKey == m_detailKey && m_detailHolder->layout()->count() > 0) {
        return;
    }
    m_detailKey = detailKey;
    QLayout* layout = m_detailHolder->layout();
    while (QLayoutItem* child = layout->takeAt(0)) {
        if (QWidget* widget = child->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete child;
    }
    layout->addWidget(makeDetail(m_detailHolder));
}

QWidget* MainNavigationView::makeDetail(QWidget* parent)
{
    const SidebarItem section = selectedItem();
    const QStringList ids = selectionOf(m_model.selections(), section);
    if (m_columns) {
        if (QWidget* own = m_columns->makeDetail(ids, parent)) {
            return own;
        }
    }
    const bool summarised
        = section == SidebarItem::students || section == SidebarItem::courses || section == SidebarItem::teachers;
    if (summarised && ids.size() >= 2) {
        QList<SelectionSummary::Row> rows = m_columns ? m_columns->summaryRows(ids) : QList<SelectionSummary::Row>();
        if (rows.isEmpty() && section == SidebarItem::courses && m_deps.courses) {
            for (const Course& course : m_deps.courses->courses()) {
                if (ids.contains(course.id)) {
                    rows.append({ course.code, course.name });
                }
            }
            std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
                return a.code != b.code ? a.code < b.code : a.name < b.name;
            });
        }
        return new SelectionSummary(
            DetailTexts::summaryModule(section),
            DetailTexts::summaryTitle(section, int(ids.size())),
            rows,
            [](BulkMenuPart, QWidget*) { return QList<QWidget*>(); },
            parent);
    }
    const DetailTexts::EmptyText text = DetailTexts::empty(section);
    return new EmptyState(
        text.icon, text.title, text.subtitle, {}, {}, QStringLiteral("nav.empty-state.action"), parent);
}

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
        const QString word = NavEntry::kindWord(stack.last().kind);
        m_back->setText(word);
        m_back->setToolTip(QStringLiteral("Retour : ") + word);
    }

    const std::optional<AcademicYear> year = m_deps.years->viewingYear();
    const bool past = m_deps.years->viewingYearId().has_value();
    m_year->setText(YearActions::label(year));
    m_year->setIcon(past ? Icons::icon(QStringLiteral("clock.arrow.circlepath")) : QIcon());
    m_year->setToolTip(YearActions::help(m_deps.years->viewingYearId(), m_deps.years->activeYear()));
    QPalette tinted = palette();
    if (past) {
        const QColor base = palette().color(QPalette::Window);
        const QColor tint = HistoricalYearBanner::tint();
        const double a = tint.alphaF();
        tinted.setColor(QPalette::Window,
            QColor::fromRgbF(base.redF() * (1 - a) + tint.redF() * a,
                base.greenF() * (1 - a) + tint.greenF() * a,
                base.blueF() * (1 - a) + tint.blueF() * a));
    }
    m_toolbar->setPalette(tinted);
    m_toolbar->setProperty("historical", past);

    const QString prompt = DetailTexts::searchPrompt(m_model.selectedItem());
    // No search field that nothing would read.
    m_search->setVisible(!prompt.isEmpty() && (m_columns || m_searchTarget));
    m_search->setPlaceholderText(prompt);
    m_search->setAccessibleName(prompt);
    refreshSyncButton();
}

void MainNavigationView::refreshSyncButton()
{
    SyncButtonPresentation::Inputs inputs;
    inputs.synchronised = m_deps.sync->mode() == SyncMode::Synchronised;
    if (const std::optional<SyncHold>& hold = m_deps.sync->hold()) {
        inputs.hold = hold->kind == SyncHold::Kind::appTooOld ? SyncButtonPresentation::Hold::appTooOld
                                                              : SyncButtonPresentation::Hold::serverBehind;
    }
    const SyncService::State& state = m_deps.sync->state();
    switch (state.phase) {
    case SyncService::State::Phase::idle:
        inputs.state = SyncButtonPresentation::State::idle;
        break;
    case SyncService::State::Phase::pushing:
        inputs.state = SyncButtonPresentation::State::pushing;
        break;
    case SyncService::State::Phase::pulling:
        inputs.state = SyncButtonPresentation::State::pulling;
        break;
    case SyncService::State::Phase::success:
        inputs.state = SyncButtonPresentation::State::success;
        inputs.succeededAt = state.at;
        break;
    case SyncService::State::Phase::failure:
        inputs.state = SyncButtonPresentation::State::failure;
        inputs.failureMessage = state.message;
        break;
    }
    inputs.warnings = m_deps.sync->reportWarnings();
    m_syncButton->setEnabled(SyncButtonPresentation::enabled(inputs));
    m_syncButton->setToolTip(SyncButtonPresentation::help(inputs));
    switch (SyncButtonPresentation::look(inputs)) {
    case SyncButtonPresentation::Look::offline:
        m_syncButton->setIcon(Icons::drawn(QStringLiteral("icloud.slash"), palette().color(QPalette::PlaceholderText)));
        m_syncButton->setText(QStringLiteral("Hors ligne"));
        m_syncButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        break;
    default:
        m_syncButton->setIcon(Icons::icon(QStringLiteral("arrow.triangle.2.circlepath")));
        m_syncButton->setText(QStringLiteral("Synchroniser"));
        m_syncButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
        break;
    }
    m_syncButton->setAccessibleName(m_syncButton->toolTip());
}

void MainNavigationView::refreshYearMenu()
{
    QMenu* menu = m_year->menu();
    menu->clear();
    YearActions::MenuInputs inputs;
    inputs.years = m_deps.years->years();
    inputs.activeYear = m_deps.years->activeYear();
    inputs.viewingYearId = m_deps.years->viewingYearId();
    inputs.yearOnScreen = m_deps.years->viewingYear();
    inputs.canCreateYear = m_deps.access->canEditShared(QStringLiteral("academic_years"));
    // The promotion sheet belongs to the promotion screens; its entries come with it.
    inputs.canPromote = false;
    inputs.canDeleteYearOnScreen = inputs.yearOnScreen
        && m_deps.access->canEditShared(QStringLiteral("academic_years"), inputs.yearOnScreen->id);
    for (const YearActions::MenuEntry& entry : YearActions::menu(inputs)) {
        if (entry.kind == YearActions::MenuEntry::Kind::separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(entry.text);
        action->setObjectName(entry.testId);
        if (!entry.symbol.isEmpty()) {
            action->setIcon(Icons::icon(entry.symbol));
        }
        const QString yearId = entry.yearId;
        switch (entry.kind) {
        case YearActions::MenuEntry::Kind::year:
            action->setCheckable(true);
            action->setChecked(entry.checked);
            connect(action, &QAction::triggered, this, [this, yearId]() { chooseYear(yearId); });
            break;
        case YearActions::MenuEntry::Kind::create:
            connect(action, &QAction::triggered, this, &MainNavigationView::openCreateYearDialog);
            break;
        case YearActions::MenuEntry::Kind::remove:
            connect(action, &QAction::triggered, this, [this]() {
                if (const std::optional<AcademicYear> year = m_deps.years->viewingYear()) {
                    askToDeleteYear(*year);
                }
            });
            break;
        default:
            break;
        }
    }
}

void MainNavigationView::chooseYear(const QString& yearId)
{
    m_deps.years->setViewingYearId(YearActions::viewingIdFor(yearId, m_deps.years->activeYear()));
}

void MainNavigationView::openCreateYearDialog()
{
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setObjectName(QStringLiteral("nav.year-create"));
    dialog->setWindowTitle(QStringLiteral("Nouvelle année académique"));
    auto* column = new QVBoxLayout(dialog);
    auto* title = new QLabel(QStringLiteral("Nouvelle année académique"), dialog);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    column->addWidget(title);
    auto* message = new QLabel(QStringLiteral("Entrez le libellé de la nouvelle année (ex : 2025-2026)."), dialog);
    message->setWordWrap(true);
    column->addWidget(message);
    auto* field = TestId::set(new QLineEdit(dialog), QStringLiteral("nav.year-create.label"));
    field->setPlaceholderText(QStringLiteral("Ex : 2025-2026"));
    column->addWidget(field);
    auto* buttons = new QDialogButtonBox(dialog);
    auto* cancel = TestId::set(buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole),
        QStringLiteral("nav.year-create.cancel"));
    auto* create = TestId::set(buttons->addButton(QStringLiteral("Créer"), QDialogButtonBox::AcceptRole),
        QStringLiteral("nav.year-create.create"));
    create->setDefault(true);
    Q_UNUSED(cancel);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, dialog, [this, dialog, field]() {
        const QString label = field->text();
        field->clear();
        dialog->accept();
        createYear(label);
    });
    dialog->open();
}

QCoro::Task<> MainNavigationView::createYear(QString label)
{
    if (label.trimmed().isEmpty()) {
        co_return;
    }
    if (!m_deps.access->canEditShared(QStringLiteral("academic_years"))) {
        co_return;
    }
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    std::optional<AcademicYear> duplicate;
    std::optional<QString> failure;
    try {
        co_await m_deps.years->createYear(label);
    } catch (const YearAlreadyExistsError& error) {
        duplicate = error.existingYear();
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error);
    }
    if (!ticket.isCurrent()) {
        co_return;
    }
    if (duplicate) {
        const AcademicYear year = *duplicate;
        MessageBoxes::open(this,
            { QStringLiteral("Année déjà existante"),
                YearActions::duplicateMessage(year),
                { { YearActions::duplicateSelectText(year), QMessageBox::AcceptRole },
                    { QStringLiteral("Annuler"), QMessageBox::RejectRole } } },
            [this, year](QMessageBox::ButtonRole role) {
                if (role == QMessageBox::AcceptRole) {
                    chooseYear(year.id);
                }
            });
        co_return;
    }
    if (failure) {
        m_failure->setMessage(QStringLiteral("Année non créée : ") + *failure);
        co_return;
    }
    co_await reloadAllViewModels();
}

QCoro::Task<> MainNavigationView::deleteYear(AcademicYear year)
{
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    std::optional<QString> failure;
    try {
        co_await m_deps.years->deleteYear(year);
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error);
    }
    if (!ticket.isCurrent()) {
        co_return;
    }
    if (failure) {
        m_failure->setMessage(QStringLiteral("Année non supprimée : ") + *failure);
    }
    // A failed deletion reloads as well: part of it may have been seen by the stores.
    co_await reloadAllViewModels();
}

QCoro::Task<> MainNavigationView::askToDeleteYear(AcademicYear year)
{
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    const std::optional<YearService::YearDeletionImpact> impact = co_await m_deps.years->deletionImpact(year);
    if (!ticket.isCurrent()) {
        co_return;
    }
    MessageBoxes::open(this,
        { YearActions::deletionTitle(year),
            YearActions::deletionMessage(impact, year),
            { { QStringLiteral("Supprimer"), QMessageBox::DestructiveRole },
                { QStringLiteral("Annuler"), QMessageBox::RejectRole } },
            QMessageBox::Warning },
        [this, year](QMessageBox::ButtonRole role) {
            if (role != QMessageBox::DestructiveRole
                || !m_deps.access->canEditShared(QStringLiteral("academic_years"), year.id)) {
                return;
            }
            deleteYear(year);
        });
}

void MainNavigationView::showCarryOverIfOffered()
{
    const std::optional<YearService::SuppleantOffer> offer = m_deps.years->suppleantOffer();
    if (!offer || m_carryOver || !m_appeared) {
        return;
    }
    auto* sheet = new CarryOverSuppleantsSheet(
        *offer,
        *m_deps.years,
        // Carried substitutes change the course teams every store shows; the sheet is
        // this view's child, so the view outlives it.
        [this]() { return reloadAllViewModels(); },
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
    if (m_dashboard) {
        m_dashboard->followYear();
    }
    m_model.yearChanged();
    scheduleEditAccessRefresh();
    runYearChange();
}

QCoro::Task<> MainNavigationView::runYearChange()
{
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    co_await reloadAllViewModels();
    if (!ticket.isCurrent()) {
        co_return;
    }
    m_model.yearReloaded();
}

QCoro::Task<> MainNavigationView::reloadAllViewModels()
{
    co_await m_deps.reloadStores();
}

void MainNavigationView::followDataRevision(qint64 revision)
{
    if (revision == m_lastDataRevision) {
        return;
    }
    m_lastDataRevision = revision;
    // A round that changed data rebuilds the full-width screen and the detail, not the list.
    if (m_dashboard) {
        rebuildContent();
    } else {
        rebuildDetail();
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
    // Only the stores that hold their records today can say a record is gone.
    m_model.prune([this](NavEntry::Kind kind, const QString& id) {
        if (kind == NavEntry::Kind::course && m_deps.courses) {
            const QList<Course>& courses = m_deps.courses->courses();
            return std::any_of(courses.begin(), courses.end(), [&](const Course& c) { return c.id == id; });
        }
        return true;
    });
}

QString MainNavigationView::editAccessKey() const
{
    QList<int> options(m_lastOptions.begin(), m_lastOptions.end());
    std::sort(options.begin(), options.end());
    QStringList optionTexts;
    for (int option : options) {
        optionTexts << QString::number(option);
    }
    QStringList fields;
    fields << (m_deps.sync->mode() == SyncMode::Synchronised ? QStringLiteral("synchronised")
                                                             : QStringLiteral("offline"))
           << m_calendarDay << yearOnScreenId().value_or(QString())
           << (m_deps.sync->callerPending() ? QStringLiteral("true") : QStringLiteral("false"))
           << m_deps.sync->callerTeacherId().value_or(QString()) << QString::number(m_deps.sync->dataRevision())
           << QStringLiteral("idle") << m_deps.settings->stringValue(kPersonalTeacherKey).value_or(QString())
           << (m_deps.years->activeYear() ? m_deps.years->activeYear()->id : QString())
           << QLatin1Char('[') + optionTexts.join(QLatin1Char(',')) + QLatin1Char(']');
    for (const QString& key : kAlertKeys) {
        fields << settingText(*m_deps.settings, key);
    }
    return fields.join(QLatin1Char('|'));
}

void MainNavigationView::scheduleEditAccessRefresh()
{
    if (m_appeared) {
        m_editAccessTimer->start();
    }
}

void MainNavigationView::armMidnight()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime next = NavigationModel::nextLocalDay(now);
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
    deliverPendingCreate();
}

// A list screen that is on screen receives the create commands of its section.
void MainNavigationView::deliverPendingCreate()
{
    if (!m_columns) {
        return;
    }
    const SidebarItem section = selectedItem();
    const std::pair<CreateKind, const char*> kinds[] = {
        { CreateKind::student, "" },
        { CreateKind::teacher, "" },
        { CreateKind::course, "" },
        { CreateKind::teachingUnit, "" },
        { CreateKind::evaluation, "evaluation" },
        { CreateKind::jury, "jury" },
        { CreateKind::attendance, "" },
        { CreateKind::report, "" },
    };
    for (const auto& [kind, word] : kinds) {
        if (NavigationModel::section(kind) == section && m_model.takePendingCreate(kind)) {
            m_columns->createRequested(QString::fromLatin1(word));
        }
    }
}

void MainNavigationView::onSplitterMoved()
{
    m_sidebar->setMetricsWidth(m_sidebar->width());
    if (QApplication::mouseButtons() & Qt::LeftButton) {
        m_settle->start();
    }
}

// Once the drag of the sidebar's edge rests: out of the band between the two useful
// widths, and the width kept for the next window.
void MainNavigationView::settleSidebar()
{
    if (QApplication::mouseButtons() & Qt::LeftButton) {
        m_settle->start();
        return;
    }
    const double width = m_sidebar->width();
    if (width <= 0) {
        return;
    }
    const double settled = NavigationModel::settledSidebarWidth(width);
    if (settled != width) {
        const int total = m_split->width();
        m_split->setSizes({ int(settled), std::max(total - int(settled), 1) });
    }
    m_deps.settings->setDouble(kSidebarWidthKey, settled);
}
