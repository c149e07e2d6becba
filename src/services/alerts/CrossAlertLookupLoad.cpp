#include "services/alerts/CrossAlertLookupLoad.h"

#include <QSet>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "db/Row.h"
#include "models/teachers/Teacher.h"
#include "platform/Settings.h"

namespace CrossAlertLookupLoad {

namespace {

QString idList(const QStringList& ids, QVariantList& args)
{
    QString marks = QStringLiteral("(");
    for (qsizetype i = 0; i < ids.size(); ++i) {
        marks += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
        args.append(ids[i]);
    }
    return marks + QLatin1Char(')');
}

void addOnce(QStringList& list, QSet<QString>& seen, const QString& id)
{
    if (!seen.contains(id)) {
        seen.insert(id);
        list.append(id);
    }
}

} // namespace

RawLookup read(Database& db, const QList<CrossAlert>& alerts)
{
    RawLookup raw;
    CrossAlertLookup& lookup = raw.lookup;
    QStringList studentIds;
    QStringList evaluationIds;
    QStringList teacherIds;
    QStringList courseIds;
    QSet<QString> seenStudents;
    QSet<QString> seenEvaluations;
    QSet<QString> seenTeachers;
    QSet<QString> seenCourses;
    for (const CrossAlert& alert : alerts) {
        addOnce(studentIds, seenStudents, alert.studentId);
        for (const QString& id : alert.evaluationIds) {
            addOnce(evaluationIds, seenEvaluations, id);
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
    if (studentIds.isEmpty()) {
        return raw;
    }

    QVariantList studentArgs;
    const QString students = idList(studentIds, studentArgs);
    db.visitRows(QStringLiteral("SELECT id, gender, COALESCE(NULLIF(TRIM(chosen_first_name), ''), first_name) AS "
                                "first_name, last_name\n"
                                "FROM students WHERE id IN ")
            + students,
        studentArgs,
        [&lookup, &raw](const RowValues& row) {
            const QString id = row.textAt(0);
            raw.studentNames.insert(id, { row.textAt(2).trimmed(), row.textAt(3) });
            if (row.kindAt(1) == ValueKind::Text) {
                const QString gender = row.textAt(1);
                for (const auto& [value, text] : EnumTexts<Gender>::all()) {
                    if (text == gender) {
                        lookup.genders.insert(id, value);
                    }
                }
            }
            return true;
        });

    if (!evaluationIds.isEmpty()) {
        QVariantList gradeArgs;
        const QString evaluations = idList(evaluationIds, gradeArgs);
        const QString gradeStudents = idList(studentIds, gradeArgs);
        db.visitRows(QStringLiteral("SELECT g.evaluation_id, g.student_id, g.score, e.name, e.course_id, e.max_score\n"
                                    "FROM grades g JOIN evaluations e ON e.id = g.evaluation_id\n"
                                    "WHERE g.evaluation_id IN ")
                + evaluations + QStringLiteral(" AND g.student_id IN ") + gradeStudents,
            gradeArgs,
            [&](const RowValues& row) {
                const CrossAlertLookup::Evaluation evaluation {
                    row.textAt(3), row.textAt(4), row.realAt(2), row.realAt(5)
                };
                addOnce(courseIds, seenCourses, evaluation.courseId);
                lookup.evaluations.insert(row.textAt(0) + QLatin1Char('|') + row.textAt(1), evaluation);
                return true;
            });
    }

    if (!courseIds.isEmpty()) {
        QVariantList courseArgs;
        const QString courses = idList(courseIds, courseArgs);
        db.visitRows(QStringLiteral("SELECT id, name FROM courses WHERE id IN ") + courses,
            courseArgs,
            [&lookup](const RowValues& row) {
                if (row.kindAt(1) != ValueKind::Null) {
                    lookup.courses.insert(row.textAt(0), row.textAt(1));
                }
                return true;
            });
    }

    if (!teacherIds.isEmpty()) {
        QVariantList teacherArgs;
        const QString teachers = idList(teacherIds, teacherArgs);
        db.visitRows(QStringLiteral("SELECT id, first_name, last_name FROM teachers WHERE id IN ") + teachers,
            teacherArgs,
            [&raw](const RowValues& row) {
                raw.teacherNames.insert(row.textAt(0), { row.textAt(1), row.textAt(2) });
                return true;
            });
    }
    return raw;
}

CrossAlertLookup compose(RawLookup raw, const Settings& settings)
{
    CrossAlertLookup lookup = std::move(raw.lookup);
    for (auto it = raw.studentNames.cbegin(); it != raw.studentNames.cend(); ++it) {
        lookup.students.insert(it.key(), Student::formatDisplayName(it->first, it->second, settings));
    }
    for (auto it = raw.teacherNames.cbegin(); it != raw.teacherNames.cend(); ++it) {
        lookup.teachers.insert(it.key(), Teacher::formatDisplayName(it->first, it->second, std::nullopt, settings));
    }
    return lookup;
}

QCoro::Task<CrossAlertLookup> load(QueueSource queue, const Settings* settings, QList<CrossAlert> alerts)
{
    if (alerts.isEmpty()) {
        co_return CrossAlertLookup();
    }
    RawLookup raw = co_await queue().read([alerts](Database& db) { return read(db, alerts); });
    co_return compose(std::move(raw), *settings);
}

} // namespace CrossAlertLookupLoad
