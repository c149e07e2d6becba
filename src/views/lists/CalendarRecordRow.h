#pragma once

#include <QString>
#include <QWidget>

class CalendarRecordList;

// A record's row in the calendar record list: the screen's content on a rounded
// rectangle tinted while selected. Clicks, keys and the context menu go to the list.
class CalendarRecordRow : public QWidget
{
public:
    // The row takes `content` (which may be null) and lets the mouse pass through it.
    CalendarRecordRow(CalendarRecordList* list, const QString& id, QWidget* content, QWidget* parent);

    const QString& id() const { return m_id; }
    void setSelected(bool selected);

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    CalendarRecordList* m_list;
    QString m_id;
    bool m_selected = false;
    bool m_skipRelease = false;
};
