/*
 * Brings a kept basis up to date by reading again only what the written rows touch, not the whole
 * year. The rows are first sorted into evaluation ids, student ids and a notes flag, and each of
 * these leads to a narrowed run of the same reads that build a full basis. Students the basis has
 * no number for are gathered along the way and read before the grades are counted, because that
 * count looks students up by number. Nothing is returned when a change can't be followed this way.
 */
#include "services/alerts/OtherSignals.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "db/Database.h"
#include "services/alerts/OtherSignalsReadParts.h"
#include "services/alerts/WrittenRows.h"

using namespace OtherSignalsReadParts;

std::optional<OtherSignalsBasis> OtherSignals::readChanged(Database& db,
    const OtherSignalsBasis& kept,
    const QString& yearId,
    const OptionFilter& filter,
    const QList<RowChange>& written)
{
    if (!kept.parts || !kept.parts->names || !kept.parts->expected.ids) {
        return std::nullopt;
    }
    WrittenRows::Columns columns(db);
    QSet<QString> evaluations;
    QSet<QString> students;
    bool notes = false;
    for (const RowChange& change : written) {
        const auto add = [&](QSet<QString>& to, const QString& column) {
            // Both sides of the change count: a grade moved from evaluation A to B alters the
            // counts of both.
            for (const bool after : { false, true }) {
                const QVariant value = columns.valueOf(change, column, after);
                if (!value.isNull()) {
                    to.insert(value.toString());
                }
            }
        };
        if (change.table == QLatin1String("grades")) {
            add(evaluations, QStringLiteral("evaluation_id"));
        } else if (change.table == QLatin1String("attendance_records")) {
            add(students, QStringLiteral("student_id"));
        } else if (change.table == QLatin1String("student_notes")) {
            notes = true;
        } else if (change.table != QLatin1String("alert_events")) {
            // Rows of other tables could alter the roster, courses or expected counts, which are
            // not read again here.
            return std::nullopt;
        }
    }
    OtherSignalsBasis out = kept;
    // A copy, so that holders of the kept basis don't see its parts change.
    auto parts = std::make_shared<OtherSignalsBasis::Parts>(*kept.parts);
    // The students that the rows read again bring and the basis does not know yet (a
    // first grade, record or note): read for themselves below.
    const std::shared_ptr<const IdNumbers> knownIds = parts->expected.ids;
    QSet<QString> met;
    const auto meet = [&](const QString& id) {
        if (knownIds->find(id) < 0) {
            met.insert(id);
        }
    };
    std::optional<SignalGrades> grades;
    QStringList courses;
    if (!evaluations.isEmpty()) {
        // No evaluation was written since: their courses are those of then.
        QVariantList args;
        const QStringList ids(evaluations.cbegin(), evaluations.cend());
        courses = db.fetchStrings(QStringLiteral("SELECT DISTINCT course_id FROM evaluations WHERE 1")
                + signalOnly(QStringLiteral("id"), ids, args),
            args);
        // An empty list would add no course clause to the query, and so read every course.
        if (!courses.isEmpty()) {
            grades.emplace();
            // One share of one: any rowid % 1 is 0, so no course is left out.
            signalAverages(db, parts->start, parts->end, filter, { 0, 1 }, *grades, courses);
            for (int i = 0; i < grades->students.size(); ++i) {
                meet(grades->students.at(i));
            }
        }
    }
    if (!students.isEmpty()) {
        // A student whose last record was deleted gets no new count, and so drops out.
        QList<OtherSignalsBasis::Attendance> counts;
        signalAttendance(db, parts->start, parts->end, filter, counts, QStringList(students.cbegin(), students.cend()));
        QList<OtherSignalsBasis::Attendance> attendance;
        for (const OtherSignalsBasis::Attendance& count : std::as_const(out.attendance)) {
            if (!students.contains(count.studentId)) {
                attendance.append(count);
            }
        }
        for (const OtherSignalsBasis::Attendance& count : std::as_const(counts)) {
            meet(count.studentId);
        }
        attendance.append(counts);
        out.attendance = std::move(attendance);
    }
    if (notes) {
        signalNotes(db, out.concerningNotes);
        for (auto it = out.concerningNotes.cbegin(); it != out.concerningNotes.cend(); ++it) {
            meet(it.key());
        }
    }
    // The expected counts need no change: the full read summed them over the whole roster, these
    // students included.
    if (!met.isEmpty()) {
        SignalRoster known;
        known.ids = *knownIds;
        known.text = parts->names->text;
        known.spans = parts->names->spans;
        known.students = std::move(parts->expected.students);
        signalMet(db, yearId, filter, parts->group, QStringList(met.cbegin(), met.cend()), known, parts->expected);
        signalKeep(std::move(known), out, *parts);
    }
    if (grades) {
        for (const QString& course : std::as_const(courses)) {
            // signalGraded adds to what it finds: 12 graded before and 13 now would give 25 if the
            // old count stayed.
            parts->averages.remove(course);
            parts->graded.remove(course);
        }
        for (auto it = grades->averages.cbegin(); it != grades->averages.cend(); ++it) {
            parts->averages.insert(it.key(), *it);
        }
        std::vector<int> gradedNumbers(std::size_t(grades->students.size()));
        grades->students.forEach([&](QUtf8StringView id, int number) {
            // Looked up in the current ids, not knownIds, which lacks the students just met; a -1
            // would leave their grades uncounted.
            gradedNumbers[std::size_t(number)] = parts->expected.ids->find(id);
        });
        signalGraded(*grades, parts->expected, gradedNumbers, parts->graded);
        out.averages.clear();
        for (const QList<OtherSignalsBasis::Average>& course : std::as_const(parts->averages)) {
            out.averages.append(course);
        }
        out.missingGrades = signalMissingGrades(parts->graded, parts->expected);
    }
    out.parts = std::move(parts);
    return out;
}
