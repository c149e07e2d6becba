#include "views/grades/GradeGridView.h"

#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTimer>

#include "views/grades/GradeGridDelegate.h"
#include "views/grades/GradeGridModel.h"

GradeGridView::GradeGridView(GradeGridModel& model, QWidget* parent)
    : QTableView(parent)
    , m_model(model)
{
    setModel(&m_model);
    m_delegate = new GradeGridDelegate(this);
    setItemDelegate(m_delegate);
    setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked
        | QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked);
    setSelectionMode(QAbstractItemView::NoSelection);
    setShowGrid(false);
    setWordWrap(false);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setTabKeyNavigation(true);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    connect(m_delegate, &GradeGridDelegate::returnPressed, this, &GradeGridView::onReturnPressed);
    connect(&m_model, &QAbstractItemModel::modelReset, this, &GradeGridView::onModelReset);
}

QWidget* GradeGridView::editor() const
{
    return m_editing.isValid() ? indexWidget(m_editing) : nullptr;
}

void GradeGridView::commitEditor()
{
    if (QWidget* open = editor()) {
        commitData(open);
        closeEditor(open, QAbstractItemDelegate::NoHint);
    }
}

void GradeGridView::editCell(const QModelIndex& index)
{
    if (!index.isValid()) {
        return;
    }
    scrollTo(index, QAbstractItemView::PositionAtCenter);
    if (currentIndex() != index) {
        setCurrentIndex(index); // opens the field (edits start on a change of the current cell)
    }
    if (m_editing != index) {
        edit(index);
    }
}

bool GradeGridView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (!QTableView::edit(index, trigger, event)) {
        return false;
    }
    if (m_editing != index && indexWidget(index)) {
        m_editing = index;
        Q_EMIT cellEntered(index);
    }
    return true;
}

void GradeGridView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    const QModelIndex left = m_editing;
    m_editing = QPersistentModelIndex();
    if (left.isValid()) {
        Q_EMIT cellLeft(left); // the save starts before the focus reaches the next cell
    }
    QTableView::closeEditor(editor, hint);
}

void GradeGridView::onReturnPressed(QWidget* editor)
{
    const QModelIndex left = m_editing;
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    const QModelIndex next = m_next && left.isValid() ? m_next(left) : QModelIndex();
    if (next.isValid()) {
        editCell(next);
        return;
    }
    setCurrentIndex(QModelIndex());
    Q_EMIT focusLeftGrid();
}

QModelIndex GradeGridView::nextEditable(const QModelIndex& from, int step) const
{
    const int columns = m_model.columnCount();
    const int total = m_model.rowCount() * columns;
    int at = from.isValid() ? from.row() * columns + from.column() : (step > 0 ? -1 : total);
    for (at += step; at >= 0 && at < total; at += step) {
        const QModelIndex candidate = m_model.index(at / columns, at % columns);
        if (candidate.flags() & Qt::ItemIsEditable) {
            return candidate;
        }
    }
    return {};
}

QModelIndex GradeGridView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    if (action == MoveNext) {
        return nextEditable(currentIndex(), 1);
    }
    if (action == MovePrevious) {
        return nextEditable(currentIndex(), -1);
    }
    return QTableView::moveCursor(action, modifiers);
}

bool GradeGridView::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
        setHoveredRow(indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()).row());
        break;
    case QEvent::Leave:
        setHoveredRow(-1);
        break;
    default:
        break;
    }
    return QTableView::viewportEvent(event);
}

void GradeGridView::setHoveredRow(int row)
{
    if (row != m_hoveredRow) {
        m_hoveredRow = row;
        Q_EMIT hoveredRowChanged(row);
    }
}

void GradeGridView::onModelReset()
{
    m_editing = QPersistentModelIndex();
    m_rowsWithWidgets.clear();
    m_hoveredRow = -1;
}

void GradeGridView::ensureRowWidgets()
{
    m_ensureQueued = false;
    if (!m_rowWidgets || m_model.rowCount() == 0) {
        return;
    }
    int first = rowAt(0);
    int last = rowAt(viewport()->height() - 1);
    if (first < 0) {
        first = 0;
    }
    if (last < 0) {
        last = m_model.rowCount() - 1;
    }
    for (int row = first; row <= last; ++row) {
        if (!m_rowsWithWidgets.contains(row)) {
            m_rowsWithWidgets.insert(row);
            m_rowWidgets(row);
        }
    }
}

void GradeGridView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    if (!m_ensureQueued) {
        m_ensureQueued = true;
        QTimer::singleShot(0, this, &GradeGridView::ensureRowWidgets);
    }
}

void GradeGridView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    if (dy != 0 && !m_ensureQueued) {
        m_ensureQueued = true;
        QTimer::singleShot(0, this, &GradeGridView::ensureRowWidgets);
    }
}
