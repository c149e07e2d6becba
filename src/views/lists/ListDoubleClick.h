#pragma once

#include <functional>

#include <QObject>

class QAbstractItemView;

// Runs an action when the user double-clicks a row of a list. A double-click on
// the empty area below the rows does nothing; single clicks select as before. The
// action takes nothing: it reads the list's selection, already updated by the
// first click. Belongs to the view.
class ListDoubleClick : public QObject
{
    Q_OBJECT

public:
    ListDoubleClick(QAbstractItemView* view, std::function<void()> action);

    void setAction(std::function<void()> action) { m_action = std::move(action); }

    static ListDoubleClick* install(QAbstractItemView* view, std::function<void()> action);

private:
    std::function<void()> m_action;
};
