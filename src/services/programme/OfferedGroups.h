#pragma once

#include <optional>

#include <QList>
#include <QSet>
#include <QString>

#include "models/programme/ClassGroup.h"

class YearService;

namespace OfferedGroups {

// The class groups a list offers as filter choices for a year: the three bare levels,
// for every option of the catalogue (archived and hidden ones included) the lettered
// groups its counts of that year split a level into, and the groups `present` in the
// data; sorted in class-group order.
QList<ClassGroup> inYear(
    const YearService& years, const std::optional<QString>& yearId, const QSet<ClassGroup>& present);

} // namespace OfferedGroups
