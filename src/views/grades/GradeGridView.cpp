/*
 * Runs the editing of the grid: making a cell current opens its field, and the view follows that
 * field until it closes. edit() notes the open cell and the text it held, closeEditor() forgets it
 * and announces that it was left, and Escape reports a cancel instead. Return asks m_next where to
 * go, while Tab walks the editable cells row by row. Row widgets are made in deferred passes for
 * the rows in sight. layoutRows() takes widths, heights and spans from the model, so it has to
 * follow the model's reset.
 */
#include "views/grades/GradeGridView.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include "models/grades/ScoreText.h"
#include "views/grades/EvaluationSheetState.h"
#include "views/grades/GradeGridDelegate.h"
#include "views/grades/GradeGridModel.h"

GradeGridView::GradeGridView(GradeGridModel& model, QWidget* parent)
    : QTableView(parent)
    , m_model(model)
{
    setModel(&m_model);
    m_delegate = new GradeGridDelegate(this);
    setItemDelegate(m_delegate);
    // CurrentChanged opens a field on arrival in a cell; the other triggers reopen it when the
    // cell is already current.
    setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked
        | QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked);
    setSelectionMode(QAbstractItemView::NoSelection);
    setShowGrid(false);
    setWordWrap(false);
    // Without tracking, moves arrive only while a button is held, and the hovered row would not
    // follow the mouse.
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
    connect(m_delegate, &GradeGridDelegate::escapePressed, this, &GradeGridView::onEscapePressed);
    // Connected after setModel(), so the base class's own reset slot has run by the time
    // onModelReset() is called.
    connect(&m_model, &QAbstractItemModel::modelReset, this, &GradeGridView::onModelReset);
    m_centring = new QPropertyAnimation(verticalScrollBar(), "value", this);
    m_centring->setDuration(150);
    m_centring->setEasingCurve(QEasingCurve::InOutQuad);
}

// A running animation would overwrite the new position at its next step, so it stops first.
void GradeGridView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (m_centring) { // none yet while the base class sets the view up
        m_centring->stop();
    }
    QTableView::scrollTo(index, hint);
}

void GradeGridView::centreRow(const QModelIndex& index)
{
    // Waits for the next turn of the event loop, when the scrolling done while the field opened is
    // over. The persistent index follows its row until then and turns invalid if the model is
    // reset.
    QTimer::singleShot(0, this, [this, row = QPersistentModelIndex(index)]() {
        if (!row.isValid()) {
            return;
        }
        QScrollBar* bar = verticalScrollBar();
        // Scrolling is per pixel, so adding the bar's value turns a viewport position into one in
        // the whole content. A row 50 high at 400 with the bar at 200 has its middle at 625; in a
        // viewport 500 high the target is 375, then kept within the bar's range.
        const int middle = rowViewportPosition(row.row()) + bar->value() + rowHeight(row.row()) / 2;
        const int target = std::clamp(middle - viewport()->height() / 2, bar->minimum(), bar->maximum());
        m_centring->stop();
        if (target != bar->value()) { // stopped: no move left to make
            m_centring->setStartValue(bar->value());
            m_centring->setEndValue(target);
            m_centring->start();
        }
    });
}

QWidget* GradeGridView::editor() const
{
    return m_editing.isValid() ? indexWidget(m_editing) : nullptr;
}

// The text is committed first, because closing a field does not write it. NoHint leaves the cursor
// on the cell.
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
    scrollTo(index, QAbstractItemView::EnsureVisible); // a score cell is then centred
    if (currentIndex() != index) {
        setCurrentIndex(index); // opens the field (edits start on a change of the current cell)
    }
    // Still to be opened when the cell was already current, since no change of cell has then
    // started the edit.
    if (m_editing != index) {
        edit(index);
    }
}

// The base class also answers true for a field that is already open, so the entry steps run on the
// first opening alone: the cell must differ from m_editing and really have a widget.
bool GradeGridView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // Read before the edit opens: a field opened by a key press already holds that key.
    const QString before = index.isValid() ? index.data(Qt::EditRole).toString() : QString();
    if (!QTableView::edit(index, trigger, event)) {
        return false;
    }
    if (m_editing != index && indexWidget(index)) {
        m_editing = index;
        m_textAtEntry = before;
        // A student's score cell brings its row to the middle; a group's field and a
        // move between criterion cells leave the view where it is.
        if (m_model.columnKind(index.column()) != GradeGridModel::ColumnKind::Criterion
            && m_model.rowKind(index.row()) == GradeGridModel::RowKind::Student) {
            centreRow(index);
        }
        Q_EMIT cellEntered(index);
    }
    return true;
}

void GradeGridView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // m_editing is cleared before the base call because a hint such as "edit next" opens another
    // field inside it, and clearing afterwards would lose that new cell. It also means that
    // closing twice announces the cell once.
    const QModelIndex left = m_editing;
    m_editing = QPersistentModelIndex();
    if (left.isValid()) {
        Q_EMIT cellLeft(left); // the save starts before the focus reaches the next cell
    }
    QTableView::closeEditor(editor, hint);
}

void GradeGridView::onReturnPressed(QWidget* editor)
{
    // Copied now, as closeEditor() clears m_editing, and m_next needs to know where Return was
    // pressed.
    const QModelIndex left = m_editing;
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    const QModelIndex next = m_next && left.isValid() ? m_next(left) : QModelIndex();
    if (next.isValid()) {
        editCell(next);
        return;
    }
    // No next cell: the cursor is taken off the grid, so coming back to the same cell later counts
    // as a change and opens it.
    setCurrentIndex(QModelIndex());
    Q_EMIT focusLeftGrid();
}

// Goes round the closeEditor() of this class so that cellLeft is not sent. The view does not put
// the old text back itself: it hands over the text noted at entry with cellCancelled.
void GradeGridView::onEscapePressed(QWidget* editor)
{
    const QModelIndex left = m_editing;
    const QString text = m_textAtEntry;
    m_editing = QPersistentModelIndex();
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint); // not ours: nothing is saved
    if (left.isValid()) {
        Q_EMIT cellCancelled(left, text);
    }
}

// Numbers the cells row by row: with 5 columns, row 2 column 3 is 13, and one step forward is 14,
// row 2 column 4. An invalid start lies just outside, at -1 or total, so the first step lands on
// the first or last cell. There is no wrapping: past either end the index is invalid.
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

// Tab and Shift+Tab skip what cannot be typed in; the other keys keep the table's own moves.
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
    case QEvent::MouseButtonRelease: {
        // A click on the cell the cursor already stands on opens it too (after Escape, or
        // after a reload that kept the cursor): no change of the current cell tells it.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex at = indexAt(mouse->position().toPoint());
        if (mouse->button() == Qt::LeftButton && at.isValid() && at == currentIndex() && !m_editing.isValid()
            && (at.flags() & Qt::ItemIsEditable)) {
            // The base class goes first and may open the field itself, hence the second look at
            // m_editing before edit().
            const bool handled = QTableView::viewportEvent(event);
            if (!m_editing.isValid()) {
                edit(at);
            }
            return handled;
        }
        break;
    }
    case QEvent::MouseMove:
        // Below the last row indexAt() is invalid and its row is -1, the same value as when the
        // mouse leaves.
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
    // Moves within one row come in great number; the signal is sent when the row changes.
    if (row != m_hoveredRow) {
        m_hoveredRow = row;
        Q_EMIT hoveredRowChanged(row);
    }
}

void GradeGridView::onModelReset()
{
    // The old cells are gone, so no cellLeft is sent for them. The row numbers now stand for other
    // rows, which need their widgets made anew.
    m_editing = QPersistentModelIndex();
    m_rowsWithWidgets.clear();
    m_hoveredRow = -1;
}

void GradeGridView::ensureRowWidgets()
{
    // Cleared first, so that a scroll or resize caused by the new widgets can queue another pass.
    m_ensureQueued = false;
    if (!m_rowWidgets || m_model.rowCount() == 0) {
        return;
    }
    int first = rowAt(0);
    int last = rowAt(viewport()->height() - 1);
    // rowAt() gives -1 where no row lies, as under a list shorter than the viewport; the range
    // then runs to the last row.
    if (first < 0) {
        first = 0;
    }
    if (last < 0) {
        last = m_model.rowCount() - 1;
    }
    for (int row = first; row <= last; ++row) {
        if (!m_rowsWithWidgets.contains(row)) {
            // Marked before the call, so a pass started from within it does not build the same row
            // twice.
            m_rowsWithWidgets.insert(row);
            m_rowWidgets(row);
        }
    }
}

void GradeGridView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    // Several resizes and scrolls in one turn share a single pass through this flag.
    if (!m_ensureQueued) {
        m_ensureQueued = true;
        QTimer::singleShot(0, this, &GradeGridView::ensureRowWidgets);
    }
}

void GradeGridView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // A sideways scroll brings no new row into sight.
    if (dy != 0 && !m_ensureQueued) {
        m_ensureQueued = true;
        QTimer::singleShot(0, this, &GradeGridView::ensureRowWidgets);
    }
}

// The criteria given must be those of the model's last reset: the widths are computed from this
// list, but the columns are counted from the model.
void GradeGridView::layoutRows(const QList<EvaluationCriterion>& criteria)
{
    QHeaderView* columns = horizontalHeader();
    const bool multi = m_model.isMulti();
    // Spans are kept by row number, and a former header row may now be a student's.
    clearSpans();
    // Measured in the font the header draws its titles in.
    const QFontMetrics metrics(GradeGridModel::headerFont(GradeGridModel::ColumnKind::Criterion));
    const int criterionWidth
        = EvaluationSheetRules::criterionColumnWidth(multi ? criteria : QList<EvaluationCriterion>(),
            [&metrics](const QString& text) { return metrics.horizontalAdvance(text); });
    int others = 0;
    for (int c = 0; c < m_model.columnCount(); ++c) {
        int width = 0;
        switch (m_model.columnKind(c)) {
        case GradeGridModel::ColumnKind::Name:
            // The name column comes last, as it takes the width the others leave.
            continue;
        case GradeGridModel::ColumnKind::Comment:
            width = 26;
            break;
        case GradeGridModel::ColumnKind::Jury:
            // A hidden jury column counts as 0, so its room goes to the names.
            width = m_model.context().jury ? 90 : 0;
            setColumnHidden(c, !m_model.context().jury);
            break;
        case GradeGridModel::ColumnKind::Score: {
            // Wide enough for its title, which can carry the hint "↵ pour valider".
            const QString title = m_model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            const int margin = 2 * columns->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, columns);
            width = std::max(72, metrics.horizontalAdvance(title) + margin + 4);
            if (m_model.context().evaluation.evalType == EvalType::Formal && !multi) {
                width = std::max(width, 100); // "Note" right-aligned in its frame, under the jury column's side
            }
            break;
        }
        case GradeGridModel::ColumnKind::Tail:
            width = 104;
            break;
        case GradeGridModel::ColumnKind::Criterion:
            width = criterionWidth;
            break;
        case GradeGridModel::ColumnKind::Total: {
            // A frame 60 wide, unless its title needs more.
            const QString title = m_model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            const int margin = 2 * columns->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, columns);
            width = std::max(60,
                QFontMetrics(GradeGridModel::headerFont(GradeGridModel::ColumnKind::Total)).horizontalAdvance(title)
                    + margin);
            break;
        }
        }
        columns->setSectionResizeMode(c, QHeaderView::Fixed);
        columns->resizeSection(c, width);
        others += width;
    }
    // The grid scrolls sideways when the criteria need more than the width shown.
    const int needed
        = multi ? EvaluationSheetRules::criteriaGridWidth(static_cast<int>(criteria.size()), criterionWidth) : 0;
    const int available = viewport()->width();
    columns->setSectionResizeMode(0, QHeaderView::Fixed);
    // With other columns of 26, 72 and 104, a viewport of 700 leaves 498 for the names; one of 300
    // would leave 98, so the minimum of 200 applies. When the criteria do not fit, the minimum
    // drops to 194.
    columns->resizeSection(0, std::max(multi && available < needed ? 150 + 44 : 200, available - others));

    QHeaderView* rows = verticalHeader();
    const int rowHeight = multi ? 40 : 50;
    rows->setDefaultSectionSize(rowHeight);
    for (int r = 0; r < m_model.rowCount(); ++r) {
        const QModelIndex index = m_model.index(r, 0);
        if (m_model.rowKind(r) == GradeGridModel::RowKind::GroupHeader) {
            // The group's title runs across the name, comment and jury columns; its fields start
            // in the column after them.
            setSpan(r, 0, 1, 3);
            rows->resizeSection(r, 42);
        } else if (index.data(GradeGridModel::LastOfGroupRole).toBool()) {
            // The last member's row is 12 taller, 52 with criteria and 62 with a single score,
            // which leaves a gap under the group.
            rows->resizeSection(r, rowHeight + 12);
        } else if (rows->sectionSize(r) != rowHeight) {
            rows->resizeSection(r, rowHeight);
        }
    }
}
