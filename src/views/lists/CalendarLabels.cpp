/*
 * Turns month and day keys into French display texts, independently of the system's language. Each
 * function parses its key into a date and gives the key back when that fails; otherwise the fixed
 * French locale formats the date, and the month and day headings are then capitalised.
 */
#include "views/lists/CalendarLabels.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>

#include "platform/DateTexts.h"

namespace CalendarLabels {

namespace {

const QLocale& french()
{
    static const QLocale locale(QLocale::French, QLocale::France);
    return locale;
}

// A month key "yyyy-MM" as the first day of its month, or an invalid date.
QDate monthStart(const QString& key)
{
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}$"));
    // The pattern checks the shape alone: "2025-13" passes it, then fromString gives an invalid
    // date.
    if (!shape.match(key).hasMatch()) {
        return {};
    }
    return QDate::fromString(key, QStringLiteral("yyyy-MM"));
}

QString capitaliseFirst(const QString& text)
{
    if (text.isEmpty()) {
        return text;
    }
    return text.left(1).toUpper() + text.mid(1);
}

} // namespace

QString monthLabel(const QString& monthKey)
{
    const QDate date = monthStart(monthKey);
    if (!date.isValid()) {
        return monthKey;
    }
    // The locale gives "mars 2025"; each word is capitalised, which leaves the digits of the year
    // unchanged.
    QStringList words = french().toString(date, QStringLiteral("MMMM yyyy")).split(QLatin1Char(' '));
    for (QString& word : words) {
        word = capitaliseFirst(word);
    }
    return words.join(QLatin1Char(' '));
}

QString dayLabel(const QString& dayKey)
{
    // A failed parse becomes an invalid date, so one test covers both cases.
    const QDate date = DateTexts::parsePlainDay(dayKey).value_or(QDate());
    if (!date.isValid()) {
        return dayKey;
    }
    return capitaliseFirst(french().toString(date, QStringLiteral("dddd d MMMM")));
}

QString dayShort(const QString& dayKey)
{
    const QDate date = DateTexts::parsePlainDay(dayKey).value_or(QDate());
    if (!date.isValid()) {
        return dayKey;
    }
    return french().toString(date, QStringLiteral("d MMMM"));
}

} // namespace CalendarLabels
