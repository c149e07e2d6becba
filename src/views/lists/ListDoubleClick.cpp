#include "views/lists/ListDoubleClick.h"

#include <QAbstractItemView>

ListDoubleClick::ListDoubleClick(QAbstractItemView* view, std::function<void()> action)
    : QObject(view)
    , m_action(std::move(action))
{
    // doubleClicked is emitted only for a valid index, i.e. on a row.
    connect(view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && m_action) {
            m_action();
        }
    });
}

ListDoubleClick* ListDoubleClick::install(QAbstractItemView* view, std::function<void()> action)
{
    return new ListDoubleClick(view, std::move(action));
}
