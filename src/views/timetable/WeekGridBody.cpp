/*
 * Draws the hour axis and day columns of the week grid, and turns mouse, keyboard and
 * accessibility presses into requests to create a slot. The computed grid, the sizes and the
 * read-only state are read from the view each time; this widget keeps just its child widgets and
 * the keyboard cursor. The view must compute its grid before it calls rebuild(), which replaces
 * the children and then places them. Resizing only places them again. Mouse, keys and free cells
 * all meet in activateCell(), and the view decides there whether anything is created.
 */
#include "views/timetable/WeekGridBody.h"

#include <QAbstractButton>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QToolTip>

#include "views/style/Colours.h"
#include "views/style/TextStyles.h"
#include "views/timetable/ScheduleTexts.h"
#include "views/timetable/WeekGridBlock.h"
#include "views/timetable/WeekGridView.h"
#include "views/widgets/TestId.h"

namespace {

// Leaves room above the first hour line and below the last for labels centred on them: the first
// label is 14 high and starts at 8 - 7 = 1, so it is not cut off.
constexpr int bodyRowPadding = 8;
constexpr int bodyAxisGap = 6;

// A free half hour as an element of its own, for the accessibility tools and the tests:
// pressing it creates there. The mouse goes through it to the row, which handles
// clicks, hovering and tooltips itself, and the row keeps the keyboard.
class FreeCell : public QAbstractButton
{
public:
    FreeCell(int day, int start, QWidget* parent)
        : QAbstractButton(parent)
        , day(day)
        , start(start)
    {
        // Day 2 at minute 510 gives "schedule.grid.add.2:0830"; the zero padding keeps each time
        // at four digits.
        setObjectName(QStringLiteral("schedule.grid.add.%1:%2%3")
                          .arg(day)
                          .arg(start / 60, 2, 10, QLatin1Char('0'))
                          .arg(start % 60, 2, 10, QLatin1Char('0')));
        setAccessibleName(ScheduleTexts::addCellToolTip(day, start));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

    // Fixed for the life of the cell: rebuild() makes new cells rather than moving old ones to
    // another time.
    const int day;
    const int start;

protected:
    // QAbstractButton leaves paintEvent pure virtual, so an empty body is needed; the row's own
    // lines show through.
    void paintEvent(QPaintEvent*) override { }
};

} // namespace

// Only stores the reference, because the view is still under construction at this point. The
// widget starts without a parent and the scroll area takes ownership in setWidget().
WeekGridBody::WeekGridBody(WeekGridView& grid)
    : QWidget(nullptr)
    , m_grid(grid)
{
    TestId::set(this, QStringLiteral("schedule.grid.body"));
    // Without tracking, move events arrive only while a button is held, and the hover cursor would
    // not change.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

bool WeekGridBody::creates() const
{
    return !m_grid.isReadOnly() && m_grid.canCreate();
}

// Deletes the old children at once, so pointers taken earlier from blocks() must not be kept
// across a call.
void WeekGridBody::rebuild()
{
    qDeleteAll(m_blocks);
    m_blocks.clear();
    qDeleteAll(m_freeCells);
    m_freeCells.clear();
    const auto& grid = m_grid.grid();
    if (creates()) {
        for (int day = WeekGridGeometry::firstDay; day <= WeekGridGeometry::lastDay; ++day) {
            for (int cell = 0; cell < grid.cellCount(); ++cell) {
                const int start = grid.cellStart(cell);
                // Partly covered half hours get no cell either: a slot from 08:15 to 09:00 removes
                // both 08:00 and 08:30.
                if (!WeekGridGeometry::covered(grid, day, start)) {
                    auto* free = new FreeCell(day, start, this);
                    connect(free, &QAbstractButton::clicked, this, [this, day, start]() { activateCell(day, start); });
                    m_freeCells.append(free);
                }
            }
        }
    }
    // Appends the widgets by day and then by block order; placeBlocks() walks the grid the same
    // way and pairs them by position alone.
    for (int day = WeekGridGeometry::firstDay; day <= WeekGridGeometry::lastDay; ++day) {
        for (const WeekGridGeometry::Block& block : grid.blocksOf(day)) {
            auto* widget = new WeekGridBlock(m_grid, block.index, this);
            m_blocks.append(widget);
        }
    }
    setFocusPolicy(creates() ? Qt::StrongFocus : Qt::NoFocus);
    setAccessibleName(creates()
            ? QStringLiteral("Grille de la semaine : flèches pour choisir une demi-heure, Entrée pour "
                             "ajouter un créneau")
            : QStringLiteral("Grille de la semaine"));
    // Catches the initial -1 as well as a cursor left outside a band that has shrunk; with lo = 8
    // it goes back to minute 480.
    if (m_cursorStart < grid.lo * 60 || m_cursorStart >= grid.hi * 60) {
        m_cursorStart = grid.lo * 60;
    }
    // The blocks follow the grid's own tab order: the day columns from Monday, each
    // from the morning, after the grid itself.
    QWidget* previous = this;
    for (WeekGridBlock* block : m_blocks) {
        setTabOrder(previous, block);
        previous = block;
    }
    placeBlocks();
    // Children added to a parent that is already visible stay hidden until shown explicitly.
    // Lowering the free cells keeps them beneath the blocks.
    for (QWidget* free : std::as_const(m_freeCells)) {
        free->show();
        free->lower();
    }
    for (WeekGridBlock* block : m_blocks) {
        block->show();
    }
    // The size hint depends on the hour band, so the scroll area has to be told that it may have
    // changed.
    updateGeometry();
    update();
}

// Allows 120 pixels per day. The height follows the band: 8 to 18 at 48 pixels an hour gives 480 +
// 16 = 496.
QSize WeekGridBody::sizeHint() const
{
    const auto& grid = m_grid.grid();
    return { m_grid.axisWidth() + 5 * 120, m_grid.hourHeight() * (grid.hi - grid.lo) + 2 * bodyRowPadding };
}

// Never negative: a row narrower than the axis gives 0, which cellAt() tests before dividing by
// it.
double WeekGridBody::columnWidth() const
{
    return std::max(0.0, (width() - m_grid.axisWidth()) / 5.0);
}

double WeekGridBody::columnLeft(int day) const
{
    return m_grid.axisWidth() + columnWidth() * (day - WeekGridGeometry::firstDay);
}

// Inverse of cellRect(). With lo = 8 and 48 pixels an hour, y = 70 gives (70 - 8) / 24 = 2.58, so
// cell 2, which starts at minute 540.
std::pair<int, int> WeekGridBody::cellAt(const QPoint& point) const
{
    const auto& grid = m_grid.grid();
    const double w = columnWidth();
    if (w <= 0 || point.x() < m_grid.axisWidth()) {
        return { 0, 0 };
    }
    const int day = WeekGridGeometry::firstDay + int((point.x() - m_grid.axisWidth()) / w);
    const double y = point.y() - bodyRowPadding;
    // The negative test must come before the conversion below, since int() rounds towards zero and
    // would put a point in the top padding into cell 0.
    if (day > WeekGridGeometry::lastDay || y < 0) {
        return { 0, 0 };
    }
    const int cell = int(y / (m_grid.hourHeight() / 2.0));
    if (cell >= grid.cellCount()) {
        return { 0, 0 };
    }
    return { day, grid.cellStart(cell) };
}

QRect WeekGridBody::cellRect(int day, int start) const
{
    const auto& grid = m_grid.grid();
    const double half = m_grid.hourHeight() / 2.0;
    const double top = bodyRowPadding + (start - grid.lo * 60) / 30.0 * half;
    return QRectF(columnLeft(day), top, columnWidth(), half).toRect();
}

void WeekGridBody::placeBlocks()
{
    for (QWidget* widget : std::as_const(m_freeCells)) {
        // The cast holds because rebuild() puts nothing but FreeCell objects in this list.
        auto* free = static_cast<FreeCell*>(widget);
        free->setGeometry(cellRect(free->day, free->start));
    }
    const auto& grid = m_grid.grid();
    const double w = columnWidth();
    int at = 0;
    for (int day = WeekGridGeometry::firstDay; day <= WeekGridGeometry::lastDay; ++day) {
        for (const WeekGridGeometry::Block& block : grid.blocksOf(day)) {
            const QRectF rect = WeekGridGeometry::blockRect(grid, block, w, m_grid.hourHeight());
            // The running index relies on m_blocks matching the current grid one for one, in the
            // order rebuild() created them. The aligned rectangle is rounded outwards, then loses
            // a pixel at the right and bottom.
            m_blocks.at(at++)->setGeometry(
                QRectF(rect.translated(columnLeft(day), bodyRowPadding)).toAlignedRect().adjusted(0, 0, -1, -1));
        }
    }
}

void WeekGridBody::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeBlocks();
}

void WeekGridBody::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const auto& grid = m_grid.grid();
    const int hh = m_grid.hourHeight();
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    small = TextStyles::monospacedDigits(small);
    painter.setFont(small);
    const QColor secondary = Colours::secondary(palette());
    QColor line = palette().color(QPalette::Mid);
    line.setAlphaF(0.6);
    // The hour labels sit across their lines.
    painter.setPen(secondary);
    // Includes hi, so the closing hour has a label too.
    for (int hour = grid.lo; hour <= grid.hi; ++hour) {
        const QRectF label(0, bodyRowPadding + hh * (hour - grid.lo) - 7, m_grid.axisWidth() - bodyAxisGap, 14);
        painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter, ScheduleTexts::clock(hour * 60));
    }
    const double w = columnWidth();
    for (int day = WeekGridGeometry::firstDay; day <= WeekGridGeometry::lastDay; ++day) {
        const double left = columnLeft(day);
        painter.setPen(line);
        // Steps over two half-hour cells, so lines fall on full hours only: a band of 8 to 18 gets
        // ten, from 08:00 to 17:00.
        for (int cell = 0; cell < grid.cellCount(); cell += 2) {
            const double y = bodyRowPadding + cell * hh / 2.0;
            painter.drawLine(QPointF(left, y), QPointF(left + w, y));
        }
        if (day < WeekGridGeometry::lastDay) {
            painter.setPen(palette().color(QPalette::Mid));
            painter.drawLine(QPointF(left + w, 0), QPointF(left + w, height()));
        }
    }
    // The cursor shows only while the row has the focus. Shrinking the rectangle by one pixel
    // keeps the two-pixel outline inside the cell.
    if (hasFocus() && creates()) {
        const QRect cursor = cellRect(m_cursorDay, m_cursorStart).adjusted(1, 1, -1, -1);
        QColor fill = palette().color(QPalette::Highlight);
        fill.setAlphaF(0.18);
        painter.fillRect(cursor, fill);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawRect(cursor);
    }
}

// May be called for a covered half hour, since neither the mouse nor the keyboard path checks for
// one; clickCell() ignores it.
void WeekGridBody::activateCell(int day, int start)
{
    m_grid.clickCell(day, start);
}

// Acts on the press, not the release. Day 0 means the axis, the padding or a point past the last
// cell.
void WeekGridBody::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const auto [day, start] = cellAt(event->position().toPoint());
    if (day != 0) {
        activateCell(day, start);
    }
}

void WeekGridBody::mouseMoveEvent(QMouseEvent* event)
{
    const auto [day, start] = cellAt(event->position().toPoint());
    const bool free = day != 0 && creates() && !WeekGridGeometry::covered(m_grid.grid(), day, start);
    if (free) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
    QWidget::mouseMoveEvent(event);
}

// The tip depends on the half hour under the pointer, so it is built on request. Passing the
// cell's rectangle makes Qt hide it once the pointer leaves that cell.
bool WeekGridBody::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto [day, start] = cellAt(help->pos());
        if (day != 0 && creates() && !WeekGridGeometry::covered(m_grid.grid(), day, start)) {
            QToolTip::showText(
                help->globalPos(), ScheduleTexts::addCellToolTip(day, start), this, cellRect(day, start));
        } else {
            // Ignoring the event lets it go on to the parent widget, although true is returned
            // here.
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

// Stops at the edges instead of wrapping; with hi = 18 the last position is 1050, or 17:30. The
// clamp needs hi to be greater than lo. The signal is sent even when the position is unchanged,
// which focusInEvent() uses.
void WeekGridBody::moveCursor(int days, int halfHours)
{
    const auto& grid = m_grid.grid();
    m_cursorDay = std::clamp(m_cursorDay + days, WeekGridGeometry::firstDay, WeekGridGeometry::lastDay);
    m_cursorStart = std::clamp(m_cursorStart + 30 * halfHours, grid.lo * 60, grid.hi * 60 - 30);
    const QRect rect = cellRect(m_cursorDay, m_cursorStart);
    setAccessibleDescription(ScheduleTexts::addCellToolTip(m_cursorDay, m_cursorStart));
    Q_EMIT cursorMoved(rect);
    update();
}

void WeekGridBody::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        moveCursor(-1, 0);
        return;
    case Qt::Key_Right:
        moveCursor(1, 0);
        return;
    case Qt::Key_Up:
        moveCursor(0, -1);
        return;
    case Qt::Key_Down:
        moveCursor(0, 1);
        return;
    // Home and End move by a whole day's worth of cells and let the clamp in moveCursor() stop
    // them at the first or last half hour.
    case Qt::Key_Home:
        moveCursor(0, -m_grid.grid().cellCount());
        return;
    case Qt::Key_End:
        moveCursor(0, m_grid.grid().cellCount());
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        activateCell(m_cursorDay, m_cursorStart);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void WeekGridBody::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // A move of zero scrolls the cursor into view, refreshes its accessible description and
    // repaints it.
    moveCursor(0, 0);
}

void WeekGridBody::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}
