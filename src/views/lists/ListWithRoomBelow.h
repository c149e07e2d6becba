#pragma once

#include <algorithm>

#include <QListView>
#include <QScrollBar>

// A list that keeps room under its last row for a floating button over its end: the
// room is scrolled to as the rows are (by the pixel), so that the last row can rise
// above the button and none stays under it. `List` is a QListView or a QListWidget.
template <typename List> class RoomBelow : public List
{
public:
    explicit RoomBelow(QWidget* parent = nullptr)
        : List(parent)
    {
        this->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    }

    // The height kept under the last row; 0 while no button floats over the list.
    void setRoomBelow(int room)
    {
        if (m_room != room) {
            m_room = room;
            updateGeometries();
        }
    }
    int roomBelow() const { return m_room; }

protected:
    void updateGeometries() override
    {
        List::updateGeometries();
        if (m_room > 0 && this->model() && this->model()->rowCount(this->rootIndex()) > 0) {
            QScrollBar* bar = this->verticalScrollBar();
            bar->setRange(0, std::max(0, this->contentsSize().height() + m_room - this->viewport()->height()));
        }
    }

private:
    int m_room = 0;
};

class ListWithRoomBelow : public RoomBelow<QListView>
{
public:
    using RoomBelow::RoomBelow;
};
