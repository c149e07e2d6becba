/*
 * Builds the lists of class groups to choose from, starting from group counts per level.
 * Per-student lists follow level order directly, while the lists that merge several sources
 * collect groups in a QSet to drop duplicates and then sort them, because a QSet has no fixed
 * order. The colour list is the filter list with extra seeds and without malformed groups.
 */
#include "models/programme/ClassGroupRules.h"

#include <algorithm>

namespace ClassGroupRules {

QList<ClassGroup> groups(const LevelCounts& counts, bool hasPAE)
{
    QList<ClassGroup> out;
    for (StudyLevel level : StudyLevels::all()) {
        const int count = counts.value(level, 1);
        if (count > 1) {
            // A student with an annual programme may also sit in the undivided level: a count of 2
            // on level 1 gives BAC1, BAC1A, BAC1B instead of only the two letters.
            if (hasPAE) {
                out.append(ClassGroup(level));
            }
            out.append(ClassGroup::groups(level, count));
        } else {
            out.append(ClassGroup(level));
        }
    }
    return out;
}

// Intersects the students' lists one by one. If one student has level 1 split in two and another
// has it undivided, neither BAC1 nor its letters remain, as the lists share no level 1 group.
QList<ClassGroup> commonGroups(const QList<std::pair<LevelCounts, bool>>& students)
{
    if (students.isEmpty()) {
        return {};
    }
    const QList<ClassGroup> first = groups(students.first().first, students.first().second);
    QSet<ClassGroup> common(first.begin(), first.end());
    for (qsizetype i = 1; i < students.size(); ++i) {
        const QList<ClassGroup> next = groups(students.at(i).first, students.at(i).second);
        common.intersect(QSet<ClassGroup>(next.begin(), next.end()));
    }
    QList<ClassGroup> out(common.begin(), common.end());
    std::sort(out.begin(), out.end());
    return out;
}

QList<ClassGroup> offeredGroups(const QList<LevelCounts>& counts, const QList<ClassGroup>& present)
{
    QSet<ClassGroup> set { ClassGroup::bac1(), ClassGroup::bac2(), ClassGroup::bac3() };
    for (const LevelCounts& map : counts) {
        for (StudyLevel level : StudyLevels::all()) {
            const int count = map.value(level, 1);
            const QList<ClassGroup> added = count > 1 ? ClassGroup::groups(level, count) : QList { ClassGroup(level) };
            for (const ClassGroup& g : added) {
                set.insert(g);
            }
        }
    }
    // Groups found in the data are added even when malformed or beyond the current counts, so that
    // their rows can still be filtered.
    for (const ClassGroup& g : present) {
        set.insert(g);
    }
    QList<ClassGroup> out(set.begin(), set.end());
    std::sort(out.begin(), out.end());
    return out;
}

QList<ClassGroup> offeredGroups(const QList<LevelCounts>& counts, const QSet<ClassGroup>& present)
{
    return offeredGroups(counts, QList<ClassGroup>(present.begin(), present.end()));
}

QList<ClassGroup> colorGroups(const QList<LevelCounts>& counts, const QSet<ClassGroup>& present)
{
    // Seeding through the present list puts BAC1A and BAC1B in the result even when no count
    // splits level 1.
    QList<ClassGroup> seed { ClassGroup::bac1A(), ClassGroup::bac1B() };
    seed.append(QList<ClassGroup>(present.begin(), present.end()));
    QList<ClassGroup> out;
    for (const ClassGroup& g : offeredGroups(counts, seed)) {
        if (g.isWellFormed()) {
            out.append(g);
        }
    }
    return out;
}

} // namespace ClassGroupRules
