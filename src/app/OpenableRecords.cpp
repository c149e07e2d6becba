/*
 * Answers whether a report line or a navigation entry leads to a record already loaded, and
 * converts the first into the second. The lookup rules live in `canOpen`; the check for entries
 * translates its kind and goes through it, so both kinds of caller get the same answer. A store
 * absent from the environment makes its records count as not openable.
 */
#include "app/OpenableRecords.h"

#include <algorithm>

#include "app/AppEnvironment.h"
#include "services/attendance/AttendanceViewModel.h"
#include "services/courses/CoursesViewModel.h"
#include "services/grades/GradesViewModel.h"
#include "services/students/StudentsViewModel.h"
#include "services/teachers/TeachersViewModel.h"

namespace OpenableRecords {

namespace {

// A linear scan by id, false for an empty list. It shares its name with the public `holds` but
// takes two arguments where that one takes three, so the calls below reach this one.
template <typename Record> bool holds(const QList<Record>& records, const QString& id)
{
    return std::any_of(records.begin(), records.end(), [&](const Record& record) { return record.id == id; });
}

} // namespace

bool canOpen(const AppEnvironment& environment, const ReportTarget& target)
{
    // No `default` case, so compilers that check enum switches can point out a kind added later.
    // Each null test comes before the store is used.
    switch (target.kind) {
    case ReportTarget::Kind::teacher:
        return environment.teachers && holds(environment.teachers->teachers(), target.id);
    case ReportTarget::Kind::course:
        return environment.courses && holds(environment.courses->courses(), target.id);
    case ReportTarget::Kind::unit:
        return environment.courses && environment.courses->teachingUnit(target.id).has_value();
    case ReportTarget::Kind::student:
        // Students are looked up through the collection's own `contains` on the id, without the
        // scan used for the lists.
        return environment.students && environment.students->students().contains(target.id);
    case ReportTarget::Kind::session:
        return environment.attendance && holds(environment.attendance->sessions(), target.id);
    case ReportTarget::Kind::evaluation:
        return environment.grades && holds(environment.grades->evaluations(), target.id);
    case ReportTarget::Kind::jurySession:
        return environment.grades && holds(environment.grades->jurySessions(), target.id);
    }
    // Reached only by a value outside the listed kinds, which counts as not openable.
    return false;
}

bool holds(const AppEnvironment& environment, NavEntry::Kind kind, const QString& id)
{
    // For example, a course entry with id "c1" becomes a course target with "c1", and is held when
    // the courses list has that id. A new kind must be added here, in `canOpen` and in `entry`.
    switch (kind) {
    case NavEntry::Kind::teacher:
        return canOpen(environment, { ReportTarget::Kind::teacher, id });
    case NavEntry::Kind::course:
        return canOpen(environment, { ReportTarget::Kind::course, id });
    case NavEntry::Kind::unit:
        return canOpen(environment, { ReportTarget::Kind::unit, id });
    case NavEntry::Kind::student:
        return canOpen(environment, { ReportTarget::Kind::student, id });
    case NavEntry::Kind::session:
        return canOpen(environment, { ReportTarget::Kind::session, id });
    case NavEntry::Kind::evaluation:
        return canOpen(environment, { ReportTarget::Kind::evaluation, id });
    case NavEntry::Kind::jurySession:
        return canOpen(environment, { ReportTarget::Kind::jurySession, id });
    }
    return false;
}

// Only converts, without checking that the record is loaded: callers ask `canOpen` first.
NavEntry entry(const ReportTarget& target)
{
    switch (target.kind) {
    case ReportTarget::Kind::teacher:
        return { NavEntry::Kind::teacher, target.id };
    case ReportTarget::Kind::course:
        return { NavEntry::Kind::course, target.id };
    case ReportTarget::Kind::unit:
        return { NavEntry::Kind::unit, target.id };
    case ReportTarget::Kind::student:
        return { NavEntry::Kind::student, target.id };
    case ReportTarget::Kind::session:
        return { NavEntry::Kind::session, target.id };
    case ReportTarget::Kind::evaluation:
        return { NavEntry::Kind::evaluation, target.id };
    case ReportTarget::Kind::jurySession:
        return { NavEntry::Kind::jurySession, target.id };
    }
    // Something must be returned after the switch; the listed kinds do not get this far.
    return { NavEntry::Kind::student, target.id };
}

} // namespace OpenableRecords
