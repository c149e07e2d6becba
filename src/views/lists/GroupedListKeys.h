#pragma once

#include <QObject>

class QAbstractItemView;

// The keys of a list whose group headers are foldable header widgets placed over
// their rows: the list keeps the keyboard (the headers take no Tab stop), and on a
// header row Space or Return folds or unfolds the group, Left folds it and Right
// unfolds it.
class GroupedListKeys : public QObject
{
    Q_OBJECT

public:
    // Installs the keys on `view`; call it after the view's other key filters.
    static void install(QAbstractItemView* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit GroupedListKeys(QAbstractItemView* view);
    QAbstractItemView* m_view;
};
