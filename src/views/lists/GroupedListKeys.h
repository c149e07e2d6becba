#pragma once

#include <functional>

#include <QModelIndex>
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
    // A list whose header rows its delegate paints: which rows are headers, whether
    // one is folded, and how to fold or unfold it.
    struct Headers
    {
        std::function<bool(const QModelIndex&)> isHeader;
        std::function<bool(const QModelIndex&)> isFolded;
        std::function<void(const QModelIndex&)> toggle;
    };

    // Installs the keys on `view`; call it after the view's other key filters.
    // Without `headers`, the header rows are those under a foldable header widget.
    static void install(QAbstractItemView* view, Headers headers = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    GroupedListKeys(QAbstractItemView* view, Headers headers);
    void toggle(const QModelIndex& header);
    QAbstractItemView* m_view;
    Headers m_headers;
};
