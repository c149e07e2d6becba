/*
 * Lengthens a list's vertical scroll range so that its last row can scroll higher.
 */
#include "views/lists/ListWithRoomBelow.h"

#include <algorithm>

#include <QScrollBar>

ListWithRoomBelow::ListWithRoomBelow(QWidget* parent)
    : QListView(parent)
{
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void ListWithRoomBelow::setRoomBelow(int room)
{
    if (m_room != room) {
        m_room = room;
        updateGeometries();
    }
}

void ListWithRoomBelow::updateGeometries()
{
    // Goes first, because the base class sets the range that is replaced below.
    QListView::updateGeometries();
    if (m_room > 0 && model() && model()->rowCount(rootIndex()) > 0) {
        QScrollBar* bar = verticalScrollBar();
        // Contents of 500, room of 60 and a viewport of 400 give a maximum of 160.
        bar->setRange(0, std::max(0, contentsSize().height() + m_room - viewport()->height()));
    }
}
