#pragma once

#include <QList>
#include <QWidget>

class WeekGridBlock;
class WeekGridView;

// The scrolling row of the week grid: the hour axis, the five day columns with their
// half-hour lines, and the blocks laid over them. Takes the keyboard when slots can be
// created: the arrows move a cursor over the half hours, Return or Space acts there.
class WeekGridBody : public QWidget
{
    Q_OBJECT

public:
    explicit WeekGridBody(WeekGridView& grid);

    void rebuild();
    double columnWidth() const;
    double columnLeft(int day) const;
    // The half hour under a point of the row, as (day, start minute); day 0 when none.
    std::pair<int, int> cellAt(const QPoint& point) const;
    QRect cellRect(int day, int start) const;
    const QList<WeekGridBlock*>& blocks() const { return m_blocks; }
    // The keyboard cursor: a day and the start minute of a half hour.
    int cursorDay() const { return m_cursorDay; }
    int cursorStart() const { return m_cursorStart; }

    QSize sizeHint() const override;

Q_SIGNALS:
    // The keyboard cursor moved to `cell`, which the scroll area keeps in view.
    void cursorMoved(const QRect& cell);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    void placeBlocks();
    void activateCell(int day, int start);
    void moveCursor(int days, int halfHours);
    bool creates() const;

    WeekGridView& m_grid;
    QList<WeekGridBlock*> m_blocks;
    QList<QWidget*> m_freeCells;
    int m_cursorDay = 1;
    int m_cursorStart = -1;
};
