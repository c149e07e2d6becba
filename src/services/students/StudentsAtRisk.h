#pragma once

#include <QSet>
#include <QString>

class Database;
class OptionFilter;

// The students at risk in a year: among the year's enrolled, unarchived students that
// the option filter shows, those with an average below the grade threshold in one of
// the filter's courses over the evaluations dated in the year's window (the span of
// its periods; every dated evaluation without periods), those absent from more than
// the absence threshold's share of the window's attendance records, and those with at
// least the threshold's number of concerning notes.
namespace StudentsAtRisk {

struct Thresholds
{
    double grade = 10.0; // on 20, strictly below
    double absence = 20.0; // percent, strictly above
    qint64 notes = 3; // reached
};

// Runs inside the caller's read.
QSet<QString> read(Database& db, const QString& yearId, const Thresholds& thresholds, const OptionFilter& filter);

} // namespace StudentsAtRisk
