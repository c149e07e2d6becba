/*
 * Reads a student's grades, jury grades and attendance marks through coroutines that run their SQL
 * in jobs on a database queue. The public methods pass their arguments and a copy of the queue
 * source to free coroutines, which do the loading and catch its exceptions. Jury grades are
 * queried here, while the other two sheets load themselves.
 */
#include "services/exports/StudentRecordReads.h"

#include "db/Database.h"
#include "db/DatabaseQueue.h"

namespace {

// Named coroutines over copies of their inputs: the reader may be gone when they resume.
QCoro::Task<StudentRecordReads::Grades> readGrades(
    QueueSource queue, QString studentId, std::optional<QString> yearId, OptionFilter filter)
{
    try {
        // Both loads share one read job and one result, so if the jury query throws, the grades
        // already loaded are dropped too.
        co_return co_await queue().read([studentId, yearId, filter](Database& db) {
            StudentRecordReads::Grades out;
            out.sheet = StudentGradeSheet::load(studentId, yearId, filter, db);
            out.jury = StudentRecordReads::loadJuryGrades(studentId, yearId, db);
            return out;
        });
    } catch (...) {
        co_return StudentRecordReads::Grades {};
    }
}

QCoro::Task<StudentAttendanceSheet> readAttendance(
    QueueSource queue, QString studentId, std::optional<QString> yearId, OptionFilter filter)
{
    // The queue is obtained inside the try, so a failure to get it also ends in an empty sheet.
    try {
        co_return co_await queue().read([studentId, yearId, filter](Database& db) {
            return StudentAttendanceSheet::load(studentId, yearId, filter, db);
        });
    } catch (...) {
        co_return StudentAttendanceSheet {};
    }
}

} // namespace

StudentRecordReads::StudentRecordReads(QueueSource queue)
    : m_queue(std::move(queue))
{
}

QCoro::Task<StudentRecordReads::Grades> StudentRecordReads::grades(
    QString studentId, std::optional<QString> yearId, OptionFilter filter) const
{
    // This is a plain function that returns the other coroutine's task, so the object is used only
    // during the call and not after a suspension.
    return readGrades(m_queue, std::move(studentId), std::move(yearId), std::move(filter));
}

QCoro::Task<StudentAttendanceSheet> StudentRecordReads::attendance(
    QString studentId, std::optional<QString> yearId, OptionFilter filter) const
{
    return readAttendance(m_queue, std::move(studentId), std::move(yearId), std::move(filter));
}

QList<StudentRecordReads::JuryRow> StudentRecordReads::loadJuryGrades(
    const QString& studentId, const std::optional<QString>& yearId, Database& db)
{
    // A jury grade tied to a course is left out by the NULL test.
    QString sql = QStringLiteral("SELECT jg.id, jg.score, jg.max_score, js.name, js.date FROM jury_grades jg "
                                 "JOIN jury_sessions js ON js.id = jg.jury_session_id "
                                 "WHERE jg.student_id = ? AND jg.course_id IS NULL");
    QVariantList args { studentId };
    if (yearId) {
        // The year is compared with the session's own year, not with period dates as in
        // StudentGradeSheet::load, so jury grades can appear for a year that has no periods.
        sql += QStringLiteral(" AND js.year_id = ?");
        args << *yearId;
    }
    sql += QStringLiteral(" ORDER BY js.date DESC");
    QList<JuryRow> rows;
    for (const Row& r : db.fetchAll(sql, args)) {
        const QVariant id = r.value(QStringLiteral("id"));
        if (!id.isValid()) {
            continue;
        }
        JuryRow row;
        row.id = id.toString();
        row.juryName = r.value(QStringLiteral("name")).toString();
        row.date = r.value(QStringLiteral("date")).toString();
        const QVariant score = r.value(QStringLiteral("score"));
        const QVariant max = r.value(QStringLiteral("max_score"));
        // A missing score reads as 0 and a missing maximum as 20, as for ordinary grades.
        row.score = score.isValid() ? score.toDouble() : 0;
        row.maxScore = max.isValid() ? max.toDouble() : 20;
        rows.append(row);
    }
    return rows;
}
