#include "views/lists/CalendarGrouping.h"

#include <algorithm>

#include "models/common/FrenchCollation.h"
#include "views/lists/CalendarLabels.h"

namespace CalendarGrouping {

namespace {

// The keys are titles (a course's and an evaluation's names, a session's): the French
// order of the lists, stable.
void sortBySortKey(QList<CalendarRecord>& list)
{
    FrenchCollation::sortBy(list, [](const CalendarRecord& record) { return QStringList { record.sortKey }; });
}

const CalendarRecord* find(const QList<CalendarRecord>& records, const QString& id)
{
    for (const CalendarRecord& record : records) {
        if (record.id == id) {
            return &record;
        }
    }
    return nullptr;
}

} // namespace

QString dayKey(const QString& day)
{
    return day.left(10);
}

QString monthKey(const QString& day)
{
    return day.left(7);
}

QMap<QString, QList<CalendarRecord>> recordsByDay(const QList<CalendarRecord>& records)
{
    QMap<QString, QList<CalendarRecord>> byDay;
    for (const CalendarRecord& record : records) {
        if (record.day) {
            byDay[dayKey(*record.day)].append(record);
        }
    }
    for (auto it = byDay.begin(); it != byDay.end(); ++it) {
        sortBySortKey(it.value());
    }
    return byDay;
}

QList<CalendarRecord> undated(const QList<CalendarRecord>& records)
{
    QList<CalendarRecord> result;
    for (const CalendarRecord& record : records) {
        if (!record.day) {
            result.append(record);
        }
    }
    sortBySortKey(result);
    return result;
}

QString openMonth(const QList<CalendarRecord>& allRecords, const QString& currentMonth)
{
    std::optional<QString> latest;
    for (const CalendarRecord& record : allRecords) {
        if (record.day) {
            const QString month = monthKey(*record.day);
            if (!latest || *latest < month) {
                latest = month;
            }
        }
    }
    if (!latest) {
        return currentMonth;
    }
    return std::min(*latest, currentMonth);
}

QStringList visibleMonths(
    const QMap<QString, QList<CalendarRecord>>& byDay, const QString& openMonth, FutureMonths futureMonths)
{
    QSet<QString> months;
    for (auto it = byDay.cbegin(); it != byDay.cend(); ++it) {
        const QString month = monthKey(it.key());
        if (futureMonths == FutureMonths::Hidden && openMonth < month) {
            continue;
        }
        months.insert(month);
    }
    months.insert(openMonth);
    QStringList sorted(months.cbegin(), months.cend());
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return b < a; });
    return sorted;
}

QMap<QString, QList<QColor>> marks(const QMap<QString, QList<CalendarRecord>>& byDay, const QString& month)
{
    QMap<QString, QList<QColor>> result;
    for (auto it = byDay.cbegin(); it != byDay.cend(); ++it) {
        if (!it.key().startsWith(month)) {
            continue;
        }
        QSet<QString> seen;
        QList<QColor> colours;
        for (const CalendarRecord& record : it.value()) {
            if (!seen.contains(record.dotKey)) {
                seen.insert(record.dotKey);
                colours.append(record.dotColor);
            }
        }
        result.insert(it.key(), colours);
    }
    return result;
}

int countInMonth(const QList<CalendarRecord>& records, const QString& month)
{
    return static_cast<int>(std::count_if(records.cbegin(), records.cend(), [&](const CalendarRecord& record) {
        return record.day && monthKey(*record.day) == month;
    }));
}

QString dayHelp(const QMap<QString, QList<CalendarRecord>>& byDay, const QString& day, const CountLabel& countLabel)
{
    const auto it = byDay.constFind(day);
    if (it != byDay.cend() && !it.value().isEmpty()) {
        return CalendarLabels::dayShort(day) + QStringLiteral(" — ") + countLabel(static_cast<int>(it.value().size()));
    }
    return CalendarLabels::dayShort(day) + QStringLiteral(" — rien ce jour-là");
}

void reset(State& state)
{
    const QString open = openMonth(state.allRecords, state.currentMonth());
    state.expandedMonths = { open };

    if (!state.allRecords.isEmpty() && state.selectedId && !find(state.allRecords, *state.selectedId)) {
        state.selectedId.reset();
    }

    if (state.selectedId) {
        if (const CalendarRecord* record = find(state.allRecords, *state.selectedId)) {
            if (record->day) {
                state.selectedDay = dayKey(*record->day);
                state.expandedMonths.insert(monthKey(*record->day));
            } else {
                state.selectedDay.reset();
            }
            return;
        }
    }

    const auto byDay = recordsByDay(state.records);
    if (byDay.contains(state.today)) {
        selectDay(state, state.today);
    } else {
        state.selectedDay.reset();
    }
}

void revealSelection(State& state)
{
    if (!state.selectedId) {
        return;
    }
    const CalendarRecord* record = find(state.allRecords, *state.selectedId);
    if (!record || !record->day) {
        return;
    }
    state.selectedDay = dayKey(*record->day);
    state.expandedMonths.insert(monthKey(*record->day));
}

void selectDay(State& state, const QString& day)
{
    state.selectedDay = day;
    const QList<CalendarRecord> ofDay = recordsByDay(state.records).value(day);
    if (ofDay.size() == 1) {
        state.selectedId = ofDay.first().id;
    } else if (state.selectedId && find(ofDay, *state.selectedId)) {
        // keep the selection
    } else {
        state.selectedId.reset();
    }
}

void toggleMonth(State& state, const QString& month)
{
    if (state.expandedMonths.contains(month)) {
        state.expandedMonths.remove(month);
    } else {
        state.expandedMonths.insert(month);
    }
}

} // namespace CalendarGrouping
