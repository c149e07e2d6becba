#include "views/widgets/TabOrder.h"

#include <QSet>
#include <QWidget>

namespace {

// The Tab stops of `widget` and its children, in the order they were made.
QList<QWidget*> stops(QWidget* widget)
{
    QList<QWidget*> out;
    if (!widget) {
        return out;
    }
    if (widget->focusPolicy() & Qt::TabFocus) {
        out.append(widget);
    }
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        if (child->focusPolicy() & Qt::TabFocus) {
            out.append(child);
        }
    }
    return out;
}

} // namespace

namespace TabOrder {

void placeBefore(QWidget* anchor, const QList<QWidget*>& parts)
{
    const QList<QWidget*> anchorStops = stops(anchor);
    QList<QWidget*> moved;
    for (QWidget* part : parts) {
        moved += stops(part);
    }
    if (anchorStops.isEmpty() || moved.isEmpty()) {
        return;
    }
    const QSet<QWidget*> movedSet(moved.cbegin(), moved.cend());
    // Each stop goes right after the one before it, so the anchor ends up after the last.
    // The first one follows the stop before the anchor (Qt orders only widgets that take
    // the focus).
    QWidget* previous = anchorStops.first()->previousInFocusChain();
    while (previous != anchorStops.first()
        && (movedSet.contains(previous) || !(previous->focusPolicy() & Qt::TabFocus))) {
        previous = previous->previousInFocusChain();
    }
    if (previous == anchorStops.first()) {
        return; // nothing else takes the focus in this window
    }
    for (QWidget* stop : moved) {
        QWidget::setTabOrder(previous, stop);
        previous = stop;
    }
}

} // namespace TabOrder
