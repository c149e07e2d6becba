#pragma once

#include <functional>

#include <QList>
#include <QWidget>

#include "views/lists/BulkMenuPart.h"
#include "views/lists/SelectionSummaryModel.h"

class FlowLayout;
class QHBoxLayout;
class QTreeView;

// The detail column while several rows of a list are selected: the title (the
// worded count), the selected records and the list's bulk actions, the record
// actions beside the title and the editing actions in a wrapping bottom bar.
class SelectionSummary : public QWidget
{
    Q_OBJECT

public:
    using Row = SelectionSummaryModel::Row;
    // Builds the bulk menu's controls for one part; called once with Record and
    // once with Edits. The summary takes ownership of the widgets.
    using Actions = std::function<QList<QWidget*>(BulkMenuPart part, QWidget* parent)>;

    SelectionSummary(const QString& module,
        const QString& title,
        const QList<Row>& rows,
        const Actions& actions,
        QWidget* parent = nullptr);

    SelectionSummaryModel* model() const { return m_model; }
    QTreeView* rowsView() const { return m_rows; }
    FlowLayout* editsLayout() const { return m_edits; }

    // Builds the actions again (what they read changed). While one of their menus is
    // open, the new ones wait until it closes.
    void setActions(const Actions& actions);

private:
    void placeActions(const Actions& actions);

    SelectionSummaryModel* m_model;
    QTreeView* m_rows;
    FlowLayout* m_edits;
    QWidget* m_recordActions = nullptr;
    QHBoxLayout* m_recordRow = nullptr;
    QWidget* m_editsBar = nullptr;
    Actions m_waiting;
};
