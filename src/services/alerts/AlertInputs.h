#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QSet>
#include <QString>

#include "models/alerts/CrossAlert.h"
#include "models/programme/OptionFilter.h"

class Database;
struct DataStamp;

// What one computation of the cross-course alerts reads: the teacher's active
// students of a year with what of their records, notes, grades and recorded events
// can change an alert.
struct AlertInputs
{
    QSet<QString> students;
    QList<AttendanceMark> attendance;
    QList<NoteMark> notes;
    QList<GradeMark> grades;
    QList<AlertEvent> events;

    // The students of a teacher in a year, optionally restricted to courses, read
    // inside the caller's access (the students area answers it).
    using PersonalStudents = std::function<QSet<QString>(Database& db,
        const QString& teacherId,
        const std::optional<QString>& yearId,
        const std::optional<QSet<QString>>& courseIds,
        const OptionFilter& filter)>;

    // Everything inside the caller's one read: the teacher's non-archived students
    // (in the current year only through the courses the teacher may write today),
    // then of their marks within the year's periods and not after `today` every
    // absence and the newest other mark of each course with an absence (of every
    // course when `thresholds` take a series below 1), which ends any run of absences
    // before it, each student's in the order of their sessions' ids; their concerning
    // notes within the periods; of their grades within the periods and not after
    // `today` whose maximum is above 0, each student's newest (as many as the
    // low-average rule of `thresholds` averages, and at least as many as it asks
    // for); and every recorded event in the order of its time, then of its recording.
    // The rules give the same alerts over these as over every mark and grade. Empty
    // when the year has no period or the teacher no student.
    static AlertInputs gather(Database& db,
        const QString& me,
        const QString& yearId,
        const OptionFilter& filter,
        const QString& today,
        const AlertThresholds& thresholds,
        const PersonalStudents& personalStudents);
};

// The inputs of a computation kept by student, with what reading some of the students
// again needs (the year's periods, sessions and evaluations as first read): a write that
// changes only students' records, notes, grades or events is followed by reading those
// students again instead of every one.
class AlertBasis
{
public:
    using PersonalStudents = AlertInputs::PersonalStudents;

    // The tables whose rows belong to one student, each by its "student_id": a change to
    // them is followed by reading their students again.
    static const QStringList& studentTables();

    // Everything, as AlertInputs::gather reads it.
    static std::shared_ptr<const AlertBasis> read(Database& db,
        const QString& me,
        const QString& yearId,
        const OptionFilter& filter,
        const QString& today,
        const AlertThresholds& thresholds,
        const PersonalStudents& personalStudents);
    // A copy with `students` (those of the basis among them) read again as they stand;
    // `again`, when given, receives those read again, in order.
    std::shared_ptr<const AlertBasis> withStudents(
        Database& db, const QSet<QString>& students, QStringList* again = nullptr) const;
    // The students whose rows were written through `db`'s connection since the file
    // stood at `then` and its journal at `position`; none when something else may have
    // changed (another table than the students' own and the sync bookkeeping, another
    // connection's commit, the schema, rows the journal did not see).
    static std::optional<QSet<QString>> changedStudents(Database& db, const DataStamp& then, qint64 position);

    // Every student's inputs together, for the rules.
    AlertInputs inputs() const;
    // The inputs of `students` alone (those of the basis among them), in order.
    AlertInputs inputsOf(const QStringList& students) const;

private:
    struct Context;
    struct Student
    {
        QList<AttendanceMark> attendance;
        QList<NoteMark> notes;
        QList<GradeMark> grades;
        QList<AlertEvent> events;
    };
    // Reads the inputs of `students` (of the context's) into `out`, replacing theirs.
    static void readStudents(Database& db, const Context& context, const QStringList& students, QHash<QString, Student>& out);

    std::shared_ptr<const Context> m_context;
    QHash<QString, Student> m_students; // every student of the computation, with or without rows
};
