/*
 * Turns raw class-group texts and level digits into what badges display, leaving the parsing to
 * ClassGroup and the level codes to StudyLevels. Text that does not parse is no error: it gives
 * empty parts, comes back unchanged, or counts as no subgroup.
 */
#include "views/widgets/ClassGroupText.h"

#include "models/programme/ClassGroup.h"
#include "models/programme/StudyLevel.h"

// The badges take raw texts; the rules themselves are the models' class groups.
namespace ClassGroupText {

namespace {

// Reverse of StudyLevels::digit(), found by trying each level; an absent or unknown digit gives
// none.
std::optional<StudyLevel> levelOfDigit(std::optional<int> digit)
{
    if (digit) {
        for (StudyLevel level : StudyLevels::all()) {
            if (StudyLevels::digit(level) == *digit) {
                return level;
            }
        }
    }
    return std::nullopt;
}

} // namespace

Parts parse(const QString& raw)
{
    Parts parts;
    const auto group = ClassGroup::parse(raw);
    if (!group) {
        return parts;
    }
    parts.level = StudyLevels::digit(group->level());
    parts.wellFormed = group->isWellFormed();
    // A group may parse without being well formed: the level is then set and the letter stays
    // empty.
    if (parts.wellFormed) {
        parts.letter = group->letter();
    }
    return parts;
}

QString levelDisplayName(int level)
{
    return QStringLiteral("BAC %1").arg(level);
}

QString displayName(const QString& raw)
{
    const auto group = ClassGroup::parse(raw);
    return group ? group->displayName() : raw;
}

QString cohortSuffix(std::optional<int> level, const std::optional<QString>& subgroupRaw)
{
    const std::optional<ClassGroup> subgroup = subgroupRaw ? ClassGroup::parse(*subgroupRaw) : std::nullopt;
    return StudyLevels::cohortSuffix(levelOfDigit(level), subgroup);
}

} // namespace ClassGroupText
