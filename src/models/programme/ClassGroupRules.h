#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <utility>

#include "models/programme/ClassGroup.h"
#include "models/programme/StudyLevel.h"

// Group counts of one option in one year, per level (a missing level counts as 1).
using LevelCounts = QHash<StudyLevel, int>;

// Which class groups pickers and filters offer, from per-level group counts.
namespace ClassGroupRules {

// The groups offered to one student: per level, the bare group when the level is
// not split (or first, for a student with an annual programme), then the letters.
QList<ClassGroup> groups(const LevelCounts& counts, bool hasPAE);
// The groups offered to every one of the students, in class-group order.
QList<ClassGroup> commonGroups(const QList<std::pair<LevelCounts, bool>>& students);
// The groups of list filters: the three bare groups, the lettered groups of every
// split level, and every group found in the data; sorted.
QList<ClassGroup> offeredGroups(const QList<LevelCounts>& counts, const QList<ClassGroup>& present);
QList<ClassGroup> offeredGroups(const QList<LevelCounts>& counts, const QSet<ClassGroup>& present);
// The well-formed groups that get a colour setting (BAC1A and BAC1B always).
QList<ClassGroup> colorGroups(const QList<LevelCounts>& counts, const QSet<ClassGroup>& present);

} // namespace ClassGroupRules
