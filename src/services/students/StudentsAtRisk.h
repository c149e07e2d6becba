#pragma once

#include <functional>
#include <memory>
#include <vector>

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

// The read in parts that may run at the same time, each on a connection of the file
// (`Database::runTogether`), inside the caller's read; `result()` gives the students
// once every part has run.
class Reading
{
public:
    Reading(const QString& yearId, const Thresholds& thresholds, const OptionFilter& filter);
    ~Reading();
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

    // `count` parts that share the work between them (at least one). Valid while this
    // reading is; asked for once.
    std::vector<std::function<void(Database&)>> parts(int count);
    QSet<QString> result() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// Runs inside the caller's read, its parts together on the caller's connection.
QSet<QString> read(Database& db, const QString& yearId, const Thresholds& thresholds, const OptionFilter& filter);

} // namespace StudentsAtRisk
