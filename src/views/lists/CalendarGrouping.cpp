/*
 * Sorts calendar records by title, groups them by day and month, and applies the rules that decide
 * which months are open and which day and record are chosen. The grouping functions are pure: they
 * take records, or the day map built by recordsByDay, and return new containers. The others change
 * a State in place and draw nothing, so the caller compares the state before and after to see what
 * to update. A selection is looked up in allRecords, while choosing a day considers records alone.
 */
#include "views/lists/CalendarGrouping.h"

#include <algorithm>
#include <numeric>

#include "models/common/FrenchCollation.h"
#include "views/lists/CalendarLabels.h"

namespace CalendarGrouping {

namespace {

// The keys are titles (a course's and an evaluation's names, a session's): the French
// order of the lists, stable. Many records share a title (every session of a course):
// each distinct title is given its collation key and its rank once, and the records are
// then placed by rank, those of one rank in their order, in time linear in their number.
// Titles that collate alike share a rank, as a stable sort by their keys keeps them.
QList<qsizetype> orderBySortKey(const QList<CalendarRecord>& records)
{
    // A slot is the index of a distinct title in order of first appearance. Titles B, A, B give
    // titles [B, A] and slots [0, 1, 0].
    QHash<QString, qsizetype> slotOf;
    QList<QString> titles;
    QList<qsizetype> slots;
    slots.reserve(records.size());
    for (const CalendarRecord& record : records) {
        auto found = slotOf.constFind(record.sortKey);
        if (found == slotOf.constEnd()) {
            found = slotOf.insert(record.sortKey, titles.size());
            titles.append(record.sortKey);
        }
        slots.append(*found);
    }
    QList<QCollatorSortKey> keys;
    keys.reserve(titles.size());
    for (const QString& title : std::as_const(titles)) {
        keys.append(FrenchCollation::sortKey(title));
    }
    QList<qsizetype> byTitle(titles.size());
    std::iota(byTitle.begin(), byTitle.end(), qsizetype(0));
    std::stable_sort(byTitle.begin(), byTitle.end(), [&keys](qsizetype a, qsizetype b) {
        return keys.at(a).compare(keys.at(b)) < 0;
    });
    QList<qsizetype> rankOf(titles.size());
    // Ranks rise only where the key differs from the one before. For B, A, B the sorted slots are
    // [1, 0], so A gets rank 0 and B rank 1.
    qsizetype rank = 0;
    for (qsizetype i = 0; i < byTitle.size(); ++i) {
        if (i > 0 && keys.at(byTitle.at(i - 1)).compare(keys.at(byTitle.at(i))) != 0) {
            ++rank;
        }
        rankOf[byTitle.at(i)] = rank;
    }
    // Counted into place by rank.
    QList<qsizetype> start(rank + 2, 0);
    for (const qsizetype slot : std::as_const(slots)) {
        // Counting one place further on makes the running sum below turn start[r] into the number
        // of records of lower rank, which is the first position for rank r. For B, A, B the counts
        // [0, 1, 2] become [0, 1, 3].
        ++start[rankOf.at(slot) + 1];
    }
    for (qsizetype r = 1; r < start.size(); ++r) {
        start[r] += start.at(r - 1);
    }
    QList<qsizetype> order(records.size());
    for (qsizetype i = 0; i < records.size(); ++i) {
        // Each placement moves its rank's position on by one, so equal titles keep their input
        // order. B, A, B ends as order [1, 0, 2].
        order[start[rankOf.at(slots.at(i))]++] = i;
    }
    return order;
}

// The pointer leads into the list given, so it holds only while that list is neither changed nor
// destroyed. Null means that no record has the id.
const CalendarRecord* find(const QList<CalendarRecord>& records, const QString& id)
{
    for (const CalendarRecord& record : records) {
        if (record.id == id) {
            return &record;
        }
    }
    return nullptr;
}

// The month of a day ("yyyy-MM"), without making a string of it.
QStringView monthOf(const QString& day)
{
    // The view reads the caller's text, which must outlive it.
    return QStringView(day).left(7);
}

// Whether a record lies on `day` (a day key).
bool isOn(const CalendarRecord& record, const QString& day)
{
    return record.day && QStringView(*record.day).left(10) == day;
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
    // The records of each day, taken in the order of their keys.
    QHash<QString, qsizetype> dayOf;
    QStringList days;
    QList<QList<CalendarRecord>> lists;
    // The records are visited once in title order and appended to their day, so each day's list
    // comes out sorted without a sort of its own.
    for (const qsizetype i : orderBySortKey(records)) {
        const CalendarRecord& record = records.at(i);
        if (!record.day) {
            continue;
        }
        const QString day = dayKey(*record.day);
        auto found = dayOf.constFind(day);
        if (found == dayOf.constEnd()) {
            found = dayOf.insert(day, lists.size());
            days.append(day);
            lists.emplaceBack();
        }
        lists[*found].append(record);
    }
    QList<qsizetype> byDay(days.size());
    std::iota(byDay.begin(), byDay.end(), qsizetype(0));
    std::sort(byDay.begin(), byDay.end(), [&days](qsizetype a, qsizetype b) { return days.at(a) < days.at(b); });
    QMap<QString, QList<CalendarRecord>> result;
    // The days come in ascending order, so the end is the right hint for each insertion, and each
    // list is moved out once.
    for (const qsizetype d : std::as_const(byDay)) {
        result.insert(result.cend(), days.at(d), std::move(lists[d]));
    }
    return result;
}

QList<CalendarRecord> undated(const QList<CalendarRecord>& records)
{
    QList<CalendarRecord> found;
    for (const CalendarRecord& record : records) {
        if (!record.day) {
            found.append(record);
        }
    }
    QList<CalendarRecord> result;
    result.reserve(found.size());
    for (const qsizetype i : orderBySortKey(found)) {
        result.append(found.at(i));
    }
    return result;
}

QString openMonth(const QList<CalendarRecord>& allRecords, const QString& currentMonth)
{
    // The views point into allRecords, which stays untouched here; the result is copied into a
    // string at the end.
    std::optional<QStringView> latest;
    for (const CalendarRecord& record : allRecords) {
        if (record.day) {
            const QStringView month = monthOf(*record.day);
            if (!latest || *latest < month) {
                latest = month;
            }
        }
    }
    if (!latest) {
        return currentMonth;
    }
    // With a latest month of 2025-03 in 2025-05 the result is 2025-03; with a latest month of
    // 2025-06 it is 2025-05, so a future month is not opened by default.
    return *latest < currentMonth ? latest->toString() : currentMonth;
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
    // Added even when no record lies in it, so the list has at least one section.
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
            // Marks are told apart by dot key, not by colour: two keys of the same colour give two
            // marks.
            if (!seen.contains(record.dotKey)) {
                seen.insert(record.dotKey);
                colours.append(record.dotColor);
            }
        }
        result.insert(it.key(), colours);
    }
    return result;
}

QHash<QString, int> countsByMonth(const QMap<QString, QList<CalendarRecord>>& byDay)
{
    QHash<QString, int> counts;
    for (auto it = byDay.cbegin(); it != byDay.cend(); ++it) {
        counts[monthKey(it.key())] += static_cast<int>(it.value().size());
    }
    return counts;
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

    // An empty allRecords does not clear the selection, so the record can still be found once
    // records arrive.
    if (!state.allRecords.isEmpty() && state.selectedId && !find(state.allRecords, *state.selectedId)) {
        state.selectedId.reset();
    }

    // The lookup goes through allRecords, so a selected record absent from records still sets the
    // day and opens its month. An undated one leaves no day chosen. Either way today is not
    // considered.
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

    if (std::any_of(state.records.cbegin(), state.records.cend(), [&state](const CalendarRecord& record) {
            return isOn(record, state.today);
        })) {
        // selectDay may also select a record, when today has exactly one.
        selectDay(state, state.today);
    } else {
        state.selectedDay.reset();
    }
}

// An undated, unknown or absent selection leaves the chosen day and the open months as they are.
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
    // The day's records, in any order: only their number and ids count here.
    QList<CalendarRecord> ofDay;
    for (const CalendarRecord& record : state.records) {
        if (isOn(record, day)) {
            ofDay.append(record);
        }
    }
    // A single record is selected at once, even over another selection. With none or several, a
    // selection from outside the day is cleared.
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
