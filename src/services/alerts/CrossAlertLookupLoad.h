#pragma once

#include <QHash>
#include <QList>
#include <QSet>

#include "models/alerts/CrossAlertLookup.h"

class Database;
class Settings;

// Reads the lookup of a list of alerts: the students'
// names and genders, the grades behind grade alerts (each alert's evaluations, of its
// own student), the courses and the teachers who resolved. An empty list reads nothing. Database errors pass on.
namespace CrossAlertLookupLoad {

// What the read brings back: the lookup without its display names, and the first
// and last names behind them (composed afterwards on the main thread, where the
// display settings are read).
struct RawLookup
{
    CrossAlertLookup lookup;
    QHash<QString, std::pair<QString, QString>> studentNames;
    QHash<QString, std::pair<QString, QString>> teacherNames;
    // The ids it was read for, found or not; the grades as "evaluation id|student id".
    QSet<QString> students;
    QSet<QString> grades;
    QSet<QString> courses;
    QSet<QString> teachers;

    friend bool operator==(const RawLookup&, const RawLookup&) = default;
};
RawLookup read(Database& db, const QList<CrossAlert>& alerts);
// The same lookup, taking from `kept` (read for other alerts) what still holds when the
// file is as it was then but for the records, notes, grades and events of the students
// of `written`: only the ids `kept` was not read for, and the grades of those students,
// are read.
RawLookup read(Database& db, const QList<CrossAlert>& alerts, const RawLookup& kept, const QSet<QString>& written);
CrossAlertLookup compose(RawLookup raw, const Settings& settings);

} // namespace CrossAlertLookupLoad
