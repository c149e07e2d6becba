/*
 * Shows the dashboard page and rebuilds it whole whenever its inputs change, instead of updating
 * widgets in place. Signals from the years, options, rights and courses lead either to a reload or
 * straight to rebuild(), which picks a loading page, an empty state or the full content. Loads are
 * keyed: reloadIfNeeded compares the year, options, period and custom range with those of the last
 * load and does nothing when they match. The loader's changed signal then brings the new figures
 * to the screen. State that must survive a rebuild, such as the custom range, therefore lives in
 * the view and not in the widgets.
 */
#include "views/shell/DashboardView.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "models/common/NumberTexts.h"
#include "platform/Settings.h"
#include "services/access/EditAccess.h"
#include "services/core/AppNotifications.h"
#include "services/courses/CoursesViewModel.h"
#include "services/dashboard/DashboardStatsLoader.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "views/shell/DashboardCards.h"
#include "views/shell/DashboardTexts.h"
#include "views/style/Icons.h"
#include "views/widgets/DateField.h"
#include "views/widgets/EditAccessFollowing.h"
#include "views/widgets/EmptyState.h"
#include "views/widgets/FloatingActionButton.h"
#include "views/widgets/FlowLayout.h"
#include "views/widgets/LoadingState.h"
#include "views/widgets/PageScrollArea.h"
#include "views/widgets/TestId.h"

namespace {

// A rounded box drawn behind its children: the blocks of the statistics and of the
// latest evaluations.
class Box : public QFrame
{
public:
    Box(const QColor& border, QWidget* parent)
        : QFrame(parent)
        , m_border(border)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps the 1-pixel outline sharp and inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(m_border, 1));
        painter.setBrush(palette().color(QPalette::Base));
        painter.drawRoundedRect(box, 10, 10);
    }

private:
    QColor m_border;
};

// The red banner of the waiting alerts.
class AlertsBanner : public QFrame
{
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor red = Colours::named(Colours::Named::Red, palette());
        painter.setPen(QPen(Colours::withOpacity(red, 0.35), 1));
        painter.setBrush(Colours::withOpacity(red, 0.1));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

// Scales the label's own font, so headings follow the application's font size; the page title
// passes 1.6 in place of the default.
QLabel* headline(const QString& text, QWidget* parent, double scale = 1.1)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
    return label;
}

// The text form of the custom range's dates: the pickers parse it and write it back, so both
// directions must share this format.
const QString kDayFormat = QStringLiteral("yyyy-MM-dd");

// The four statistic cards: one row, or two rows of two when a row would leave a
// card too narrow for its figure and title.
class CardsRow : public QWidget
{
public:
    explicit CardsRow(QWidget* parent)
        : QWidget(parent)
        , m_grid(new QGridLayout(this))
    {
        m_grid->setContentsMargins(0, 0, 0, 0);
        m_grid->setSpacing(12);
    }
    void add(QWidget* card)
    {
        // The caller creates the card with a parent; this list only remembers the order, which
        // decides each card's place in the grid.
        m_cards.append(card);
        place();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        place();
    }

private:
    void place()
    {
        // Four cards of 170 and three gaps of 12 make 716, and anything narrower gets two columns.
        // A width of 0 means there is no size yet, and four columns are assumed.
        const int columns = width() > 0 && width() < 4 * 170 + 36 ? 2 : 4;
        // Nothing to do while both the column count and the number of cards are as last placed.
        // Most resizes end here, which also stops the resizes caused by placing the cards from
        // placing them again.
        if (columns == m_columns && m_placed == m_cards.size()) {
            return;
        }
        m_columns = columns;
        m_placed = int(m_cards.size());
        // Takes every card out before adding any back, so that none stays in a cell of the former
        // arrangement.
        for (QWidget* card : m_cards) {
            m_grid->removeWidget(card);
        }
        for (int i = 0; i < m_cards.size(); ++i) {
            // Fills row by row: in two columns the card at index 3 goes to row 1, column 1. Top
            // alignment lets each card keep its own height beside a taller one.
            m_grid->addWidget(m_cards.at(i), i / columns, i % columns, Qt::AlignTop);
        }
        // Goes over all four columns, not just those in use: after a change from four to two, the
        // empty ones would otherwise keep their stretch and claim half the width.
        for (int c = 0; c < 4; ++c) {
            m_grid->setColumnStretch(c, c < columns ? 1 : 0);
        }
    }

    QGridLayout* m_grid;
    QList<QWidget*> m_cards;
    int m_columns = 0;
    int m_placed = -1;
};

} // namespace

// Connects the sources and shows a first page, but starts no load itself; that comes with the
// first showEvent or a signal from the years or options.
DashboardView::DashboardView(Dependencies dependencies,
    std::function<void(SidebarItem)> onNavigateTo,
    std::function<void(const QString&)> onNavigateToEvaluation,
    QWidget* parent)
    : QWidget(parent)
    , m_deps(std::move(dependencies))
    , m_onNavigateTo(std::move(onNavigateTo))
    , m_onNavigateToEvaluation(std::move(onNavigateToEvaluation))
{
    TestId::set(this, QStringLiteral("dashboard"));
    setWindowTitle(QStringLiteral("Tableau de bord"));
    m_loader = m_deps.loader(this);
    m_stack = new QStackedLayout(this);
    // Recorded before the signals are connected, so that followYear compares with the year the
    // view started on and does not take the first signal for a change.
    m_lastYearId = yearId();
    connect(m_loader, &DashboardStatsLoader::changed, this, [this]() {
        // After the first figures, a reload of the same year keeps them on screen until
        // the new ones arrive.
        if (!m_loader->isLoading()) {
            // Once a load has ended, the figures are no longer those of a previous year, so later
            // reloads may keep them on screen.
            m_yearPending = false;
        }
        // The rebuild is skipped in one case: a load is running, earlier figures exist and the
        // year is the same. A finished load rebuilds with the new figures, and a load after a
        // change of year rebuilds to show the loading page.
        if (!(m_loader->isLoading() && m_loader->hasLoaded() && !m_yearPending)) {
            rebuild();
        }
    });
    // One change may raise several of these signals. That is harmless, as followYear compares year
    // ids and reloadIfNeeded compares keys, so repeats start no further load.
    connect(m_deps.years, &YearService::viewingYearIdChanged, this, &DashboardView::followYear);
    connect(m_deps.years, &YearService::activeYearChanged, this, &DashboardView::followYear);
    connect(m_deps.years, &YearService::yearsChanged, this, &DashboardView::followYear);
    connect(m_deps.options, &ActiveOptions::branchesChanged, this, [this]() { reloadIfNeeded(); });
    // The offer to create a year follows the rights, which the first publication gives.
    if (m_deps.access) {
        EditAccessFollowing::refreshOnPublication(*m_deps.access, this, &DashboardView::rebuild);
        connect(m_deps.access, &EditAccess::loaded, this, &DashboardView::rebuild);
    }
    if (m_deps.courses) {
        // The quick actions pass the course ids to the rights check, so a change in the courses
        // can change which buttons appear.
        connect(m_deps.courses, &CoursesViewModel::coursesChanged, this, &DashboardView::rebuild);
    }
    // Comes last because it needs the loader and the stack.
    rebuild();
}

std::optional<QString> DashboardView::yearId() const
{
    const std::optional<AcademicYear> year = m_deps.years->viewingYear();
    return year ? std::optional<QString>(year->id) : std::nullopt;
}

QString DashboardView::statsPeriod() const
{
    // The whole year is the default until a period has been stored.
    return m_deps.settings->stringValue(DashboardStatsRead::periodKey()).value_or(QStringLiteral("year"));
}

QString DashboardView::loadKey() const
{
    // Covers the year, options, period and range that a load depends on. An input added to the
    // load has to be added here as well, or reloadIfNeeded would not notice when it changes.
    return DashboardStatsRead::loadKey(yearId(), m_deps.options->filter().active(), statsPeriod(), m_range);
}

void DashboardView::followYear()
{
    // Custom dates belong to the year they were chosen in, so a new year drops them. Both the
    // range and m_yearPending must be set before the reload: the key includes the range, and the
    // flag makes the loading page replace the old year's figures.
    if (yearId() != m_lastYearId) {
        m_lastYearId = yearId();
        m_range.reset();
        m_yearPending = true;
    }
    reloadIfNeeded();
}

void DashboardView::reloadIfNeeded(bool force)
{
    const QString key = loadKey();
    // m_everLoaded lets the first call through whatever the key is; force skips the comparison
    // altogether.
    if (!force && m_everLoaded && key == m_loadedKey) {
        return;
    }
    // Noted before the load starts, so that a second call with the same inputs during the load
    // does not begin another.
    m_everLoaded = true;
    m_loadedKey = key;
    m_loader->load(yearId(), statsPeriod(), m_range, m_deps.options->filter());
}

// For data that changed under unchanged inputs. reloadIfNeeded would see the same key and do
// nothing, so the loader is asked to refresh directly.
void DashboardView::followData()
{
    // A change of year may reach the window's other parts first: it is followed as such.
    if (!m_everLoaded || loadKey() != m_loadedKey) {
        followYear();
        return;
    }
    m_loader->refresh(yearId(), statsPeriod(), m_range, m_deps.options->filter());
}

void DashboardView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs each time the page is shown, but loads only the first time or if the inputs have
    // changed since.
    reloadIfNeeded();
}

void DashboardView::refreshBanner()
{
    // The banner has no updating of its own: buildContent reads the alert count afresh, so the
    // whole page is built again.
    rebuild();
}

void DashboardView::rebuild()
{
    QWidget* next = nullptr;
    // The quick actions and the offer to create a year follow the rights: until they are
    // read, the page waits with the figures, so that its actions appear at once.
    const bool rightsPending = m_deps.access && !m_deps.access->hasLoaded();
    // A reload of the same year does not bring the loading page back. It is for pending rights, a
    // first load, or a load after a change of year.
    if (rightsPending || (m_loader->isLoading() && (!m_loader->hasLoaded() || m_yearPending))) {
        next = new LoadingState(QStringLiteral("Chargement…"), this);
    } else if (!m_deps.years->viewingYear()) {
        // Years are made from the toolbar's year menu; its entry is offered here too
        // to whoever may create one.
        const bool canCreate
            = m_deps.createYear && (!m_deps.access || m_deps.access->canEditShared(QStringLiteral("academic_years")));
        // Without the right to create a year, the caption and the callback are both empty, while
        // the explanation stays.
        next = new EmptyState(QStringLiteral("calendar.badge.exclamationmark"),
            QStringLiteral("Aucune année active"),
            EmptyState::noYearText(),
            canCreate ? QStringLiteral("Nouvelle année académique…") : QString(),
            canCreate ? m_deps.createYear : std::function<void()>(),
            QStringLiteral("nav.empty-state.action"),
            this);
    } else {
        next = buildContent();
    }
    // Keep the scroll position of the figures a reload replaces.
    int scroll = 0;
    if (auto* old = qobject_cast<QScrollArea*>(m_page)) {
        scroll = old->verticalScrollBar() ? old->verticalScrollBar()->value() : 0;
    }
    // The new page is added and made current before the old one is removed, so the stack always
    // has a page to show.
    m_stack->addWidget(next);
    m_stack->setCurrentWidget(next);
    if (m_page) {
        m_stack->removeWidget(m_page);
        // Deletion has to wait for the event loop: a rebuild can start from a signal of a widget
        // on the old page, such as the period box by way of onPeriodPicked, and deleting at once
        // would destroy the sender in the middle of its signal.
        m_page->deleteLater();
    }
    m_page = next;
    if (auto* area = qobject_cast<QScrollArea*>(next)) {
        area->verticalScrollBar()->setValue(scroll);
    }
}

// Lays the blocks out from top to bottom from the loader's current figures. Each call creates new
// widgets, so nothing outside should hold pointers to them across a rebuild.
QWidget* DashboardView::buildContent()
{
    auto* area = new PageScrollArea(this, PageScrollArea::TabStop::contentOnly); // its actions and cards
    area->setObjectName(QStringLiteral("dashboard.scroll"));
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(area);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(28);

    const int alerts = m_deps.alertCount ? m_deps.alertCount() : 0;
    // Counts as done unless both callbacks exist and alertsCounted returns false; without a source
    // of alerts there is nothing to wait for.
    const bool counted = !m_deps.alertCount || !m_deps.alertsCounted || m_deps.alertsCounted();
    if (alerts >= 1 || !counted) {
        // Not counted yet: an unseen banner keeps its place above the title.
        auto* banner = TestId::set(new AlertsBanner(body),
            counted ? QStringLiteral("dashboard.alerts.banner") : QStringLiteral("dashboard.alerts.slot"));
        auto* row = new QHBoxLayout(banner);
        row->setContentsMargins(12, 9, 12, 9);
        row->setSpacing(10);
        // While the count is pending the text uses 1, so the hidden banner has the height of a
        // real one.
        auto* text = new QLabel(DashboardTexts::alertsBanner(std::max(alerts, 1)), banner);
        text->setTextFormat(Qt::PlainText);
        QFont font = text->font();
        font.setWeight(QFont::DemiBold);
        text->setFont(font);
        QPalette red = text->palette();
        // Set on the label's own palette because QLabel draws its text in WindowText; the button
        // beside it keeps its usual colours.
        red.setColor(QPalette::WindowText, Colours::named(Colours::Named::Red, palette()));
        text->setPalette(red);
        row->addWidget(text, 1);
        auto* open = TestId::set(
            new QPushButton(QStringLiteral("Voir les alertes"), banner), QStringLiteral("dashboard.alerts.open"));
        connect(open, &QPushButton::clicked, this, [this]() {
            if (m_onNavigateTo) {
                m_onNavigateTo(SidebarItem::alerts);
            }
        });
        row->addWidget(open);
        if (!counted) {
            QSizePolicy policy = banner->sizePolicy();
            // A hidden widget normally gives up its space. Retaining it keeps the title and all
            // below from jumping down if alerts turn up once counted.
            policy.setRetainSizeWhenHidden(true);
            banner->setSizePolicy(policy);
            banner->hide();
        }
        column->addWidget(banner);
    }

    auto* title = TestId::set(headline(QStringLiteral("Vue d'ensemble"), body, 1.6), QStringLiteral("dashboard.title"));
    column->addWidget(title);
    column->addWidget(buildQuickActions(body));
    column->addWidget(buildStatistics(body));
    if (!m_loader->stats().recentEvaluations.isEmpty()) {
        column->addWidget(buildRecent(body));
    }
    // Takes the leftover height, so short content stays at the top instead of spreading out.
    column->addStretch(1);
    // Comes after the body has its layout, which QScrollArea requires; the area then owns the
    // body.
    area->setWidget(body);
    return area;
}

QWidget* DashboardView::buildQuickActions(QWidget* parent)
{
    auto* block = new QWidget(parent);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(headline(QStringLiteral("Actions rapides"), block));
    // The buttons gather on the leading side and wrap in a narrow window.
    auto* rowBox = new QWidget(block);
    auto* row = new FlowLayout(20, 12, rowBox);
    // Stays empty without a courses model, and the checks for evaluations and attendance then
    // receive an empty list.
    QList<QString> courseIds;
    if (m_deps.courses) {
        for (const Course& course : m_deps.courses->courses()) {
            courseIds << course.id;
        }
    }
    // One line of the table for each button. An empty icon means the sidebar item's own, and the
    // colour always comes from that item; the jury entry shares the grades item, so it names an
    // icon to tell the two apart.
    struct Action
    {
        bool shown;
        QString testId;
        SidebarItem item;
        QString icon;
        QString caption;
        const char* notification;
    };
    const Action actions[] = {
        { m_deps.access->canCreateActivity(QStringLiteral("evaluations"), courseIds),
            QStringLiteral("dashboard.quick.evaluation"),
            SidebarItem::grades,
            {},
            QStringLiteral("Nouvelle\névaluation"),
            "quillbrookCreateEvaluation" },
        { m_deps.access->canCreateActivity(QStringLiteral("attendance_sessions"), courseIds),
            QStringLiteral("dashboard.quick.attendance"),
            SidebarItem::attendance,
            {},
            QStringLiteral("Nouvelle liste\nde présences"),
            "quillbrookCreateAttendance" },
        { true,
            QStringLiteral("dashboard.quick.report"),
            SidebarItem::reminders,
            {},
            QStringLiteral("Nouveau\nrapport"),
            "quillbrookCreateReport" },
        { m_deps.access->canEditShared(QStringLiteral("jury_sessions")),
            QStringLiteral("dashboard.quick.jury"),
            SidebarItem::grades,
            QStringLiteral("rosette"),
            QStringLiteral("Nouveau\njury"),
            "quillbrookCreateJury" },
    };
    for (const Action& action : actions) {
        if (!action.shown) {
            continue;
        }
        auto* cell = new QWidget(rowBox);
        auto* stack = new QVBoxLayout(cell);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(6);
        // The captions carry a line break for display under the button. The help text is made from
        // a copy with the break turned into a space, as the table is const.
        const QString help = QString(action.caption).replace(QLatin1Char('\n'), QLatin1Char(' '));
        auto* button = new FloatingActionButton(action.testId,
            Colours::named(SidebarItems::colour(action.item), palette()),
            help,
            action.icon.isEmpty() ? SidebarItems::icon(action.item) : action.icon,
            0,
            *m_deps.settings,
            cell);
        // The pointer is copied because the table is gone by the time of a click; it refers to a
        // string literal, which lasts as long as the program. The click just posts that name and
        // opens nothing here.
        const char* name = action.notification;
        connect(button, &QAbstractButton::clicked, this, [this, name]() { m_deps.notifications->post(name); });
        stack->addWidget(button, 0, Qt::AlignHCenter);
        auto* caption = new QLabel(action.caption, cell);
        caption->setTextFormat(Qt::PlainText);
        caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        // One width for all the captions gives equal cells, so the buttons stay evenly spaced when
        // they wrap.
        caption->setFixedWidth(96);
        caption->setForegroundRole(QPalette::PlaceholderText);
        stack->addWidget(caption);
        row->addWidget(cell);
    }
    column->addWidget(rowBox);
    return block;
}

QWidget* DashboardView::buildStatistics(QWidget* parent)
{
    // A reference into the loader, for use during this build; the widgets that stay on screen copy
    // what they need from it.
    const DashboardStats& stats = m_loader->stats();
    auto* block = new QWidget(parent);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(headline(QStringLiteral("Statistiques"), block));
    // Without both ends of the window the label is left out altogether, not shown empty.
    if (const std::optional<QString> window = DashboardTexts::windowLabel(stats.windowStart, stats.windowEnd)) {
        auto* label = TestId::set(new QLabel(*window, block), QStringLiteral("dashboard.stats.window"));
        label->setTextFormat(Qt::PlainText);
        label->setForegroundRole(QPalette::PlaceholderText);
        titles->addWidget(label);
    }
    header->addLayout(titles);
    header->addStretch(1);
    // The date fields exist only while a custom range is set. Choosing a named period resets the
    // range, and the next rebuild drops them.
    if (m_range) {
        // Capturing by reference is fine for this lambda, which runs right here. The handler
        // connected inside it outlives the function, so it captures by value.
        const auto picker = [&](const QString& text, const QString& help, const QString& id, bool start) {
            auto* word = new QLabel(text, block);
            word->setForegroundRole(QPalette::PlaceholderText);
            header->addWidget(word);
            auto* edit = TestId::set(new DateField(block), id);
            edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
            edit->setCalendarPopup(true);
            edit->setToolTip(help);
            const QDate shown = QDate::fromString(start ? m_range->from : m_range->to, kDayFormat);
            // A stored date that cannot be parsed falls back to today. The date is set before
            // dateChanged is connected, so filling the field neither alters the range nor starts a
            // load.
            edit->setDate(shown.isValid() ? shown : QDate::currentDate());
            connect(edit, &QDateEdit::dateChanged, this, [this, start](const QDate& date) {
                // The range may have been reset while this field still exists, as an old page is
                // deleted later; a late signal is then ignored.
                if (!m_range) {
                    return;
                }
                (start ? m_range->from : m_range->to) = date.toString(kDayFormat);
                reloadIfNeeded();
            });
            header->addWidget(edit);
            header->addWidget(edit->refusalLabel());
        };
        picker(QStringLiteral("du"),
            QStringLiteral("Premier jour pris en compte"),
            QStringLiteral("dashboard.stats.from"),
            true);
        picker(QStringLiteral("au"),
            QStringLiteral("Dernier jour pris en compte"),
            QStringLiteral("dashboard.stats.to"),
            false);
    }
    // onPeriodPicked looks the box up by this same id, so the two strings must stay identical.
    auto* period = TestId::set(new QComboBox(block), QStringLiteral("dashboard.stats.period"));
    period->setAccessibleName(QStringLiteral("Période"));
    period->setToolTip(QStringLiteral(
        "Période couverte par les statistiques — les étudiants et les cours ne dépendent pas de la période"));
    period->addItem(QStringLiteral("Année entière"), QStringLiteral("year"));
    // Sorted as a copy, leaving the loader's list alone. The stable sort keeps periods with the
    // same start in the order they came.
    QList<AcademicPeriod> periods = stats.periods;
    std::stable_sort(periods.begin(), periods.end(), [](const AcademicPeriod& a, const AcademicPeriod& b) {
        return a.startDate < b.startDate;
    });
    for (const AcademicPeriod& p : periods) {
        // The type's text is both the visible label and the key that is stored and looked up
        // again.
        period->addItem(enumText(p.type), enumText(p.type));
    }
    // The separator takes up an index of its own, which is one reason why entries are found by
    // their data and not by position.
    period->insertSeparator(period->count());
    period->addItem(QStringLiteral("Dates personnalisées…"), QStringLiteral("custom"));
    const QString effective = DashboardStatsRead::effectivePeriod(statsPeriod(), m_range, stats.periods);
    // findData returns -1 for a period that is not offered, and the maximum turns that into index
    // 0, the whole year.
    period->setCurrentIndex(std::max(0, period->findData(effective)));
    // activated fires for the user's choices only, so setting the index above does not start a
    // load. It also fires when the current entry is picked again.
    connect(period, &QComboBox::activated, this, &DashboardView::onPeriodPicked);
    header->addWidget(period);
    column->addLayout(header);

    // The four cards.
    auto* cards = new CardsRow(block);
    // Without a navigation callback this returns an empty function, which makes the cards inert
    // instead of clickable with no effect.
    const auto action = [this](SidebarItem item) -> std::function<void()> {
        if (!m_onNavigateTo) {
            return {};
        }
        return [this, item]() { m_onNavigateTo(item); };
    };
    // The student and course counts are plain numbers and always fill the value; the rate and the
    // average may be missing, and their placeholders then say why.
    const StatCard::Content contents[] = {
        { QStringLiteral("person.2.fill"),
            Colours::Named::Indigo,
            NumberTexts::integer(stats.studentCount),
            QStringLiteral("—"),
            QStringLiteral("Étudiants"),
            {},
            QStringLiteral("dashboard.stat.students") },
        { QStringLiteral("book.closed.fill"),
            Colours::Named::Green,
            NumberTexts::integer(stats.courseCount),
            QStringLiteral("—"),
            QStringLiteral("Cours"),
            {},
            QStringLiteral("dashboard.stat.courses") },
        { QStringLiteral("checkmark.square.fill"),
            Colours::Named::Orange,
            DashboardTexts::rateText(stats.presentRate()),
            QStringLiteral("Aucune séance"),
            DashboardTexts::attendanceTitle(stats.attendanceTotals),
            DashboardTexts::attendanceSegments(stats.attendanceTotals),
            QStringLiteral("dashboard.stat.attendance") },
        { QStringLiteral("chart.bar.fill"),
            Colours::Named::Purple,
            DashboardTexts::averageText(stats.globalAverage),
            QStringLiteral("Aucune note"),
            QStringLiteral("Moyenne globale"),
            {},
            QStringLiteral("dashboard.stat.average") },
    };
    // Matched to the contents by position: reordering one array without the other would send a
    // card to the wrong page, and the loop's 4 must follow their length.
    const SidebarItem targets[]
        = { SidebarItem::students, SidebarItem::courses, SidebarItem::attendance, SidebarItem::grades };
    for (int i = 0; i < 4; ++i) {
        cards->add(new StatCard(contents[i], action(targets[i]), *m_deps.settings, cards));
    }
    column->addWidget(cards);

    if (!stats.courseAverages.isEmpty()) {
        const QColor purple = Colours::named(Colours::Named::Purple, palette());
        auto* box = new Box(Colours::withOpacity(purple, 0.2), block);
        auto* inner = new QVBoxLayout(box);
        inner->setContentsMargins(16, 16, 16, 16);
        inner->setSpacing(16);
        inner->addWidget(TestId::set(
            headline(QStringLiteral("Moyennes par cours"), box), QStringLiteral("dashboard.course-averages.title")));
        inner->addWidget(TestId::set(
            new CourseAveragesChart(stats.courseAverages, box), QStringLiteral("dashboard.course-averages.chart")));
        // Looks at the averages themselves and not at the chart's scale, which can pass 20 without
        // any average doing so: a greatest of 19 gives a top of 21. An average of exactly 20
        // raises no warning.
        double greatest = 0;
        for (const CourseAvg& average : stats.courseAverages) {
            greatest = std::max(greatest, average.average);
        }
        if (greatest > 20) {
            auto* warning = new QWidget(box);
            auto* line = new QHBoxLayout(warning);
            line->setContentsMargins(0, 0, 0, 0);
            const QColor orange = Colours::named(Colours::Named::Orange, palette());
            auto* symbol = new QLabel(warning);
            symbol->setPixmap(Icons::drawn(QStringLiteral("exclamationmark.triangle.fill"), orange).pixmap(14, 14));
            line->addWidget(symbol);
            auto* text = TestId::set(
                new QLabel(QStringLiteral("Certaines moyennes dépassent 20 — vérifiez les barèmes saisis."), warning),
                QStringLiteral("dashboard.course-averages.warning"));
            QPalette colours = text->palette();
            colours.setColor(QPalette::WindowText, orange);
            text->setPalette(colours);
            line->addWidget(text, 1);
            inner->addWidget(warning);
        }
        column->addWidget(box);
    }
    return block;
}

QWidget* DashboardView::buildRecent(QWidget* parent)
{
    auto* block = new QWidget(parent);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(headline(QStringLiteral("Évaluations récentes"), block));
    auto* box = new Box(Colours::withOpacity(palette().color(QPalette::PlaceholderText), 0.2), block);
    auto* list = new QVBoxLayout(box);
    list->setContentsMargins(12, 12, 12, 12);
    list->setSpacing(0);
    bool first = true;
    for (const RecentEval& evaluation : m_loader->stats().recentEvaluations) {
        // A line goes before every row except the first, so none trails after the last.
        if (!first) {
            auto* line = new QFrame(box);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Plain);
            line->setForegroundRole(QPalette::Mid);
            list->addWidget(line);
        }
        first = false;
        std::function<void()> open;
        if (m_onNavigateToEvaluation) {
            // The id is copied because the evaluation refers to the loader's figures, which a
            // later load may replace before the click.
            const QString id = evaluation.id;
            open = [this, id]() { m_onNavigateToEvaluation(id); };
        }
        list->addWidget(new EvalRow(evaluation, open, box));
    }
    column->addWidget(box);
    return block;
}

void DashboardView::onPeriodPicked(int index)
{
    auto* period = findChild<QComboBox*>(QStringLiteral("dashboard.stats.period"));
    const QString value = period ? period->itemData(index).toString() : QString();
    // A missing box or an entry without data, such as the separator, changes nothing.
    if (value.isEmpty()) {
        return;
    }
    if (value != QLatin1String("custom")) {
        // The range goes and the period is stored before the reload, since the key is made from
        // both; in the other order the reload could see no change.
        m_range.reset();
        m_deps.settings->setString(DashboardStatsRead::periodKey(), value);
        reloadIfNeeded();
        return;
    }
    const DashboardStats& stats = m_loader->stats();
    // The pickers open on the window now displayed, so the user adjusts known dates instead of
    // starting from nothing. The custom choice itself is not stored in the settings: it lasts as
    // long as m_range does.
    if (!m_range && stats.windowStart && stats.windowEnd) {
        m_range = DashboardRange { *stats.windowStart, *stats.windowEnd };
        reloadIfNeeded();
        return;
    }
    // Nothing to open the pickers on: the picker goes back to what it showed.
    rebuild();
}
