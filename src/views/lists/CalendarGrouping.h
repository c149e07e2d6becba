#pragma once

#include <functional>
#include <optional>

#include <QColor>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include "views/lists/CalendarRecord.h"

// The rules of the calendar record list, free of widgets: grouping by day and
// month, the month opened by default, the marks of a month, and the view-state
// actions (reset, reveal the selection, choose a day). Keys are compared as plain
// text (ordinal), which orders "yyyy-MM" and "yyyy-MM-dd" chronologically.
namespace CalendarGrouping {

using CountLabel = std::function<QString(int)>;

QString dayKey(const QString& day); // first 10 characters
QString monthKey(const QString& day); // first 7 characters

// Records of `records` having a day, by day key; each list by sort key (stable).
QMap<QString, QList<CalendarRecord>> recordsByDay(const QList<CalendarRecord>& records);
// Records without a day, by sort key (stable).
QList<CalendarRecord> undated(const QList<CalendarRecord>& records);
// The earlier of the latest month of `allRecords` and `currentMonth`;
// `currentMonth` when no record has a day.
QString openMonth(const QList<CalendarRecord>& allRecords, const QString& currentMonth);
// Month keys that get a section, newest first; always holds `openMonth`.
QStringList visibleMonths(
    const QMap<QString, QList<CalendarRecord>>& byDay, const QString& openMonth, FutureMonths futureMonths);
// Mark colours per day of `month`: the first colour of each distinct dot key, in sort order.
QMap<QString, QList<QColor>> marks(const QMap<QString, QList<CalendarRecord>>& byDay, const QString& month);
// Number of records of each month of `byDay`, by month key.
QHash<QString, int> countsByMonth(const QMap<QString, QList<CalendarRecord>>& byDay);
// Help text of a calendar day: "4 mars — 2 séances" or "4 mars — rien ce jour-là".
QString dayHelp(const QMap<QString, QList<CalendarRecord>>& byDay, const QString& day, const CountLabel& countLabel);

// Everything the list's actions read and write. `selectedId` mirrors the
// screen's selection; the actions write it where the list changes it.
struct State
{
    QList<CalendarRecord> records;
    QList<CalendarRecord> allRecords;
    FutureMonths futureMonths = FutureMonths::Collapsed;
    QString today; // local day key "yyyy-MM-dd"
    std::optional<QString> selectedId;
    QSet<QString> expandedMonths;
    std::optional<QString> selectedDay;

    QString currentMonth() const { return today.left(7); }
};

// Back to the default view for the current selection (opens the open month,
// clears a selection that no longer exists, chooses the selected record's day
// or today when it has records).
void reset(State& state);
// Opens the selected record's month and chooses its day; never closes anything.
void revealSelection(State& state);
// Chooses `day`; selects its only record, keeps a selection among its records,
// clears any other selection.
void selectDay(State& state, const QString& day);
// Opens the month when closed, closes it when open.
void toggleMonth(State& state, const QString& month);

} // namespace CalendarGrouping
