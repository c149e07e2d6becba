#pragma once

#include <QDateEdit>
#include <QPointer>

class QLabel;

// The date field of every form, typed as French users type dates: the day, a separator
// ("/", ".", "-", " " or none), the month, a separator, the year of two or four digits
// ("14/09/2026", "14.09.26", "14092026", "4-9-2026"); in a field that shows the month's
// name, also the start of that name ("4 sept 2026"). A part whose digits are complete
// ends by itself and the separator typed after it is then taken as already done; a
// separator typed earlier ends its part.
//
// Typing replaces the whole date, whatever part was selected or wherever the cursor
// stood; digits alone typed over the month or the year change that part only. The text
// stays as typed until the field is left (Tab, Shift+Tab, Return, a click elsewhere),
// which applies it. A date that does not exist, or lies outside 1900-2100 or the field's
// own range, is refused: the field turns red, stays on the text typed and keeps its last
// date, and `refusalLabel()` says "Date invalide"; Escape goes back to the last date.
//
// Left and Right move between day, month and year, Up and Down step the selected part
// within valid dates, and the field is one stop for Tab whatever its display format.
class DateField : public QDateEdit
{
    Q_OBJECT

public:
    explicit DateField(QWidget* parent = nullptr);
    DateField(const QDate& date, QWidget* parent = nullptr);
    ~DateField() override;

    static QString refusalText(); // "Date invalide"
    static QDate earliest(); // 1 January 1900
    static QDate latest(); // 31 December 2100

    // Whether the field stands on a typed date it refused; `date()` is then its last date.
    bool isRefused() const { return m_refused; }
    // Applies what is being typed, as leaving the field does; false while a date is refused.
    bool finishTyping();
    // The red message shown while a date is refused, for the form to lay out under or
    // beside the field; made on the first call, deleted with the field.
    QLabel* refusalLabel();

    void stepBy(int steps) override;

public Q_SLOTS:
    // A date set by the form or chosen in the calendar ends the typing and any refusal.
    void setDate(QDate date);

Q_SIGNALS:
    void refusedChanged(bool refused);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    QString textFromDateTime(const QDateTime& dateTime) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool holdsEntry() const { return m_typing || m_refused; }
    bool monthIsNamed() const;
    bool accepts(QChar c) const;
    void selectSection(int index);
    void startTyping();
    void type(const QString& text);
    void showEntry();
    void showDate();
    void dropEntry();
    void setRefused(bool refused);

    bool m_typing = false;
    bool m_refused = false;
    QString m_entry; // the text typed, shown as it is while typed or refused
    Section m_startedIn = DaySection; // the part selected when the typing began
    QPointer<QLabel> m_refusal;
};
