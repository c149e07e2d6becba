#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The page of the roll-call window once its session has been deleted: the notice
// and the button that closes the window.
class RollCallGonePage : public QWidget
{
    Q_OBJECT

public:
    explicit RollCallGonePage(QWidget* parent);

    void setScale(double scale);

Q_SIGNALS:
    void closeRequested();

private:
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_text = nullptr;
    QPushButton* m_close = nullptr;
};
