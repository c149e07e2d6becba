#pragma once

#include <QListView>

// A list that keeps room under its last row for a floating button over its end: the
// room is scrolled to as the rows are (by the pixel), so that the last row can rise
// above the button and none stays under it.
class ListWithRoomBelow : public QListView
{
public:
    explicit ListWithRoomBelow(QWidget* parent = nullptr);

    // The height kept under the last row; 0 while no button floats over the list.
    void setRoomBelow(int room);
    int roomBelow() const { return m_room; }

protected:
    void updateGeometries() override;

private:
    int m_room = 0;
};
