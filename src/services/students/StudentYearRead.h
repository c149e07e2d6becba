#pragma once

#include <optional>

#include <QSet>
#include <QString>

#include "models/programme/OptionFilter.h"
#include "services/core/StampedMemo.h"
#include "services/students/StudentEnrolmentFacts.h"
#include "services/students/StudentsAtRisk.h"
#include "services/students/StudentsViewModel.h"

class Database;

// What the students store reads of a year, in one job of the queue, and of every
// student when no year is on screen. Runs on the job's connection and its helpers.
namespace StudentYearRead {

// The outcomes, or the enrolments, of every year; none when the file had not changed
// since the stamp the store knew.
struct EnrolmentRead
{
    DataStamp stamp;
    std::optional<StudentEnrolmentFacts> facts;
};

struct Inputs
{
    QString year;
    OptionFilter filter;
    bool withRisk = false;
    StudentsAtRisk::Thresholds thresholds;
    std::optional<QString> teacher;
    // Where the file stood when the store read each part it keeps.
    std::optional<DataStamp> knownRoster;
    std::optional<DataStamp> knownOutcomes;
    std::optional<DataStamp> knownFacts;
    std::optional<DataStamp> knownRisk;
};

// Everything the students section shows of a year. Each part that fails is left empty
// on its own, as separate reads would leave it.
struct Result
{
    std::optional<Stamped<StudentRoster>> roster;
    std::optional<EnrolmentRead> outcomes;
    std::optional<EnrolmentRead> facts;
    std::optional<QSet<QString>> personal;
    std::optional<Stamped<QSet<QString>>> atRisk;
    std::optional<QSet<QString>> localOnly;
};

// The year's roster, its outcomes and enrolments, the teacher's students, the at-risk
// students and the local-only marks, in parts that run at the same time where the
// computer can: the roster on the job's connection, the outcomes on a helper, the
// enrolments, the teacher's students and the marks on another, and the rules over the
// year's grades and attendance records, which read far more rows than the rest, shared
// by the others. Without `withRisk` the rules are not run: the at-risk students are
// given only when the store's are those of the file as it stands.
Result run(Database& db, const Inputs& inputs);

// Every student, with the group of the student's row, of the options shown.
StudentRoster allStudents(Database& db, const OptionFilter& filter);

} // namespace StudentYearRead
