#include <gtest/gtest.h>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "models/alerts/CrossAlert.h"
#include "services/alerts/CrossAlertLookupLoad.h"
#include "support/SchoolFixture.h"

namespace {

class CrossAlertLookupLoadTest : public SchoolFixture
{
protected:
    CrossAlertLookupLoad::RawLookup read(const QList<CrossAlert>& alerts)
    {
        return m_queue->readBlocking([alerts](Database& db) { return CrossAlertLookupLoad::read(db, alerts); });
    }
    CrossAlertLookupLoad::RawLookup readKeeping(
        const QList<CrossAlert>& alerts, const CrossAlertLookupLoad::RawLookup& kept, const QSet<QString>& written)
    {
        return m_queue->readBlocking(
            [alerts, kept, written](Database& db) { return CrossAlertLookupLoad::read(db, alerts, kept, written); });
    }
};

CrossAlert gradeAlert(const QString& student, const QStringList& evaluations)
{
    CrossAlert alert;
    alert.id = student + QStringLiteral("|grades|");
    alert.studentId = student;
    alert.rule = AlertRule::Grades;
    alert.evaluationIds = evaluations;
    return alert;
}

CrossAlert seriesAlert(const QString& student, const QString& course, const std::optional<QString>& resolvedBy)
{
    CrossAlert alert;
    alert.id = student + QStringLiteral("|absence_series|") + course;
    alert.studentId = student;
    alert.courseId = course;
    if (resolvedBy) {
        alert.resolution = AlertEvent { student,
            AlertRule::AbsenceSeries,
            course,
            QStringLiteral("resolved"),
            resolvedBy,
            QStringLiteral("2025-10-15T08:00:00Z"),
            std::nullopt };
    }
    return alert;
}

} // namespace

// The lookup holds the grades each grade alert names, of its own student, and none of
// the other students' in the same evaluations; read again from a lookup kept for other alerts, with some
// students' grades written since, it is the lookup read anew.
TEST_F(CrossAlertLookupLoadTest, ALookupReadFromAKeptOneIsTheOneReadAnew)
{
    const QString year = addYear(QStringLiteral("2025-2026"), true);
    const QString course = addCourse(year, QStringLiteral("Dessin"), QStringLiteral("DES"));
    const QString other = addCourse(year, QStringLiteral("Chant"), QStringLiteral("CHA"));
    const QString teacher = addTeacher(QStringLiteral("Anne"), QStringLiteral("Prof"));
    const QStringList evaluations { addEvaluation(course, QStringLiteral("E1"), QStringLiteral("2025-10-01")),
        addEvaluation(course, QStringLiteral("E2"), QStringLiteral("2025-10-02")),
        addEvaluation(other, QStringLiteral("E3"), QStringLiteral("2025-10-03")) };
    for (const int count : { 3, 70 }) {
        SCOPED_TRACE(count);
        QStringList students;
        for (int i = 0; i < count; ++i) {
            students.append(addStudent(QStringLiteral("Nom%1").arg(i), QStringLiteral("Prénom"), {}));
            // Every student has a grade in each evaluation but the last one.
            for (int e = 0; e < evaluations.size() - (i % 2); ++e) {
                exec(QStringLiteral("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) VALUES (?, "
                                    "?, ?, ?, '2025-10-08T10:00:00Z')"),
                    { Uuid::generate(), evaluations[e], students[i], i + e });
            }
        }
        // The first student's low grades in two evaluations; the others' absences.
        QList<CrossAlert> alerts { gradeAlert(students[0], { evaluations[0], evaluations[1] }) };
        for (int i = 1; i < count; ++i) {
            alerts.append(seriesAlert(students[i], course, std::nullopt));
        }
        const CrossAlertLookupLoad::RawLookup kept = read(alerts);
        // The two grades of the first student's alert, none of the other students'.
        EXPECT_EQ(kept.lookup.evaluations.size(), 2);
        EXPECT_EQ(kept.lookup.evaluations.value(evaluations[1] + QLatin1Char('|') + students[0]).score, 1);
        EXPECT_EQ(kept.studentNames.size(), count);
        EXPECT_EQ(kept.lookup.courses.value(course), QStringLiteral("Dessin"));
        EXPECT_FALSE(kept.lookup.courses.contains(other));
        EXPECT_EQ(read(alerts), kept);
        EXPECT_EQ(readKeeping(alerts, kept, {}), kept);

        // A grade written, an alert gone, others come: another evaluation, another course,
        // a resolution, a student the kept lookup does not know.
        exec(QStringLiteral("UPDATE grades SET score = 19 WHERE student_id = ? AND evaluation_id = ?"),
            { students[count - 1], evaluations[0] });
        exec(QStringLiteral("UPDATE grades SET score = 0.5 WHERE student_id = ? AND evaluation_id = ?"),
            { students[0], evaluations[1] });
        // Nothing but the grades of the first student written since: the same alerts.
        EXPECT_EQ(readKeeping(alerts, kept, { students[0] }), read(alerts));
        const QString newcomer = addStudent(QStringLiteral("Nouveau"), QStringLiteral("Tom"), {});
        exec(QStringLiteral("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) VALUES (?, ?, ?, 4, "
                            "'2025-10-08T10:00:00Z')"),
            { Uuid::generate(), evaluations[2], newcomer });
        QList<CrossAlert> after = alerts.mid(0, count - 2);
        after.append(gradeAlert(students[count - 1], { evaluations[2], evaluations[0] }));
        after.append(seriesAlert(newcomer, other, teacher));
        const CrossAlertLookupLoad::RawLookup again = readKeeping(after, kept, { students[0], students[count - 1] });
        EXPECT_EQ(again, read(after));
        EXPECT_EQ(again.lookup.evaluations.value(evaluations[0] + QLatin1Char('|') + students[count - 1]).score, 19);
        // The last student of an even count has no grade in the third evaluation.
        EXPECT_EQ(again.lookup.evaluations.size(), count % 2 == 0 ? 3 : 4);
        EXPECT_FALSE(again.lookup.evaluations.contains(evaluations[2] + QLatin1Char('|') + students[0]));
        EXPECT_EQ(again.lookup.evaluations.value(evaluations[1] + QLatin1Char('|') + students[0]).score, 0.5);
        EXPECT_EQ(again.teacherNames.value(teacher).second, QStringLiteral("Prof"));
        EXPECT_EQ(again.lookup.courses.value(other), QStringLiteral("Chant"));
        EXPECT_FALSE(again.studentNames.contains(students[count - 2]));
    }
}
