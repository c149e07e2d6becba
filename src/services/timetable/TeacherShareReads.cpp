/*
 * Gathers links, courses and grids inside a single queue read: links are filtered in memory by
 * teacher, courses in SQL by the option filter, and grids by both.
 */
#include "services/timetable/TeacherShareReads.h"

#include <QSet>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "db/Record.h"
#include "services/access/CourseTeamStore.h"

namespace TeacherShareReads {

QCoro::Task<TeacherShareRows> load(QueueSource queue, QStringList teacherIds, QString yearId, OptionFilter filter)
{
    if (teacherIds.isEmpty()) {
        co_return TeacherShareRows {};
    }
    co_return co_await queue().read([teacherIds, yearId, filter](Database& db) {
        TeacherShareRows rows;
        // A set, because every link of the year is tested against it.
        const QSet<QString> wanted(teacherIds.begin(), teacherIds.end());
        for (const TeamLink& link : CourseTeamStore::links(db, yearId)) {
            if (wanted.contains(link.teacherId)) {
                rows.links.append(link);
            }
        }
        const QString sql = QStringLiteral("SELECT courses.* FROM courses WHERE ")
            + filter.courseClause(QStringLiteral("courses.id"));
        for (Course& course : Records::fetchAll<Course>(db, sql)) {
            // The id is copied out first: the next line moves the course, after which its own id
            // can't be relied on as the key.
            const QString id = course.id;
            rows.courses.insert(id, std::move(course));
        }
        rows.grids = ScheduleViewModel::teacherGridSlots(db, teacherIds, yearId, filter);
        return rows;
    });
}

} // namespace TeacherShareReads
