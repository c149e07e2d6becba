/*
 * Turns the mouse, key, focus and context-menu events of one row into calls on the list that shows
 * it, passing either the record's id or the row itself. The row decides nothing about selection: a
 * click calls activateRecord, and the tint changes only when setSelected is called. It paints just
 * the tint and the keyboard outline, while the content widget inside draws the record.
 */
#include "views/lists/CalendarRecordRow.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "views/lists/CalendarRecordList.h"
#include "views/style/Colours.h"

CalendarRecordRow::CalendarRecordRow(CalendarRecordList* list, const QString& id, QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_list(list)
    , m_id(id)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(QStringLiteral("Cliquez pour ouvrir, double-cliquez pour modifier"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    if (content) {
        // Mouse events that fall on the content reach the row, so clicking a label counts as
        // clicking the row.
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(content);
    }
}

void CalendarRecordRow::setSelected(bool selected)
{
    if (selected != m_selected) {
        m_selected = selected;
        update();
    }
}

void CalendarRecordRow::paintEvent(QPaintEvent*)
{
    if (!m_selected && !hasFocus()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The inset of 1 keeps the 2-wide outline inside the widget, since half the pen falls on each
    // side of the path.
    shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    if (m_selected) {
        painter.fillPath(shape, Colours::withOpacity(palette().color(QPalette::Highlight), 0.25));
    }
    if (hasFocus()) {
        // The keyboard's place in the list.
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawPath(shape);
    }
}

void CalendarRecordRow::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
    m_list->rowFocused(this);
}

void CalendarRecordRow::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

void CalendarRecordRow::mouseReleaseEvent(QMouseEvent* event)
{
    // The first click of a double-click selects; a triple click selects again.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        if (m_skipRelease) {
            m_skipRelease = false;
            return;
        }
        m_list->activateRecord(m_id);
    }
}

void CalendarRecordRow::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_skipRelease = true; // the release closing the double-click is not a new activation
        // Both values are copied first, so nothing after activateRecord reads a member of this
        // row, even if the selection change makes the list replace it.
        const QString id = m_id;
        CalendarRecordList* list = m_list;
        list->activateRecord(id); // the first click selects, whatever events announced it
        list->editRecord(id);
    }
}

void CalendarRecordRow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_list->activateRecord(m_id);
        return;
    }
    // Arrow keys can carry KeypadModifier (on macOS, or from a numeric pad), so it is accepted;
    // with Shift or Ctrl they go to the base class.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) {
            m_list->stepFrom(this, event->key() == Qt::Key_Down ? 1 : -1);
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void CalendarRecordRow::contextMenuEvent(QContextMenuEvent* event)
{
    m_list->showMenu(m_id, event->globalPos());
}
