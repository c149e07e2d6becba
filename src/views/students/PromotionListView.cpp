/*
 * Keeps the keyboard side of a list whose rows the delegate paints. Keys that change the current
 * row go to the model through setData, under the roles the delegate reads and writes for mouse
 * clicks, so both ways of editing meet in the model. Other keys fall through to QListView, and its
 * cursor moves come back through moveCursor, which steps over headings.
 */
#include "views/students/PromotionListView.h"

#include <algorithm>

#include <QKeyEvent>

#include "views/students/PromotionListModel.h"
#include "views/students/PromotionRowDelegate.h"

PromotionListView::PromotionListView(QWidget* parent)
    : QListView(parent)
    , m_delegate(new PromotionRowDelegate(this))
{
    setItemDelegate(m_delegate);
    setSelectionMode(QAbstractItemView::NoSelection);
    // This stops editor widgets from opening; mouse events still reach the delegate's editorEvent.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(false);
    setFocusPolicy(Qt::StrongFocus);
}

QStyleOptionViewItem PromotionListView::optionFor(const QModelIndex& index) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    return option;
}

void PromotionListView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    // Shift is not tested, so Shift with Space or an arrow acts like the bare key.
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (current.isValid() && plain && !current.data(PromotionListModel::HeadingRole).toBool()) {
        if (event->key() == Qt::Key_Space) {
            if (current.data(PromotionListModel::SwitchShownRole).toBool()) {
                model()->setData(current,
                    !current.data(PromotionListModel::SelectedRole).toBool(),
                    PromotionListModel::SelectedRole);
            }
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
            const int count = int(current.data(PromotionListModel::ChoiceLabelsRole).toStringList().size());
            if (current.data(PromotionListModel::NeedsGroupChoiceRole).toBool()
                && !current.data(PromotionListModel::AlreadyEnrolledRole).toBool() && count > 0) {
                const int at = current.data(PromotionListModel::ChoiceIndexRole).toInt();
                const bool right = event->key() == Qt::Key_Right;
                // With 3 choices and none chosen (-1), Right gives 0 and Left gives 2. At 2, Right
                // is clamped back to 2, and the test below then skips the write.
                const int next = at < 0 ? (right ? 0 : count - 1) : std::clamp(at + (right ? 1 : -1), 0, count - 1);
                if (next != at) {
                    model()->setData(current, next, PromotionListModel::ChoiceIndexRole);
                }
            }
            event->accept();
            return;
        }
    }
    QListView::keyPressEvent(event);
}

QModelIndex PromotionListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex from = currentIndex();
    QModelIndex next = QListView::moveCursor(action, modifiers);
    if (!next.isValid() || !next.data(PromotionListModel::HeadingRole).toBool()) {
        return next;
    }
    // A heading is passed over in the direction of the move; at either end the row
    // next to it is taken.
    const int rows = model()->rowCount();
    // Going up from row 1 to a heading at row 0 finds nothing above, so the second pass turns
    // round and gives row 1 again.
    int step = (from.isValid() && next.row() < from.row()) ? -1 : 1;
    for (int pass = 0; pass < 2; ++pass) {
        for (int row = next.row() + step; row >= 0 && row < rows; row += step) {
            const QModelIndex candidate = model()->index(row, 0);
            if (!candidate.data(PromotionListModel::HeadingRole).toBool()) {
                return candidate;
            }
        }
        step = -step;
    }
    // Reached when there are only headings: the current index stays as it was.
    return from;
}
