#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// The strip of the session screen that asks for the list's confirmation: a divider,
// then a clock (an orange warning once the deadline is reached), how long ago the
// session took place and the "Confirmer" button.
class SessionConfirmStrip : public QWidget
{
    Q_OBJECT

public:
    explicit SessionConfirmStrip(QWidget* parent);

    // The title of the session held on `day`, `days` ago; `overdue` from the deadline.
    void setDeadline(const QString& day, int days, bool overdue);

Q_SIGNALS:
    void confirmRequested();

private:
    QWidget* m_strip = nullptr;
    QLabel* m_symbol = nullptr;
    QLabel* m_title = nullptr;
};
