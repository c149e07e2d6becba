#include "views/widgets/DateField.h"

#include <algorithm>

#include <QKeyEvent>

namespace {

bool isSeparator(const QString& text)
{
    return text == QStringLiteral("/") || text == QStringLiteral(".") || text == QStringLiteral("-")
        || text == QStringLiteral(" ");
}

} // namespace

DateField::DateField(QWidget* parent)
    : QDateEdit(parent)
{
}

DateField::DateField(const QDate& date, QWidget* parent)
    : QDateEdit(date, parent)
{
}

void DateField::selectSection(int index)
{
    if (index < 0 || index >= sectionCount()) {
        return;
    }
    setCurrentSectionIndex(index);
    setSelectedSection(sectionAt(index));
}

bool DateField::monthIsNamed() const
{
    return displayFormat().contains(QStringLiteral("MMM"));
}

// The style reads only names in a month shown by its name: its number is read here, one
// or two digits, as in a month shown in digits.
void DateField::typeMonthDigit(int digit)
{
    m_monthDigits += QString::number(digit);
    const int value = m_monthDigits.toInt();
    if (m_monthDigits.size() >= 2 || value > 1) {
        applyTypedMonth();
        m_movedOnByItself = true;
        selectSection(currentSectionIndex() + 1);
    }
}

void DateField::applyTypedMonth()
{
    const int month = m_monthDigits.toInt();
    m_monthDigits.clear();
    if (month < 1 || month > 12) {
        return;
    }
    const QDate shown = date();
    const int day = std::min(shown.day(), QDate(shown.year(), month, 1).daysInMonth());
    setDate(QDate(shown.year(), month, day));
}

void DateField::keyPressEvent(QKeyEvent* event)
{
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const bool digit = plain && event->text().size() == 1 && event->text().at(0).isDigit();
    if (digit && currentSection() == MonthSection && monthIsNamed()) {
        typeMonthDigit(event->text().at(0).digitValue());
        event->accept();
        return;
    }
    if (!m_monthDigits.isEmpty()) {
        applyTypedMonth();
    }
    if (plain && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)
        && !(event->modifiers() & Qt::ShiftModifier)) {
        m_movedOnByItself = false;
        selectSection(currentSectionIndex() + (event->key() == Qt::Key_Right ? 1 : -1));
        event->accept();
        return;
    }
    if (plain && isSeparator(event->text())) {
        // After a section that moved on by itself the separator is already done.
        if (!m_movedOnByItself) {
            selectSection(currentSectionIndex() + 1);
        }
        m_movedOnByItself = false;
        event->accept();
        return;
    }
    const int before = currentSectionIndex();
    QDateEdit::keyPressEvent(event);
    m_movedOnByItself = digit && currentSectionIndex() != before;
}

void DateField::focusInEvent(QFocusEvent* event)
{
    m_movedOnByItself = false;
    QDateEdit::focusInEvent(event);
}

void DateField::focusOutEvent(QFocusEvent* event)
{
    m_movedOnByItself = false;
    if (!m_monthDigits.isEmpty()) {
        applyTypedMonth();
    }
    QDateEdit::focusOutEvent(event);
}

bool DateField::focusNextPrevChild(bool next)
{
    // One Tab stop for the whole date: Tab leaves the field rather than its day or month.
    return QWidget::focusNextPrevChild(next);
}
