/*
 * Gathers the names, genders, grades and courses that the rows of a list of alerts need. readWith
 * collects the distinct ids, then splits those of each table into the ones an earlier lookup was
 * read for, whose results are copied, and the others, which are queried together. Grades come
 * before courses, because the evaluations found add course ids. The ids asked for are stored
 * beside the results, so one that had no row is not asked for again. compose then turns first and
 * last names into display names.
 */
#include "services/alerts/CrossAlertLookupLoad.h"

#include <QSet>

#include "db/Database.h"
#include "db/Row.h"
#include "models/teachers/Teacher.h"
#include "platform/Settings.h"

namespace CrossAlertLookupLoad {

namespace {

// Builds the placeholders of an IN clause and appends the ids to args in the same order: three ids
// give "(?, ?, ?)". The callers return early on an empty list, which would give "()".
QString idList(const QStringList& ids, QVariantList& args)
{
    QString marks = QStringLiteral("(");
    for (qsizetype i = 0; i < ids.size(); ++i) {
        marks += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
        args.append(ids[i]);
    }
    return marks + QLatin1Char(')');
}

// The list keeps the order of first appearance, which a QSet does not; the set makes the test for
// duplicates quick.
void addOnce(QStringList& list, QSet<QString>& seen, const QString& id)
{
    if (!seen.contains(id)) {
        seen.insert(id);
        list.append(id);
    }
}

} // namespace

namespace {

void readStudents(Database& db, const QStringList& ids, RawLookup& raw)
{
    if (ids.isEmpty()) {
        return;
    }
    QVariantList args;
    const QString students = idList(ids, args);
    // The chosen first name wins unless it is null or blank: TRIM turns a name of spaces into an
    // empty text, NULLIF turns that into null, and COALESCE then falls back to first_name.
    db.visitRows(QStringLiteral("SELECT id, gender, COALESCE(NULLIF(TRIM(chosen_first_name), ''), first_name) AS "
                                "first_name, last_name\n"
                                "FROM students WHERE id IN ")
            + students,
        args,
        [&raw](const RowValues& row) {
            const QString id = row.textAt(0);
            // Trimmed here because the fallback column comes back as it is stored, while TRIM
            // covered only the chosen name.
            raw.studentNames.insert(id, { row.textAt(2).trimmed(), row.textAt(3) });
            // The stored text is matched against the texts of the enum. A null, or a text that
            // matches none of them, leaves the student without an entry in genders.
            if (row.kindAt(1) == ValueKind::Text) {
                const QString gender = row.textAt(1);
                for (const auto& [value, text] : EnumTexts<Gender>::all()) {
                    if (text == gender) {
                        raw.lookup.genders.insert(id, value);
                    }
                }
            }
            return true;
        });
}

// The grades of the (evaluation, student) pairs, each an index lookup.
void readGrades(Database& db, const QList<std::pair<QString, QString>>& pairs, RawLookup& raw)
{
    // Without a pair the VALUES list would be empty, which is a syntax error in SQL.
    if (pairs.isEmpty()) {
        return;
    }
    QVariantList args;
    QString values;
    // Two pairs give "(?, ?), (?, ?)" with the arguments evaluation, student, evaluation, student.
    // The order matters: the query compares column1 with the evaluation and column2 with the
    // student.
    for (const auto& [evaluation, student] : pairs) {
        values += values.isEmpty() ? QStringLiteral("(?, ?)") : QStringLiteral(", (?, ?)");
        args << evaluation << student;
    }
    // SQLite names the columns of a VALUES list column1, column2 and so on, and keeps the written
    // order of a CROSS JOIN: the pairs form the outer loop and grades is searched for each,
    // instead of being scanned first.
    db.visitRows(QStringLiteral("SELECT g.evaluation_id, g.student_id, g.score, e.name, e.course_id, e.max_score\n"
                                "FROM (VALUES ")
            + values
            + QStringLiteral(") p CROSS JOIN grades g ON g.evaluation_id = p.column1 AND g.student_id = p.column2\n"
                             "JOIN evaluations e ON e.id = g.evaluation_id"),
        args,
        [&raw](const RowValues& row) {
            // The key has the same "evaluation|student" form as the entries of RawLookup::grades,
            // so that readWith can find a kept grade by it. A pair without a grade gets no entry.
            raw.lookup.evaluations.insert(row.textAt(0) + QLatin1Char('|') + row.textAt(1),
                CrossAlertLookup::Evaluation { row.textAt(3), row.textAt(4), row.realAt(2), row.realAt(5) });
            return true;
        });
}

void readCourses(Database& db, const QStringList& ids, RawLookup& raw)
{
    if (ids.isEmpty()) {
        return;
    }
    QVariantList args;
    const QString courses = idList(ids, args);
    db.visitRows(
        QStringLiteral("SELECT id, name FROM courses WHERE id IN ") + courses, args, [&raw](const RowValues& row) {
            // A course whose name is null is left out, just like one that has no row.
            if (row.kindAt(1) != ValueKind::Null) {
                raw.lookup.courses.insert(row.textAt(0), row.textAt(1));
            }
            return true;
        });
}

void readTeachers(Database& db, const QStringList& ids, RawLookup& raw)
{
    if (ids.isEmpty()) {
        return;
    }
    QVariantList args;
    const QString teachers = idList(ids, args);
    db.visitRows(QStringLiteral("SELECT id, first_name, last_name FROM teachers WHERE id IN ") + teachers,
        args,
        [&raw](const RowValues& row) {
            raw.teacherNames.insert(row.textAt(0), { row.textAt(1), row.textAt(2) });
            return true;
        });
}

// Of `ids`, those `known` holds (taken) and the others (to read), each once, in order.
QStringList splitKnown(const QStringList& ids, const QSet<QString>& known, QStringList* taken = nullptr)
{
    QStringList missing;
    for (const QString& id : ids) {
        if (known.contains(id)) {
            if (taken) {
                taken->append(id);
            }
        } else {
            missing.append(id);
        }
    }
    return missing;
}

// The lookup of `alerts`; what `kept` was read for is taken from it, but for the grades
// of the students of `written`. An empty `kept` reads everything.
RawLookup readWith(Database& db, const QList<CrossAlert>& alerts, const RawLookup& kept, const QSet<QString>& written)
{
    RawLookup raw;
    QStringList studentIds;
    QList<std::pair<QString, QString>> gradePairs; // (evaluation, student)
    QStringList teacherIds;
    QStringList courseIds;
    QSet<QString> seenStudents;
    QSet<QString> seenGrades;
    QSet<QString> seenTeachers;
    QSet<QString> seenCourses;
    for (const CrossAlert& alert : alerts) {
        addOnce(studentIds, seenStudents, alert.studentId);
        for (const QString& id : alert.evaluationIds) {
            // A grade belongs to an evaluation and a student together, so both ids make the key:
            // evaluation e1 in the alerts of s1 and of s2 gives "e1|s1" and "e1|s2", two grades to
            // read.
            const QString key = id + QLatin1Char('|') + alert.studentId;
            if (!seenGrades.contains(key)) {
                seenGrades.insert(key);
                gradePairs.append({ id, alert.studentId });
            }
        }
        if (alert.resolution && alert.resolution->teacherId) {
            addOnce(teacherIds, seenTeachers, *alert.resolution->teacherId);
        }
        if (alert.courseId) {
            addOnce(courseIds, seenCourses, *alert.courseId);
        }
        for (const QString& id : alert.courseIds) {
            addOnce(courseIds, seenCourses, id);
        }
    }
    // Each alert adds its student id, so no student means no alerts.
    if (studentIds.isEmpty()) {
        return raw;
    }
    // Read for the same ids, none of its students written since: `kept` is the lookup.
    if (seenStudents == kept.students && seenGrades == kept.grades && seenTeachers == kept.teachers
        && kept.courses.contains(seenCourses) && !written.intersects(seenStudents)) {
        // Courses are tested with contains rather than for equality, because kept.courses also
        // holds the courses of the evaluations that were found, while seenCourses has only those
        // the alerts name so far.
        return kept;
    }
    // Stored as asked for, found or not. The courses follow further down, once the grades have
    // added theirs.
    raw.students = seenStudents;
    raw.grades = seenGrades;
    raw.teachers = seenTeachers;

    // The students' names: nothing written since changes them.
    QStringList takenStudents;
    readStudents(db, splitKnown(studentIds, kept.students, &takenStudents), raw);
    for (const QString& id : std::as_const(takenStudents)) {
        // An id that kept was read for may have had no row then; it has no entry to copy and stays
        // without a name here too.
        if (const auto name = kept.studentNames.constFind(id); name != kept.studentNames.constEnd()) {
            raw.studentNames.insert(id, *name);
        }
        if (const auto gender = kept.lookup.genders.constFind(id); gender != kept.lookup.genders.constEnd()) {
            raw.lookup.genders.insert(id, *gender);
        }
    }

    // The grades each grade alert names, of its own student: those of a student written
    // since, or that `kept` was not read for, are read again.
    QList<std::pair<QString, QString>> gradesToRead;
    for (const auto& pair : std::as_const(gradePairs)) {
        const QString key = pair.first + QLatin1Char('|') + pair.second;
        // If kept holds "e1|s1" and "e1|s2" and s2 is in written, the first is copied and the
        // second read again. A key that kept asked for without finding a grade falls through both
        // branches and stays absent.
        if (!kept.grades.contains(key) || written.contains(pair.second)) {
            gradesToRead.append(pair);
        } else if (const auto grade = kept.lookup.evaluations.constFind(key);
                   grade != kept.lookup.evaluations.constEnd()) {
            raw.lookup.evaluations.insert(key, *grade);
        }
    }
    readGrades(db, gradesToRead, raw);
    // Covers the copied grades as well as the fresh ones, so it must come after readGrades and
    // before the courses are split; otherwise a course known only through an evaluation would have
    // no name.
    for (const CrossAlertLookup::Evaluation& evaluation : std::as_const(raw.lookup.evaluations)) {
        addOnce(courseIds, seenCourses, evaluation.courseId);
    }

    raw.courses = seenCourses;
    QStringList takenCourses;
    readCourses(db, splitKnown(courseIds, kept.courses, &takenCourses), raw);
    for (const QString& id : std::as_const(takenCourses)) {
        if (const auto name = kept.lookup.courses.constFind(id); name != kept.lookup.courses.constEnd()) {
            raw.lookup.courses.insert(id, *name);
        }
    }

    QStringList takenTeachers;
    readTeachers(db, splitKnown(teacherIds, kept.teachers, &takenTeachers), raw);
    for (const QString& id : std::as_const(takenTeachers)) {
        if (const auto name = kept.teacherNames.constFind(id); name != kept.teacherNames.constEnd()) {
            raw.teacherNames.insert(id, *name);
        }
    }
    return raw;
}

} // namespace

RawLookup read(Database& db, const QList<CrossAlert>& alerts)
{
    return readWith(db, alerts, RawLookup(), {});
}

RawLookup read(Database& db, const QList<CrossAlert>& alerts, const RawLookup& kept, const QSet<QString>& written)
{
    return readWith(db, alerts, kept, written);
}

CrossAlertLookup compose(RawLookup raw, const Settings& settings)
{
    // Only this member is moved out, so the name hashes of raw can still be walked below. The
    // reads leave students and teachers of the lookup empty, and they are filled here.
    CrossAlertLookup lookup = std::move(raw.lookup);
    for (auto it = raw.studentNames.cbegin(); it != raw.studentNames.cend(); ++it) {
        // Only students who had a row get an entry, and AlertsScreenStore::setCrossAlerts drops
        // the alerts of the others.
        lookup.students.insert(it.key(), Student::formatDisplayName(it->first, it->second, settings));
    }
    for (auto it = raw.teacherNames.cbegin(); it != raw.teacherNames.cend(); ++it) {
        lookup.teachers.insert(it.key(), Teacher::formatDisplayName(it->first, it->second, std::nullopt, settings));
    }
    return lookup;
}

} // namespace CrossAlertLookupLoad
