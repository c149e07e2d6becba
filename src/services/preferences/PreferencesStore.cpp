/*
 * Runs the queries behind the settings window as jobs on the database queue, counts and listings
 * through `read` and deletions through `write`. The methods are plain functions that return the
 * queue's task, so each job holds copies of its arguments. Counting and deleting students without
 * enrolment share one SQL condition. The results of SQL are refined in code where the database
 * cannot do it, as for name order and group parsing.
 */
#include "services/preferences/PreferencesStore.h"

#include "db/Database.h"
#include "db/Record.h"
#include "models/common/FrenchCollation.h"

namespace {

// The subquery refers to `students.id` of the outer statement, so a statement using it must name
// the table `students` without an alias.
const QString kOrphanWhere
    = QStringLiteral("NOT EXISTS (SELECT 1 FROM student_enrollments e WHERE e.student_id = students.id)");

} // namespace

PreferencesStore::PreferencesStore(QueueSource queue)
    : m_queue(std::move(queue))
{
}

QCoro::Task<int> PreferencesStore::orphanedStudentCount() const
{
    return m_queue().read([](Database& db) {
        return db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM students WHERE ") + kOrphanWhere).toInt();
    });
}

// The condition is evaluated again inside the write, so a student enrolled since the count was
// shown is kept.
QCoro::Task<> PreferencesStore::deleteOrphanedStudents() const
{
    return m_queue().write(
        [](Database& db) { db.execute(QStringLiteral("DELETE FROM students WHERE ") + kOrphanWhere); });
}

QCoro::Task<int> PreferencesStore::pendingDeletionCount() const
{
    return m_queue().read([](Database& db) {
        return db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE op = 'delete'")).toInt();
    });
}

QCoro::Task<> PreferencesStore::clearPendingDeletions() const
{
    return m_queue().write([](Database& db) {
        db.execute(QStringLiteral("DELETE FROM sync_outbox WHERE op = 'delete'"));
        // Set in the same job as the deletion, so the flag is not left to a separate call that
        // could be forgotten.
        db.execute(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('full_next', '1')"));
    });
}

QCoro::Task<QList<Teacher>> PreferencesStore::teachers() const
{
    return m_queue().read([](Database& db) {
        QList<Teacher> teachers = Records::decodeAll<Teacher>(db.fetchAll(QStringLiteral("SELECT * FROM teachers")));
        // Sorted here because SQLite's default order compares bytes and would put "Émile" after
        // "Zoé".
        FrenchCollation::sortBy(teachers, [](const Teacher& t) { return QStringList { t.lastName, t.firstName }; });
        return teachers;
    });
}

QCoro::Task<QSet<ClassGroup>> PreferencesStore::enrolledGroups() const
{
    return m_queue().read([](Database& db) {
        QSet<ClassGroup> found;
        const QStringList texts = db.fetchStrings(
            QStringLiteral("SELECT DISTINCT class_group FROM student_enrollments WHERE class_group IS NOT NULL"));
        for (const QString& text : texts) {
            // A text that does not parse as a class group is dropped without an error.
            if (const std::optional<ClassGroup> group = ClassGroup::parse(text)) {
                found.insert(*group);
            }
        }
        return found;
    });
}

QCoro::Task<OptionImpact> PreferencesStore::optionHidingImpact(
    OptionFilter from, OptionFilter to, std::optional<QString> yearId, QString personalTeacherId) const
{
    return m_queue().read([from, to, yearId, personalTeacherId](
                              Database& db) { return OptionImpact::hiding(from, to, yearId, personalTeacherId, db); });
}

QCoro::Task<LevelGroupImpact> PreferencesStore::levelGroupImpact(
    QString yearId, int branch, StudyLevel level, int count) const
{
    return m_queue().read([yearId, branch, level, count](
                              Database& db) { return LevelGroupImpact::compute(yearId, branch, level, count, db); });
}
