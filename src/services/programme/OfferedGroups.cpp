/*
 * Collects the year's group counts option by option and passes them, with the groups found in the
 * data, to the rule that builds the list.
 */
#include "services/programme/OfferedGroups.h"

#include "models/programme/Branch.h"
#include "models/programme/ClassGroupRules.h"
#include "services/programme/YearService.h"

namespace OfferedGroups {

QList<ClassGroup> inYear(
    const YearService& years, const std::optional<QString>& yearId, const QSet<ClassGroup>& present)
{
    QList<LevelCounts> counts;
    for (const Branch& branch : Branch::allCases()) {
        counts.append(years.groupCounts(yearId, branch.number));
    }
    // Without any option, the counts are asked for none in particular.
    if (counts.isEmpty()) {
        counts.append(years.groupCounts(yearId, std::nullopt));
    }
    return ClassGroupRules::offeredGroups(counts, present);
}

} // namespace OfferedGroups
