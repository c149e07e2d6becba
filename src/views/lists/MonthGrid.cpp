/*
 * Computes the days of a month's calendar from its key, by counting from the 1st back to its
 * Monday and rounding the total up to whole weeks.
 */
#include "views/lists/MonthGrid.h"

#include <QDate>
#include <QRegularExpression>
#include <QStringList>

#include "platform/DateTexts.h"

namespace MonthGrid {

QList<Cell> cells(const QString& monthKey)
{
    static const QRegularExpression shape(QStringLiteral("^(\\d{4})-(\\d{2})$"));
    const QRegularExpressionMatch match = shape.match(monthKey);
    if (!match.hasMatch()) {
        return {};
    }
    const QDate first(match.captured(1).toInt(), match.captured(2).toInt(), 1);
    // The pattern accepts any two digits, so a key such as "2023-13" is stopped here.
    if (!first.isValid()) {
        return {};
    }
    const int daysInMonth = first.daysInMonth();
    const int leading = first.dayOfWeek() - 1; // Qt numbers Monday 1 .. Sunday 7
    // Adding 6 before the division rounds up: 30 days after 5 leading squares give 41 / 7 = 5
    // weeks, or 35 squares.
    const int squares = (daysInMonth + leading + 6) / 7 * 7;

    QList<Cell> result;
    result.reserve(squares);
    for (int i = 0; i < squares; ++i) {
        // Negative offsets reach into the previous month: with 5 leading squares, the first is 5
        // days before the 1st.
        const QDate date = first.addDays(i - leading);
        result.append(Cell {
            DateTexts::plainDay(date),
            date.day(),
            i >= leading && i < leading + daysInMonth,
            date.dayOfWeek() >= 6,
        });
    }
    return result;
}

const QStringList& weekdayInitials()
{
    static const QStringList initials {
        QStringLiteral("L"),
        QStringLiteral("M"),
        QStringLiteral("M"),
        QStringLiteral("J"),
        QStringLiteral("V"),
        QStringLiteral("S"),
        QStringLiteral("D"),
    };
    return initials;
}

} // namespace MonthGrid
