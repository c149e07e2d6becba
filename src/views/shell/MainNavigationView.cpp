#include "views/shell/MainNavigationView.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QMetaType>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "services/auth/AuthenticationService.h"
#include "services/core/AppNotifications.h"
#include "services/invitations/InvitationOpenRequest.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/EmptyState.h"
#include "views/widgets/TestId.h"

namespace {

constexpr int kSidebarWidth = 220;
constexpr int kBannerPadding = 10;
constexpr int kRawValueRole = Qt::UserRole + 1;

} // namespace

MainNavigationView::MainNavigationView(QWidget* parent)
    : MainNavigationView(Dependencies{}, parent)
{
}

MainNavigationView::MainNavigationView(Dependencies dependencies, QWidget* parent)
    : QWidget(parent)
    , m_deps(std::move(dependencies))
{
    if (!m_deps.lock) {
        m_deps.lock = []() { AuthenticationService::shared().lock(); };
    }
    if (!m_deps.invitations) {
        m_deps.invitations = &InvitationOpenRequest::shared();
    }
    if (!m_deps.notifications) {
        m_deps.notifications = &AppNotifications::shared();
    }
    TestId::set(this, QStringLiteral("nav.main"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* sidebarPane = new QWidget(this);
    sidebarPane->setFixedWidth(kSidebarWidth);
    m_sidebarColumn = new QVBoxLayout(sidebarPane);
    m_sidebarColumn->setContentsMargins(0, 0, 0, 0);
    m_sidebarColumn->setSpacing(0);

    m_sidebar = TestId::set(new QListWidget(sidebarPane), QStringLiteral("nav.sidebar"));
    m_sidebar->setFrameShape(QFrame::NoFrame);
    m_sidebar->setIconSize(QSize(18, 18));
    m_sidebar->setSpacing(1);
    m_sidebar->setSelectionMode(QAbstractItemView::SingleSelection);
    for (SidebarItem item : SidebarItems::all()) {
        auto* entry = new QListWidgetItem(Icons::icon(SidebarItems::icon(item)), SidebarItems::title(item));
        entry->setData(kRawValueRole, SidebarItems::rawValue(item));
        m_sidebar->addItem(entry);
    }
    m_sidebarColumn->addWidget(m_sidebar, 1);
    setFocusProxy(m_sidebar);

    m_lockButton = TestId::set(new QToolButton(sidebarPane), QStringLiteral("nav.sidebar-lock"));
    m_lockButton->setIcon(Icons::icon(QStringLiteral("lock.fill")));
    m_lockButton->setText(QStringLiteral("Verrouiller"));
    m_lockButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_lockButton->setToolTip(QStringLiteral("Verrouiller Quillbrook"));
    m_lockButton->setAccessibleName(QStringLiteral("Verrouiller l'application"));
    m_lockButton->setAutoRaise(true);
    ClickableCursor::apply(m_lockButton);
    connect(m_lockButton, &QToolButton::clicked, this, [this]() { m_deps.lock(); });
    auto* lockBar = new QHBoxLayout;
    lockBar->setContentsMargins(14, 10, 14, 10);
    lockBar->addWidget(m_lockButton);
    lockBar->addStretch(1);
    m_sidebarColumn->addLayout(lockBar);
    row->addWidget(sidebarPane);

    m_content = TestId::set(new QStackedWidget(this), QStringLiteral("nav.content"));
    row->addWidget(m_content, 1);

    connect(m_sidebar, &QListWidget::currentRowChanged, this, &MainNavigationView::onSidebarRowChanged);
    connect(m_deps.notifications, &AppNotifications::quillbrookNavigateTo, this, &MainNavigationView::onNavigateTo);

    m_sidebar->setCurrentRow(static_cast<int>(m_selected));
    showContent(m_selected);
}

void MainNavigationView::select(SidebarItem item)
{
    const bool changed = item != m_selected;
    m_selected = item;
    // The screens' own back stacks come with them; a selection starts the section anew.
    showContent(item);
    if (m_sidebar->currentRow() != static_cast<int>(item)) {
        const QSignalBlocker block(m_sidebar);
        m_sidebar->setCurrentRow(static_cast<int>(item));
    }
    if (changed) {
        Q_EMIT selectedItemChanged(item);
    }
}

void MainNavigationView::setHasBannerAbove(bool hasBannerAbove)
{
    m_hasBannerAbove = hasBannerAbove;
    m_sidebarColumn->setContentsMargins(0, hasBannerAbove ? kBannerPadding : 0, 0, 0);
}

QWidget* MainNavigationView::currentContent() const
{
    return m_content->currentWidget();
}

void MainNavigationView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_appeared) {
        return;
    }
    m_appeared = true;
    if (m_deps.invitations->startOnSchedule()) {
        m_deps.invitations->setStartOnSchedule(false);
        select(SidebarItem::mySchedule);
    }
}

void MainNavigationView::onNavigateTo(const QVariant& object)
{
    if (object.metaType().id() != QMetaType::QString) {
        return;
    }
    if (const auto item = SidebarItems::fromRawValue(object.toString())) {
        select(*item);
    }
}

void MainNavigationView::onSidebarRowChanged(int row)
{
    if (row < 0 || row >= SidebarItems::all().size()) {
        return;
    }
    select(SidebarItems::all().at(row));
}

void MainNavigationView::showContent(SidebarItem item)
{
    while (m_content->count() > 0) {
        QWidget* old = m_content->widget(0);
        m_content->removeWidget(old);
        old->deleteLater();
    }
    QWidget* section = m_deps.makeSection ? m_deps.makeSection(item, m_content) : nullptr;
    if (!section) {
        section = new EmptyState(SidebarItems::icon(item), SidebarItems::title(item), QString());
    }
    TestId::set(section, { QStringLiteral("nav.section"), SidebarItems::rawValue(item) });
    m_content->addWidget(section);
    m_content->setCurrentWidget(section);
}
