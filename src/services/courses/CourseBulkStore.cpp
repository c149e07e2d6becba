/*
 * Applies one change to a whole set of courses through the courses view model, which supplies the
 * rights, the working year, the database and the reload. A write returns at once on an empty set,
 * then checks the rights, builds its SQL and bound values, awaits the job on the queue and reloads
 * the courses; an exception on the way skips the steps after it. The two remaining reads count
 * what a deletion would take along and list the rooms to choose from.
 */
#include "services/courses/CourseBulkStore.h"

#include "db/Database.h"
#include "db/Record.h"
#include "services/core/DatabaseService.h"
#include "services/courses/BoundValues.h"
#include "services/courses/CourseWriteGate.h"
#include "services/courses/CoursesError.h"
#include "services/courses/CoursesViewModel.h"

namespace {

// QSet has no defined order, so the ids come out in arbitrary order; that suits IN lists and
// independent inserts.
QVariantList idList(const QSet<QString>& ids)
{
    QVariantList out;
    out.reserve(ids.size());
    for (const QString& id : ids) {
        out.append(id);
    }
    return out;
}

// Only a count of 1 takes the singular: 1 gives "1 note", 3 gives "3 notes".
QString piece(qint64 count, const QString& singular, const QString& plural)
{
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? singular : plural);
}

} // namespace

// Only a reference is kept, so the view model must outlive this store and its running tasks.
CourseBulkStore::CourseBulkStore(CoursesViewModel& courses)
    : m_courses(courses)
{
}

// The set is taken by value because the coroutine may suspend while the caller's own set goes
// away. The signal follows the awaited write, so whoever refreshes the alerts reads the state
// after the deletion.
QCoro::Task<> CourseBulkStore::deleteCourses(QSet<QString> ids)
{
    if (ids.isEmpty()) {
        co_return;
    }
    CourseWriteGate::requireCourses(m_courses.access(), ids);
    const QVariantList args = idList(ids);
    auto job = [args](Database& db) {
        db.execute(
            QStringLiteral("DELETE FROM courses WHERE id IN (%1)").arg(BoundValues::placeholders(args.size())), args);
    };
    co_await m_courses.database().queue().write(job);
    Q_EMIT m_courses.alertRefreshRequested();
    co_await m_courses.loadCourses();
}

QCoro::Task<> CourseBulkStore::updateCourses(QSet<QString> ids, Column column, std::optional<QString> value)
{
    if (ids.isEmpty()) {
        co_return;
    }
    CourseWriteGate::requireCourses(m_courses.access(), ids);
    // One of three fixed fragments; the value itself is always bound.
    QString assignment;
    switch (column) {
    case Column::Color:
        assignment = QStringLiteral("color = ?");
        break;
    case Column::Type:
        assignment = QStringLiteral("type = ?");
        break;
    case Column::Room:
        assignment = QStringLiteral("room_id = ?");
        break;
    }
    // The bound values follow the marks in the statement: the new value first, then the ids.
    // Setting the room of two courses gives "UPDATE courses SET room_id = ? WHERE id IN (?, ?)"
    // with three values. Without a value, an invalid QVariant is bound in first place.
    QVariantList args { value ? QVariant(*value) : QVariant() };
    args.append(idList(ids));
    const QString sql = QStringLiteral("UPDATE courses SET %1 WHERE id IN (%2)")
                            .arg(assignment, BoundValues::placeholders(ids.size()));
    auto job = [sql, args](Database& db) { db.execute(sql, args); };
    co_await m_courses.database().queue().write(job);
    co_await m_courses.loadCourses();
}

QCoro::Task<> CourseBulkStore::addTeacher(QString teacherId, QSet<QString> courseIds)
{
    if (courseIds.isEmpty()) {
        co_return;
    }
    CourseWriteGate::requireCourses(m_courses.access(), courseIds);
    // The year is read once before the job is queued and copied into it, so every row gets the
    // same year even if the working year changes meanwhile.
    const std::optional<QString> year = m_courses.workingYearId();
    if (!year) {
        throw CoursesError::noActiveYear();
    }
    const QString yearId = *year;
    const QVariantList ids = idList(courseIds);
    auto job = [teacherId, yearId, ids](Database& db) {
        for (const QVariant& id : ids) {
            // A teacher already linked to the course for that year keeps the existing row, role
            // included; "titulaire" applies to new rows alone.
            db.execute(QStringLiteral("INSERT INTO course_teachers (course_id, teacher_id, year_id, role) VALUES (?, "
                                      "?, ?, ?)\nON CONFLICT (course_id, teacher_id, year_id) DO NOTHING"),
                { id, teacherId, yearId, QStringLiteral("titulaire") });
        }
    };
    co_await m_courses.database().queue().write(job);
    Q_EMIT m_courses.alertRefreshRequested();
    co_await m_courses.loadCourses();
}

QCoro::Task<> CourseBulkStore::removeTeacher(QString teacherId, QSet<QString> courseIds)
{
    if (courseIds.isEmpty()) {
        co_return;
    }
    CourseWriteGate::requireCourses(m_courses.access(), courseIds);
    const std::optional<QString> year = m_courses.workingYearId();
    if (!year) {
        throw CoursesError::noActiveYear();
    }
    // The order must match the marks: teacher, year, then the ids. Three courses give five values.
    // Links of the same teacher in other years stay.
    QVariantList args { teacherId, *year };
    args.append(idList(courseIds));
    const QString sql = QStringLiteral("DELETE FROM course_teachers WHERE teacher_id = ? AND year_id = ? AND course_id "
                                       "IN (%1)")
                            .arg(BoundValues::placeholders(courseIds.size()));
    auto job = [sql, args](Database& db) { db.execute(sql, args); };
    co_await m_courses.database().queue().write(job);
    Q_EMIT m_courses.alertRefreshRequested();
    co_await m_courses.loadCourses();
}

// Runs the four counts in a single read job and skips the kinds at zero. With 2 sessions, 1
// evaluation and nothing else, the answer is "2 séances", "1 évaluation".
QCoro::Task<QStringList> CourseBulkStore::deletionImpact(QSet<QString> courseIds)
{
    const QVariantList args = idList(courseIds);
    const QString list = BoundValues::placeholders(args.size());
    auto job = [args, list](Database& db) {
        // Each statement has one %1 for the same list of marks, so the same bound ids serve all
        // four.
        const auto count = [&](const QString& sql) { return db.fetchValue(sql.arg(list), args).toLongLong(); };
        QStringList pieces;
        const qint64 sessions
            = count(QStringLiteral("SELECT COUNT(*) FROM attendance_sessions WHERE course_id IN (%1)"));
        const qint64 evaluations = count(QStringLiteral("SELECT COUNT(*) FROM evaluations WHERE course_id IN (%1)"));
        // Grades are reached through their evaluation, which is what carries the course id.
        const qint64 grades = count(QStringLiteral("SELECT COUNT(*) FROM grades JOIN evaluations e ON e.id = "
                                                   "grades.evaluation_id\nWHERE e.course_id IN (%1)"));
        const qint64 slots
            = count(QStringLiteral("SELECT COUNT(*) FROM teaching_schedule_slots WHERE course_id IN (%1)"));
        if (sessions > 0) {
            pieces.append(piece(sessions, QStringLiteral("séance"), QStringLiteral("séances")));
        }
        if (evaluations > 0) {
            pieces.append(piece(evaluations, QStringLiteral("évaluation"), QStringLiteral("évaluations")));
        }
        if (grades > 0) {
            pieces.append(piece(grades, QStringLiteral("note"), QStringLiteral("notes")));
        }
        if (slots > 0) {
            pieces.append(piece(slots, QStringLiteral("créneau d'horaire"), QStringLiteral("créneaux d'horaire")));
        }
        return pieces;
    };
    co_return co_await m_courses.database().queue().read(job);
}

QCoro::Task<RoomChoices> CourseBulkStore::loadRoomChoices()
{
    // The try also covers queue(), which throws while the database is not open. The caller gets
    // two empty lists then, the same answer as when no building or room exists.
    try {
        auto job = [](Database& db) {
            RoomChoices out;
            out.buildings
                = Records::fetchAll<Building>(db, QStringLiteral("SELECT * FROM buildings ORDER BY sort_order, name"));
            out.rooms = Records::fetchAll<Room>(db, QStringLiteral("SELECT * FROM rooms ORDER BY level, name"));
            return out;
        };
        co_return co_await m_courses.database().queue().read(job);
    } catch (...) {
        co_return RoomChoices();
    }
}
