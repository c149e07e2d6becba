/*
 * Works out how many students, courses and teachers leave the lists when the option filter
 * changes. Each total is counted in SQL under the old and the new filter, with the conditions
 * OptionFilter builds, and the differences are then worded as one sentence. Only the filter
 * differs between the two counts of a pair, so whatever else limits the totals applies equally to
 * both.
 */
#include "models/programme/OptionImpact.h"

#include <QStringList>
#include <QVariant>

#include "db/Database.h"

namespace {

int count(Database& db, const QString& sql, const QVariantList& args)
{
    const QVariant v = db.fetchValue(sql, args);
    return v.isValid() ? int(v.toLongLong()) : 0;
}

int countStudents(Database& db, const OptionFilter& filter, const std::optional<QString>& yearId)
{
    // The year is bound twice. When it is absent, a null is bound, the IS NULL test holds and
    // students count without needing an enrolment.
    const QVariant year = yearId ? QVariant(*yearId) : QVariant();
    return count(db,
        QStringLiteral("SELECT COUNT(*) FROM students s\nWHERE s.is_archived = 0 AND ")
            + filter.studentClause(QStringLiteral("s"))
            + QStringLiteral("\n  AND (? IS NULL OR EXISTS (SELECT 1 FROM student_enrollments se\n"
                             "                            WHERE se.student_id = s.id AND se.year_id = ?))"),
        { year, year });
}

int countCourses(Database& db, const OptionFilter& filter)
{
    return count(
        db, QStringLiteral("SELECT COUNT(*) FROM courses c WHERE ") + filter.courseClause(QStringLiteral("c.id")), {});
}

int countTeachers(
    Database& db, const OptionFilter& filter, const std::optional<QString>& yearId, const QString& personal)
{
    // The personal teacher is excluded from both totals, so a filter change can't report them as
    // hidden.
    return count(db,
        QStringLiteral("SELECT COUNT(*) FROM teachers t WHERE t.id <> ? AND ")
            + filter.teacherClause(QStringLiteral("t.id"), yearId),
        { personal });
}

} // namespace

// Runs six queries that should see the same state of the data, since a write between them would
// show up as a difference. A result is negative when the new filter shows more than the old one:
// 40 students before and 45 after give -5.
OptionImpact OptionImpact::hiding(const OptionFilter& from,
    const OptionFilter& to,
    const std::optional<QString>& yearId,
    const QString& personalTeacherId,
    Database& db)
{
    const int studentsFrom = countStudents(db, from, yearId);
    const int studentsTo = countStudents(db, to, yearId);
    const int coursesFrom = countCourses(db, from);
    const int coursesTo = countCourses(db, to);
    const int teachersFrom = countTeachers(db, from, yearId, personalTeacherId);
    const int teachersTo = countTeachers(db, to, yearId, personalTeacherId);
    return OptionImpact { studentsFrom - studentsTo, coursesFrom - coursesTo, teachersFrom - teachersTo };
}

QString OptionImpact::sentence() const
{
    QStringList parts;
    // Zero and negative differences are left out, so a filter that only widens the lists ends in
    // the "Aucun élément" sentence.
    if (students >= 1) {
        parts.append(QString::number(students) + QStringLiteral(" étudiant")
            + (students != 1 ? QStringLiteral("s") : QString()));
    }
    if (courses >= 1) {
        // "cours" is spelled the same in the singular and the plural, so it needs no ending.
        parts.append(QString::number(courses) + QStringLiteral(" cours"));
    }
    if (teachers >= 1) {
        parts.append(QString::number(teachers) + QStringLiteral(" enseignant")
            + (teachers != 1 ? QStringLiteral("s") : QString()));
    }
    if (parts.isEmpty()) {
        return QStringLiteral("Aucun élément affiché ne sera masqué.");
    }
    QString text;
    if (parts.size() == 1) {
        text = parts.first();
    } else {
        // Commas separate all but the last part: 3, 2 and 1 give "3 étudiants, 2 cours et 1
        // enseignant".
        text = parts.mid(0, parts.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" et ") + parts.last();
    }
    const bool singular = parts.size() == 1 && students + courses + teachers == 1;
    text += singular ? QStringLiteral(" ne sera plus affiché.") : QStringLiteral(" ne seront plus affichés.");
    return text + QStringLiteral(" Aucune donnée n'est supprimée.");
}
