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
        if (!current.indices.isEmpty() && qint64(maxWidth) < widened) {
            result.append(current);
            current = Line { { i }, size.width(), size.height() };
        } else {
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

QList<QSize> FlowLayout::itemSizes() const
{
    QList<QSize> sizes;
    for (QLayoutItem* item : m_items) {
        sizes.append(item->isEmpty() ? QSize(0, 0) : item->sizeHint());
    }
    return sizes;
}

int FlowLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const int inner = std::max(0, width - m.left() - m.right());
    return contentSize(lines(itemSizes(), m_spacing, inner), m_lineSpacing).height() + m.top() + m.bottom();
}

QSize FlowLayout::sizeHint() const
{
    const QMargins m = contentsMargins();
    return contentSize(lines(itemSizes(), m_spacing, unlimited), m_lineSpacing)
        + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::minimumSize() const
{
    // Narrow down to the widest single item; the height then follows heightForWidth.
    QSize widest(0, 0);
    for (const QSize& size : itemSizes()) {
        widest = widest.expandedTo(size);
    }
    const QMargins m = contentsMargins();
    return widest + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const QList<QSize> sizes = itemSizes();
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
