/*
 * Matches a typed year label to a known academic year and works out which class groups can be
 * chosen. A student's existing group stays in the offered list even when the level counts no
 * longer produce it, and kept then drops a selection absent from such a list.
 */
#include "models/students/EnrolmentChoice.h"

#include <algorithm>

namespace EnrolmentChoice {

QString trimmedLabel(const QString& typed)
{
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype begin = 0;
    qsizetype end = typed.size();
    while (begin < end && blank(typed.at(begin))) {
        ++begin;
    }
    // For all-blank text begin has already reached end, so this loop stops at once and the result
    // is empty.
    while (end > begin && blank(typed.at(end - 1))) {
        --end;
    }
    return typed.mid(begin, end - begin);
}

std::optional<AcademicYear> matchingYear(const QList<AcademicYear>& years, const QString& typed)
{
    const QString wanted = AcademicYear::canonicalLabel(trimmedLabel(typed)).toLower();
    // Without this test, blank input could match a year whose own label is empty.
    if (wanted.isEmpty()) {
        return std::nullopt;
    }
    for (const AcademicYear& year : years) {
        if (AcademicYear::canonicalLabel(year.label).toLower() == wanted) {
            return year;
        }
    }
    return std::nullopt;
}

QList<ClassGroup> offeredGroups(const LevelCounts& counts, bool hasPAE, const std::optional<ClassGroup>& existing)
{
    QList<ClassGroup> groups = ClassGroupRules::groups(counts, hasPAE);
    if (existing && !groups.contains(*existing)) {
        // Inserts before the first greater group, or at the end if there is none, which preserves
        // an ascending list.
        const auto place
            = std::find_if(groups.begin(), groups.end(), [&existing](const ClassGroup& g) { return *existing < g; });
        groups.insert(place, *existing);
    }
    return groups;
}

std::optional<ClassGroup> kept(const std::optional<ClassGroup>& group, const QList<ClassGroup>& offered)
{
    if (group && offered.contains(*group)) {
        return group;
    }
    return std::nullopt;
}

} // namespace EnrolmentChoice
