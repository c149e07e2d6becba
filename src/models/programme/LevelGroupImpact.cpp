/*
 * Measures what a lower group count leaves behind and words it as a notice. Two queries fetch the
 * group texts of enrolments and of timetable slots for one year, option and level, and a shared
 * test then decides in memory which of them name a removed letter. The same test gathers the
 * removed groups, so both lists must be walked before the groups are read.
 */
#include "models/programme/LevelGroupImpact.h"

#include <algorithm>

#include <QSet>
#include <QStringList>

#include "db/Database.h"

LevelGroupImpact LevelGroupImpact::compute(const QString& yearId, int branch, StudyLevel level, int count, Database& db)
{
    const QList<ClassGroup> kept = ClassGroup::groups(level, count);
    const QString levelText = StudyLevels::rawText(level);
    // In LIKE the underscore stands for exactly one character: BAC1_ matches BAC1C but not the
    // bare BAC1.
    const QString pattern = levelText + QStringLiteral("_");

    const QVariantList enrolmentGroups
        = db.fetchColumn(QStringLiteral("SELECT se.class_group FROM student_enrollments se\n"
                                        "JOIN students s ON s.id = se.student_id\n"
                                        "WHERE se.year_id = ? AND s.branch = ? AND se.class_group LIKE ?"),
            { yearId, branch, pattern });
    // A course belongs to the option through course_branches, and the teaching unit's own branch
    // counts only when the course has no such link. Using EXISTS instead of a join keeps each slot
    // to one row, so a course linked to several options isn't counted twice. The branch is bound
    // twice, once for each case.
    const QVariantList slotGroups = db.fetchColumn(
        QStringLiteral(
            "SELECT sl.class_group FROM teaching_schedule_slots sl\n"
            "JOIN academic_periods p ON p.id = sl.period_id\n"
            "JOIN courses c ON c.id = sl.course_id\n"
            "JOIN teaching_units tu ON tu.id = c.teaching_unit_id\n"
            "WHERE p.year_id = ? AND tu.study_level = ? AND sl.class_group LIKE ?\n"
            "  AND (EXISTS (SELECT 1 FROM course_branches cb WHERE cb.course_id = c.id AND cb.branch_id = ?)\n"
            "       OR (NOT EXISTS (SELECT 1 FROM course_branches cb WHERE cb.course_id = c.id) AND tu.branch = ?))"),
        { yearId, levelText, pattern, branch, branch });

    QSet<ClassGroup> removed;
    auto counts = [&](const QVariant& value) {
        const auto group = ClassGroup::fromColumnValue(value);
        // With a count of 2, A and B are kept and BAC1C counts as removed. With a count of 1 only
        // the bare group is kept, so every valid letter counts. Malformed texts such as BAC1Z have
        // no letter and are passed over.
        if (!group || group->level() != level || !group->letter() || kept.contains(*group)) {
            return false;
        }
        removed.insert(*group);
        return true;
    };

    LevelGroupImpact impact;
    for (const QVariant& v : enrolmentGroups) {
        if (counts(v)) {
            ++impact.students;
        }
    }
    for (const QVariant& v : slotGroups) {
        if (counts(v)) {
            ++impact.slots;
        }
    }
    impact.groups = QList<ClassGroup>(removed.begin(), removed.end());
    std::sort(impact.groups.begin(), impact.groups.end());
    return impact;
}

std::optional<QString> LevelGroupImpact::notice() const
{
    if (students == 0 && slots == 0) {
        return std::nullopt;
    }
    const QString studentsPart
        = QString::number(students) + (students < 2 ? QStringLiteral(" étudiant") : QStringLiteral(" étudiants"));
    const QString slotsPart
        = QString::number(slots) + (slots < 2 ? QStringLiteral(" créneau") : QStringLiteral(" créneaux"));
    QString subject;
    // The verb is singular only when a single kind is left with a count of 1, as in "1 étudiant
    // reste"; two kinds together always take the plural.
    bool plural = true;
    if (slots == 0) {
        subject = studentsPart;
        plural = students != 1;
    } else if (students == 0) {
        subject = slotsPart;
        plural = slots > 1;
    } else {
        subject = studentsPart + QStringLiteral(" et ") + slotsPart;
    }
    QStringList names;
    for (const ClassGroup& g : groups) {
        names.append(g.shortName());
    }
    return subject + (plural ? QStringLiteral(" restent") : QStringLiteral(" reste"))
        + QStringLiteral(" dans des groupes supprimés (") + names.join(QStringLiteral(", ")) + QStringLiteral(")");
}
