/*
 * Limits a wanted list width to what its container and bounds allow.
 */
#include "views/lists/ListDetailWidth.h"

#include <algorithm>

namespace ListDetailWidth {

double upper(double total, const Bounds& bounds)
{
    // With the default bounds, 600 gives 359, 400 gives 260 and 1000 gives 640.
    return std::min(std::max(total - bounds.minDetail - 1, bounds.minList), bounds.maxList);
}

double shown(double base, double total, const Bounds& bounds)
{
    return std::min(upper(total, bounds), std::max(base, bounds.minList));
}

} // namespace ListDetailWidth
