/*
 * Shows the sections as a list with a lock button below it. The view stores section, header and
 * badge in each list item, and the delegate reads them back and paints the row for the sidebar's
 * current width. New counts, a new width or a relevant setting all end in refreshRows, which
 * renews badges and tooltips and repaints. A row chosen by the user is announced through chosen,
 * while setSelection changes the row silently.
 */
#include "views/shell/SidebarView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/Settings.h"
#include "views/shell/SidebarRules.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/TestId.h"

namespace {

// These roles are the contract between the view, which writes them, and the delegate, which reads
// them: the section's enum value, the badge count, and the header text, empty unless the row opens
// a group.
constexpr int kItemRole = Qt::UserRole + 1;
constexpr int kBadgeRole = Qt::UserRole + 2;
constexpr int kHeaderRole = Qt::UserRole + 3;
constexpr int kRowHeight = 30;
constexpr int kHeaderHeight = 26;
const QString kDeadlineKey = QStringLiteral("attendance.confirmDeadlineDays");

// Draws a row: its header above it when it opens a group, the icon placed by the
// centring, the fading title and the badge or shortcut at the trailing edge.
class SidebarDelegate : public QStyledItemDelegate
{
public:
    // Both references must outlive the delegate. The width is asked from the sidebar at each
    // paint, so a repaint is enough after a resize.
    SidebarDelegate(const SidebarView& sidebar, Settings& settings, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_sidebar(sidebar)
        , m_settings(settings)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const bool header = !index.data(kHeaderRole).toString().isEmpty();
        // A row that opens a group is 30 + 26 = 56 high, the others 30. The header keeps its
        // height in the compact state too, so rows do not jump when the titles fade.
        return { 80, kRowHeight + (header ? kHeaderHeight : 0) };
    }

    // Paints from back to front: header, highlight, focus ring, icon, badge or shortcut, then
    // title. The title comes last because what stands at the trailing edge decides how much room
    // it has left.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto item = static_cast<SidebarItem>(index.data(kItemRole).toInt());
        const double width = m_sidebar.metricsWidth();
        const double opacity = SidebarRules::labelOpacity(width);
        const bool compact = SidebarRules::compact(width);
        const int badge = index.data(kBadgeRole).toInt();
        const QString header = index.data(kHeaderRole).toString();
        QRect row = option.rect;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QPalette& palette = option.palette;
        if (!header.isEmpty()) {
            const QRect top(row.left() + 12, row.top(), row.width() - 16, kHeaderHeight);
            QFont font = option.font;
            font.setPointSizeF(font.pointSizeF() * 0.85);
            font.setBold(true);
            painter->setFont(font);
            painter->setOpacity(opacity);
            painter->setPen(palette.color(QPalette::PlaceholderText));
            painter->drawText(top,
                Qt::AlignLeft | Qt::AlignBottom,
                QFontMetrics(font).elidedText(header, Qt::ElideRight, top.width()));
            // Only header and title fade; highlight, icon, badge and shortcut are drawn at full
            // opacity.
            painter->setOpacity(1);
            // From here on, row is only the part below the header, so that highlight and icon
            // leave the header out.
            row.setTop(row.top() + kHeaderHeight);
        }
        const bool selected = option.state & QStyle::State_Selected;
        if (selected || (option.state & QStyle::State_HasFocus)) {
            // A selected row takes the highlight colour even when it also has the focus; the other
            // fill marks a focused row that is not selected.
            const QColor fill = selected ? palette.color(QPalette::Highlight) : palette.color(QPalette::Midlight);
            painter->setPen(Qt::NoPen);
            painter->setBrush(Colours::withOpacity(fill, selected ? 0.25 : 0.5));
            painter->drawRoundedRect(QRectF(row).adjusted(6, 1, -6, -1), 6, 6);
        }
        // The row with the keyboard wears an accent ring, so that the focus shows
        // also on the selected row.
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(palette.color(QPalette::Highlight), 2.0));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(QRectF(row).adjusted(7, 2, -7, -2), 5, 5);
        }
        const QRect line = row.adjusted(14, 0, -14, 0);
        const int icon = 20;
        // Moves the icon through half of the free space. In a row 88 wide starting at 0, line is
        // 60 wide from 14; with a centring of 1, x is 14 + 40 * 0.5 = 34, which puts the icon's
        // middle at 44, half the row.
        const double x = line.left() + SidebarRules::centring(width) * std::max(line.width() - icon, 0) * 0.5;
        const QColor colour
            = Colours::iconColor(Colours::named(SidebarItems::colour(item), palette), m_settings, palette);
        // The box is 20 wide to keep titles aligned, while the symbol is painted in the 16 by 16
        // square in its middle.
        const QRect iconBox(int(x), line.center().y() - 8, icon, 16);
        Icons::drawn(SidebarItems::icon(item), colour).paint(painter, iconBox.adjusted(2, 0, -2, 0));

        QFont small = option.font;
        small.setPointSizeF(small.pointSizeF() * 0.8);
        small.setWeight(QFont::DemiBold);
        // Draws the count in a pill sized by its text: digits 8 wide and 12 high give 20 by 16, or
        // 16 by 14 for the small form. Aligned right, the pill sits at the area's right edge,
        // centred vertically; otherwise it starts at the area's top left corner, and the area's
        // size plays no part.
        const auto drawBadge = [&](const QRect& area, bool smallBadge, Qt::Alignment align) {
            const QString text = QString::number(badge);
            const QFontMetrics metrics(small);
            const int padX = smallBadge ? 4 : 6;
            const int padY = smallBadge ? 1 : 2;
            const QSize size(metrics.horizontalAdvance(text) + 2 * padX, metrics.height() + 2 * padY);
            QRect pill(QPoint(0, 0), size);
            if (align & Qt::AlignRight) {
                pill.moveTopRight(QPoint(area.right(), area.center().y() - size.height() / 2));
            } else {
                pill.moveTopLeft(area.topLeft());
            }
            const QColor fill = item == SidebarItem::attendance ? Colours::named(Colours::Named::Orange, palette)
                                                                : Colours::named(Colours::Named::Red, palette);
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill);
            painter->drawRoundedRect(pill, size.height() / 2.0, size.height() / 2.0);
            painter->setFont(small);
            painter->setPen(Qt::white);
            painter->drawText(pill, Qt::AlignCenter, text);
        };
        if (compact && badge >= 1) {
            // Without room for a trailing badge, the small one overlaps the icon's upper right
            // corner.
            drawBadge(QRect(iconBox.right() - 6, iconBox.top() - 7, 30, 14), true, Qt::AlignLeft);
        }
        const QRect label(
            int(x) + icon + 10, row.top(), std::max(line.right() - (int(x) + icon + 10), 0), row.height());
        int trailing = 0;
        // A badge takes the place of the shortcut, so a row shows at most one of them at its
        // trailing edge.
        if (badge >= 1 && !compact) {
            drawBadge(label, false, Qt::AlignRight);
            trailing = 30;
        } else if (SidebarRules::showsShortcut(item, width, SidebarItems::sidebarMinimumWidth(option.font))) {
            QFont font = option.font;
            font.setPointSizeF(font.pointSizeF() * 0.8);
            painter->setFont(font);
            painter->setPen(Colours::withOpacity(palette.color(QPalette::PlaceholderText), 0.7));
            const QString shortcut = SidebarItems::shortcutText(item);
            painter->drawText(label, Qt::AlignRight | Qt::AlignVCenter, shortcut);
            trailing = QFontMetrics(font).horizontalAdvance(shortcut) + 10;
        }
        // Badge and shortcut leave their own font and pen on the painter, so both are set again
        // for the title.
        painter->setFont(option.font);
        painter->setOpacity(opacity);
        painter->setPen(palette.color(QPalette::Text));
        // The title gives up the trailing space before it is elided: a label 200 wide with a badge
        // leaves it 170.
        const QRect title = label.adjusted(0, 0, -trailing, 0);
        painter->drawText(title,
            Qt::AlignLeft | Qt::AlignVCenter,
            option.fontMetrics.elidedText(SidebarItems::title(item), Qt::ElideRight, title.width()));
        painter->restore();
    }

private:
    const SidebarView& m_sidebar;
    Settings& m_settings;
};

} // namespace

SidebarView::SidebarView(Settings& settings, std::function<void()> lock, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
{
    TestId::set(this, QStringLiteral("nav.sidebar-column"));
    // At 88 the centring reaches 1, so the narrowest sidebar has its icons in the middle.
    setMinimumWidth(88);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    m_list = TestId::set(new QListWidget(this), QStringLiteral("nav.sidebar"));
    // Focus given to the sidebar goes to the list, where the arrow keys work.
    setFocusProxy(m_list);
    m_list->setAccessibleName(QStringLiteral("Quillbrook"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows that open a group are taller, so the list must ask for each row's size.
    m_list->setUniformItemSizes(false);
    m_list->setMouseTracking(true);
    m_list->setItemDelegate(new SidebarDelegate(*this, settings, m_list));
    m_list->viewport()->setAutoFillBackground(false);
    QString previousHeader;
    // Rows are added in the order of all(), so a row number is also the section's enum value;
    // setSelection, selection and refreshRows depend on this.
    for (SidebarItem item : SidebarItems::all()) {
        auto* entry = new QListWidgetItem(SidebarItems::title(item));
        entry->setData(kItemRole, static_cast<int>(item));
        const QString header = SidebarItems::header(item);
        // The header goes only to the first row of a group: students gets "Gestion des personnes",
        // teachers after it an empty text. The dashboard's empty header equals the starting value,
        // so it gets none.
        entry->setData(kHeaderRole, header != previousHeader ? header : QString());
        previousHeader = header;
        entry->setData(Qt::AccessibleTextRole, SidebarItems::title(item));
        m_list->addItem(entry);
    }
    ClickableCursor::apply(m_list->viewport());
    m_column->addWidget(m_list, 1);
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        // The row is -1 when the list has no current row; nothing is announced then.
        if (row >= 0 && row < SidebarItems::all().size()) {
            Q_EMIT chosen(SidebarItems::all().at(row));
        }
    });

    m_lockBar = new QWidget(this);
    auto* bar = new QHBoxLayout(m_lockBar);
    bar->setContentsMargins(14, 10, 14, 10);
    m_lock = TestId::set(new QToolButton(m_lockBar), QStringLiteral("nav.sidebar-lock"));
    m_lock->setIcon(Icons::drawn(QStringLiteral("lock.fill"), palette().color(QPalette::PlaceholderText)));
    m_lock->setText(QStringLiteral("Verrouiller"));
    m_lock->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_lock->setToolTip(QStringLiteral("Verrouiller Quillbrook"));
    m_lock->setAccessibleName(QStringLiteral("Verrouiller l'application"));
    m_lock->setAutoRaise(true);
    ClickableCursor::apply(m_lock);
    connect(m_lock, &QToolButton::clicked, this, [lock = std::move(lock)]() {
        // The callback may be empty, in which case the button does nothing.
        if (lock) {
            lock();
        }
    });
    bar->addWidget(m_lock);
    bar->addStretch(1);
    m_column->addWidget(m_lockBar);

    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        // Only these two settings affect the rows: the deadline appears in the attendance hint,
        // and the monochrome choice changes the icon colours at the next paint.
        if (key == kDeadlineKey || key == Colours::monochromeIconsKey()) {
            refreshRows();
        }
    });
    refreshRows();
}

std::optional<SidebarItem> SidebarView::selection() const
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= SidebarItems::all().size()) {
        return std::nullopt;
    }
    return SidebarItems::all().at(row);
}

void SidebarView::setSelection(std::optional<SidebarItem> item)
{
    // The list's signals are held back, so that a selection set from code does not come back as
    // chosen, as if the user had made it.
    const QSignalBlocker block(m_list);
    if (!item) {
        m_list->setCurrentRow(-1);
        m_list->clearSelection();
    } else {
        m_list->setCurrentRow(static_cast<int>(*item));
    }
    m_list->viewport()->update();
}

void SidebarView::setCounts(int alertCount, int overdueAttendanceCount)
{
    // Counts are kept as given; refreshRows raises negative ones to 0 for the badge.
    m_alerts = alertCount;
    m_overdue = overdueAttendanceCount;
    refreshRows();
}

void SidebarView::setMetricsWidth(double width)
{
    // An unchanged width stops here, which spares the margins and all rows a needless update.
    if (width == m_width) {
        return;
    }
    m_width = width;
    // The lock button follows the icons towards the middle.
    const double centring = SidebarRules::centring(width);
    // The space left beside the button and the two margins of 14. At a width of 88 with a button
    // 24 wide, 36 are free and the shift is 18: the button starts at 32 and its middle lies at 44,
    // under the centred icons.
    const int free = std::max(int(width) - 28 - m_lock->sizeHint().width(), 0);
    const int shift = int(centring * free * 0.5);
    m_lockBar->layout()->setContentsMargins(14 + shift, 10, 14, 10);
    refreshRows();
}

void SidebarView::setHasBannerAbove(bool above)
{
    m_column->setContentsMargins(0, above ? 10 : 0, 0, 0);
}

int SidebarView::badgeCount(SidebarItem item) const
{
    if (item == SidebarItem::alerts) {
        return m_alerts;
    }
    if (item == SidebarItem::attendance) {
        return m_overdue;
    }
    // The other sections have no count, so they get neither badge nor hint.
    return 0;
}

QString SidebarView::badgeHint(SidebarItem item) const
{
    const int count = badgeCount(item);
    if (count < 1) {
        return {};
    }
    if (item == SidebarItem::alerts) {
        return SidebarRules::alertsHint(count);
    }
    // Only attendance is left here, since any other section had a count of 0 and returned above.
    return SidebarRules::attendanceHint(count, m_settings.intValue(kDeadlineKey));
}

QString SidebarView::rowToolTip(SidebarItem item) const
{
    return SidebarRules::rowToolTip(item, m_width, badgeCount(item), badgeHint(item));
}

// Tooltips are renewed along with the badges because they depend on the width, the counts and the
// stored deadline. The selection is left alone.
void SidebarView::refreshRows()
{
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem* entry = m_list->item(row);
        const SidebarItem item = SidebarItems::all().at(row);
        entry->setData(kBadgeRole, std::max(badgeCount(item), 0));
        entry->setToolTip(rowToolTip(item));
        // The hint is also the accessible description, as the painted badge is not text that a
        // screen reader can find.
        entry->setData(Qt::AccessibleDescriptionRole, badgeHint(item));
    }
    m_list->viewport()->update();
}

void SidebarView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A change of height alone ends at the equality check in setMetricsWidth.
    setMetricsWidth(width());
}
