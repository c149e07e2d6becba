#pragma once

#include <QWidget>

class QPushButton;
class QToolButton;

// The strip above the session's roster: the roll-call button and the choice
// between the list and the grid of portraits.
class SessionRosterBar : public QWidget
{
    Q_OBJECT

public:
    explicit SessionRosterBar(QWidget* parent);

    void setGridMode(bool grid);
    void setRollCallShown(bool shown);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

Q_SIGNALS:
    void rollCallRequested();
    // The user picked the list (false) or the grid (true).
    void gridModeRequested(bool grid);

private:
    void showModes();

    QPushButton* m_checkButton = nullptr;
    QToolButton* m_listMode = nullptr;
    QToolButton* m_gridMode = nullptr;
};
