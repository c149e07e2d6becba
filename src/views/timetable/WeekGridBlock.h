#pragma once

#include <QAbstractButton>

#include "models/timetable/GridSlot.h"

class WeekGridView;

// One slot on the week grid: its course colour, code and cohort pills, name, times,
// room and the faces of its teachers. An editable block opens on a click or Return;
// every block offers its actions in a context menu (also the menu key or Maj+F10).
class WeekGridBlock : public QAbstractButton
{
    Q_OBJECT

public:
    WeekGridBlock(WeekGridView& grid, qsizetype index, QWidget* parent);

    const GridSlot& gridSlot() const;
    bool isEditable() const { return m_editable; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void onClicked();

    WeekGridView& m_grid;
    qsizetype m_index;
    bool m_editable;
};
