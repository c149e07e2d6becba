#pragma once

#include <functional>

#include <QPersistentModelIndex>
#include <QSet>
#include <QTableView>

#include "models/grades/EvaluationCriterion.h"

class GradeGridDelegate;
class QPropertyAnimation;
class GradeGridModel;

// The grid of the evaluation sheet: one text field at a time, opened on the cell
// that takes the focus. Leaving a cell, whichever way (Tab, Return, a click, the
// sheet's own commit), hands its index to `cellLeft` once the text is in the model;
// Escape instead closes the field and hands the cell and the text it held when its
// edit began to `cellCancelled`, without `cellLeft`.
// Tab moves to the next editable cell, Return to the next stop the sheet names.
// The widgets of a row (comment bubble, group header) are made only for rows that
// come into view.
class GradeGridView : public QTableView
{
    Q_OBJECT

public:
    // The cell Return moves to from `left`; invalid: the focus leaves the grid.
    using NextCell = std::function<QModelIndex(const QModelIndex& left)>;
    // Makes the widget of a row's comment column (or of a group header); may return null.
    using RowWidgets = std::function<void(int row)>;

    GradeGridView(GradeGridModel& model, QWidget* parent = nullptr);

    using QTableView::edit;

    void setNextCell(NextCell next) { m_next = std::move(next); }
    void setRowWidgets(RowWidgets make) { m_rowWidgets = std::move(make); }

    // The cell being typed in, if any.
    QModelIndex editingIndex() const { return m_editing; }
    QWidget* editor() const;
    // Confirms and closes the open field, if any (the cell counts as left).
    void commitEditor();
    // Opens the field of `index` (scrolled to the middle of the view).
    void editCell(const QModelIndex& index);
    // Makes the row widgets of the rows in view.
    void ensureRowWidgets();
    // Sizes the columns to the criteria (their titles in the header's font) and the
    // width shown, and the rows to their kind.
    void layoutRows(const QList<EvaluationCriterion>& criteria);

    int hoveredRow() const { return m_hoveredRow; }

    // Ends a row's centring under way first, so that the view lands where it is told.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

Q_SIGNALS:
    void cellLeft(const QModelIndex& index);
    void cellCancelled(const QModelIndex& index, const QString& textAtEntry);
    void cellEntered(const QModelIndex& index);
    // Return in the last stop: the focus leaves the grid.
    void focusLeftGrid();
    void hoveredRowChanged(int row);

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void onReturnPressed(QWidget* editor);
    void onEscapePressed(QWidget* editor);
    void onModelReset();
    void setHoveredRow(int row);
    QModelIndex nextEditable(const QModelIndex& from, int step) const;
    // On the next turn of the event loop, scrolls until the row of `index` is in the
    // middle of the view (0.15 s, ease in and out).
    void centreRow(const QModelIndex& index);

    GradeGridModel& m_model;
    GradeGridDelegate* m_delegate = nullptr;
    NextCell m_next;
    RowWidgets m_rowWidgets;
    QPersistentModelIndex m_editing;
    QString m_textAtEntry; // the cell's text when its edit began
    QSet<int> m_rowsWithWidgets;
    int m_hoveredRow = -1;
    bool m_ensureQueued = false;
    QPropertyAnimation* m_centring = nullptr;
};
