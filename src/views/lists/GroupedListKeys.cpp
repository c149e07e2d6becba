#include "views/lists/GroupedListKeys.h"

#include <QAbstractItemView>
#include <QKeyEvent>

#include "views/lists/CollapsibleGroupHeader.h"

GroupedListKeys::GroupedListKeys(QAbstractItemView* view)
    : QObject(view)
    , m_view(view)
{
}

void GroupedListKeys::install(QAbstractItemView* view)
{
    view->installEventFilter(new GroupedListKeys(view));
}

bool GroupedListKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_view || event->type() != QEvent::KeyPress) {
        return QObject::eventFilter(watched, event);
    }
    auto* header = qobject_cast<CollapsibleGroupHeader*>(m_view->indexWidget(m_view->currentIndex()));
    if (!header || header->isSearching()) {
        return QObject::eventFilter(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & ~Qt::KeypadModifier) {
        return QObject::eventFilter(watched, event);
    }
    switch (key->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        header->click();
        return true;
    case Qt::Key_Left:
        if (!header->isCollapsed()) {
            header->click();
        }
        return true;
    case Qt::Key_Right:
        if (header->isCollapsed()) {
            header->click();
        }
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}
