/*
 * Keeps a widget's cursor in step with two conditions, the active flag and the widget's enabled
 * state. The helper is a child of the widget and filters its events, so it lives as long as the
 * widget does.
 */
#include "views/widgets/ClickableCursor.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include "views/widgets/FlatButtonFocus.h"

ClickableCursor::ClickableCursor(QWidget* widget, bool active)
    : QObject(widget)
    , m_widget(widget)
    , m_active(active)
{
    widget->installEventFilter(this);
    refresh();
}

void ClickableCursor::setActive(bool active)
{
    m_active = active;
    refresh();
}

ClickableCursor* ClickableCursor::apply(QWidget* widget, bool active)
{
    // Reusing the helper avoids two filters setting the same cursor. Only direct children are
    // searched, since a deeper one serves a nested widget.
    if (auto* existing = widget->findChild<ClickableCursor*>(QString(), Qt::FindDirectChildrenOnly)) {
        existing->setActive(active);
        return existing;
    }
    return new ClickableCursor(widget, active);
}

void ClickableCursor::plainClickable(QAbstractButton* button)
{
    if (auto* push = qobject_cast<QPushButton*>(button)) {
        push->setFlat(true);
        FlatButtonFocus::apply(push);
    } else if (auto* tool = qobject_cast<QToolButton*>(button)) {
        tool->setAutoRaise(true);
    }
    apply(button, true);
}

bool ClickableCursor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_widget && event->type() == QEvent::EnabledChange) {
        refresh();
    }
    // The event is only observed; the base filter lets it go on to the widget.
    return QObject::eventFilter(watched, event);
}

void ClickableCursor::refresh()
{
    if (m_active && m_widget->isEnabled()) {
        m_widget->setCursor(Qt::PointingHandCursor);
    } else {
        // Unsetting, rather than setting an arrow, lets the parent's cursor show through.
        m_widget->unsetCursor();
    }
}
