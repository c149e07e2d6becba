#pragma once

#include "services/join/JoinService.h"

namespace JoinService {

// The summary of a work already computed for `plan`.
JoinSummary summaryOf(const Work& work, const JoinPlan& plan, Database& db, const JoinSnapshot& snapshot);

} // namespace JoinService
