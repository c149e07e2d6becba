#pragma once

#include <optional>

#include <QDateEdit>

// A date field typed as French users type dates: the day, "/", the month, "/", the year
// ("14/09/2026"), or the digits alone ("14092026"). A section whose digits are complete
// moves on by itself and the separator typed after it is then taken as already done;
// a separator typed earlier ends its section. Left and Right move between day, month
// and year, and the field is one stop for Tab, whatever its display format (numbers or
// the month's name).
class DateField : public QDateEdit
{
    Q_OBJECT

public:
    explicit DateField(QWidget* parent = nullptr);
    DateField(const QDate& date, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void selectSection(int index);
    bool monthIsNamed() const;
    void typeMonthDigit(int digit);
    void applyTypedMonth();

    bool m_movedOnByItself = false; // the last digit completed its section and moved on
    QString m_monthDigits; // a month typed as a number over its name ("09" for septembre)
};
