/*
 * Breaks items into rows greedily, with one chain of steps shared by measuring and placing.
 * itemSizes gives the items their sizes for a width, lines groups those sizes into rows, and
 * contentSize folds the rows into one size. heightForWidth and sizeHint run the whole chain, with
 * a real and an unlimited width; setGeometry runs the first two steps again and places the items.
 * Nothing is cached, so a change to one step reaches measuring and drawing alike.
 */
#include "views/widgets/FlowLayout.h"

#include <algorithm>

#include <QWidget>

QList<FlowLayout::Line> FlowLayout::lines(const QList<QSize>& sizes, int spacing, int maxWidth)
{
    QList<Line> result;
    Line current;
    for (int i = 0; i < sizes.size(); ++i) {
        const QSize size = sizes.at(i);
        // 64-bit sum: an unlimited width must never overflow into a break.
        const qint64 widened = qint64(current.width) + spacing + size.width();
        // The isEmpty test keeps an oversized first item from leaving an empty line before it.
        // With spacing 10 and maxWidth 100, widths 40, 50 and 30 give 40 + 10 + 50 = 100, which
        // fits, then 100 + 10 + 30 = 140, which breaks: lines {0, 1} and {2}.
        if (!current.indices.isEmpty() && qint64(maxWidth) < widened) {
            result.append(current);
            current = Line { { i }, size.width(), size.height() };
        } else {
            // The first item has no spacing before it. For later ones widened is at most maxWidth
            // here, so the cast to int loses nothing.
            current.width = current.indices.isEmpty() ? size.width() : int(widened);
            current.height = std::max(current.height, size.height());
            current.indices.append(i);
        }
    }
    if (!current.indices.isEmpty()) {
        result.append(current);
    }
    return result;
}

QSize FlowLayout::contentSize(const QList<Line>& lines, int lineSpacing)
{
    if (lines.isEmpty()) {
        return { 0, 0 };
    }
    int width = 0;
    int height = 0;
    for (const Line& line : lines) {
        width = std::max(width, line.width);
        height += line.height;
    }
    // Spacing goes between lines: three lines of height 20 with lineSpacing 5 give 60 + 10 = 70.
    // The early return for an empty list keeps the factor from being -1.
    height += lineSpacing * int(lines.size() - 1);
    return { width, height };
}

FlowLayout::FlowLayout(int spacing, int lineSpacing, QWidget* parent)
    : QLayout(parent)
    , m_spacing(spacing)
    , m_lineSpacing(lineSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // takeAt returns null once the list is empty, which ends the loop. Deleting an item does not
    // delete the widget it wraps; that belongs to its parent widget.
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
    invalidate();
}

int FlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size()) {
        return nullptr;
    }
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

QList<QSize> FlowLayout::itemSizes(int width) const
{
    QList<QSize> sizes;
    for (QLayoutItem* item : m_items) {
        // An empty item still gets an entry, so that positions here match those in m_items;
        // setGeometry uses one index for both lists.
        if (item->isEmpty()) {
            sizes.append(QSize(0, 0));
            continue;
        }
        QSize size = item->sizeHint();
        // With width 120 and a hint of 200, an item with a minimum of 80 becomes 120 wide, one
        // with a minimum of 150 becomes 150 and sticks out. With the unlimited width this branch
        // is not entered, so the hints stand.
        if (size.width() > width && item->hasHeightForWidth()) {
            size.setWidth(std::max(width, item->minimumSize().width()));
            size.setHeight(item->heightForWidth(size.width()));
        }
        sizes.append(size);
    }
    return sizes;
}

int FlowLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    // Margins larger than the width would otherwise pass a negative width on to the items.
    const int inner = std::max(0, width - m.left() - m.right());
    return contentSize(lines(itemSizes(inner), m_spacing, inner), m_lineSpacing).height() + m.top() + m.bottom();
}

QSize FlowLayout::sizeHint() const
{
    const QMargins m = contentsMargins();
    return contentSize(lines(itemSizes(unlimited), m_spacing, unlimited), m_lineSpacing)
        + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::minimumSize() const
{
    // Narrow down to the widest single item, or to the least width of an item whose
    // height follows its width; the height then follows heightForWidth.
    QSize widest(0, 0);
    for (QLayoutItem* item : m_items) {
        if (!item->isEmpty()) {
            // Width and height grow separately: 80 x 20 and 50 x 30 give 80 x 30.
            widest = widest.expandedTo(item->hasHeightForWidth() ? item->minimumSize() : item->sizeHint());
        }
    }
    const QMargins m = contentsMargins();
    return widest + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const QList<QSize> sizes = itemSizes(inner.width());
    int y = inner.top();
    for (const Line& line : lines(sizes, m_spacing, inner.width())) {
        int x = inner.left();
        for (int index : line.indices) {
            const QSize size = sizes.at(index);
            m_items.at(index)->setGeometry(QRect(QPoint(x, y + (line.height - size.height()) / 2), size));
            x += size.width() + m_spacing;
        }
        y += line.height + m_lineSpacing;
    }
}

FlowLabel::FlowLabel(QWidget* parent)
    : QLabel(parent)
{
    // sizeHint measures the text character by character as it stands, so the label must not
    // interpret it as markup.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

QSize FlowLabel::sizeHint() const
{
    // A wrapped label's own ideal size is a block of a few lines; a flow wants the line.
    const QMargins margins = contentsMargins();
    int widest = 0;
    for (const QString& line : text().split(QLatin1Char('\n'))) {
        widest = std::max(widest, fontMetrics().horizontalAdvance(line));
    }
    int width = widest + margins.left() + margins.right() + 2 * margin();
    // QLabel also leaves an indent beside a framed text (a styled pill has a frame), and
    // lays the text out in fractions of a pixel: widen until the text keeps one line.
    const int oneLine = heightForWidth(QWIDGETSIZE_MAX);
    // Stops at the first width whose height is no more than that of the unwrapped text, and after
    // 32 extra pixels at the latest.
    for (int step = 0; step < 32 && heightForWidth(width) > oneLine; ++step) {
        ++width;
    }
    return { width, heightForWidth(width) };
}
