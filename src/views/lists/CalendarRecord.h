#pragma once

#include <optional>

#include <QColor>
#include <QString>

// One dated (or undated) item of a calendar record list. The list knows nothing
// else of the record: the screen draws the row from `id`.
struct CalendarRecord
{
    QString id;
    // "yyyy-MM-dd" (a longer date-time text also works: only its first 10
    // characters are the day); absent for an undated record, never empty.
    std::optional<QString> day;
    // Records of one day sharing a key give one mark on that day.
    QString dotKey;
    QColor dotColor;
    // Orders the records of one day and the undated records.
    QString sortKey;

    friend bool operator==(const CalendarRecord&, const CalendarRecord&) = default;
};

// Whether months later than the month opened by default are listed.
enum class FutureMonths {
    Hidden,
    Collapsed,
};
