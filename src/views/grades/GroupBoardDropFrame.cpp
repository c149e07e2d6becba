/*
 * Accepts every drag and reports it through two optional callbacks: onHover gets true on entry and
 * false on leaving or dropping, and onDrop gets the text.
 */
#include "views/grades/GroupBoardDropFrame.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

GroupBoardDropFrame::GroupBoardDropFrame(QWidget* parent)
    : QFrame(parent)
{
    setAcceptDrops(true);
}

void GroupBoardDropFrame::dragEnterEvent(QDragEnterEvent* event)
{
    event->acceptProposedAction();
    hover(true);
}

void GroupBoardDropFrame::dragMoveEvent(QDragMoveEvent* event)
{
    event->acceptProposedAction();
}

void GroupBoardDropFrame::dragLeaveEvent(QDragLeaveEvent* event)
{
    QFrame::dragLeaveEvent(event);
    hover(false);
}

void GroupBoardDropFrame::dropEvent(QDropEvent* event)
{
    event->acceptProposedAction();
    // Qt sends no leave event after a drop, so the hover state must be ended here.
    hover(false);
    QStringList texts;
    if (event->mimeData() && event->mimeData()->hasText()) {
        texts.append(event->mimeData()->text());
    }
    // Called with an empty list when the drop has no text.
    if (onDrop) {
        onDrop(texts);
    }
}

void GroupBoardDropFrame::hover(bool on)
{
    if (onHover) {
        onHover(on);
    }
}
