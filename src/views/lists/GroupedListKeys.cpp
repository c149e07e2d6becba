/*
 * Turns key presses on a group header row into folding. Each key press reaching the view passes
 * through the event filter, which looks up the current row, asks the header callbacks about it and
 * either swallows the key or passes it on. The callbacks come from the caller or, without an
 * `isHeader`, are built around the widgets set on the rows.
 */
#include "views/lists/GroupedListKeys.h"

#include <QAbstractItemView>
#include <QKeyEvent>

#include "views/lists/CollapsibleGroupHeader.h"

GroupedListKeys::GroupedListKeys(QAbstractItemView* view, Headers headers)
    : QObject(view)
    , m_view(view)
    , m_headers(std::move(headers))
{
    if (!m_headers.isHeader) {
        // The header widgets placed over their rows.
        const auto widget = [view](const QModelIndex& index) {
            auto* header = qobject_cast<CollapsibleGroupHeader*>(view->indexWidget(index));
            // A header that is searching counts as an ordinary row, so its keys pass through.
            return header && !header->isSearching() ? header : nullptr;
        };
        m_headers.isHeader = [widget](const QModelIndex& index) { return widget(index) != nullptr; };
        // No null check here or in `toggle`: both may be called only for an index that `isHeader`
        // has just accepted.
        m_headers.isFolded = [widget](const QModelIndex& index) { return widget(index)->isCollapsed(); };
        m_headers.toggle = [widget](const QModelIndex& index) { widget(index)->click(); };
    }
}

void GroupedListKeys::install(QAbstractItemView* view, Headers headers)
{
    view->installEventFilter(new GroupedListKeys(view, std::move(headers)));
}

void GroupedListKeys::toggle(const QModelIndex& header)
{
    // The list may rebuild its rows: the keyboard stays on the header.
    const int row = header.row();
    m_headers.toggle(header);
    const QModelIndex again = m_view->model()->index(row, 0);
    if (again.isValid() && m_view->currentIndex() != again) {
        // `NoUpdate` moves the keyboard's place without changing the selection.
        m_view->selectionModel()->setCurrentIndex(again, QItemSelectionModel::NoUpdate);
    }
}

bool GroupedListKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_view || event->type() != QEvent::KeyPress) {
        return QObject::eventFilter(watched, event);
    }
    const QModelIndex current = m_view->currentIndex();
    if (!current.isValid() || !m_headers.isHeader(current)) {
        return QObject::eventFilter(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    // The Enter of the numeric pad carries `KeypadModifier`, so that one modifier is let through;
    // Shift, Ctrl and the others leave the key to the view.
    if (key->modifiers() & ~Qt::KeypadModifier) {
        return QObject::eventFilter(watched, event);
    }
    switch (key->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        toggle(current);
        return true;
    case Qt::Key_Left:
        if (!m_headers.isFolded(current)) {
            toggle(current);
        }
        // Swallowed even when the group is already folded, so the view does not act on the arrow.
        return true;
    case Qt::Key_Right:
        if (m_headers.isFolded(current)) {
            toggle(current);
        }
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}
