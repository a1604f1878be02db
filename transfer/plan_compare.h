#pragma once
// The comparison behind a transfer's plan, shared by the plan and by comparePoolEntries.

#include <vector>

#include "pools/pool_format.h"
#include "transfer/transfer_plan.h"

namespace tessivar::detail {

// Matches the pool's entries before and after, both elements of plan.document, and fills plan's
// numbers, arrays and places (result untouched).
void comparePlanEntries(const PoolFormatFacts& facts, const std::vector<NodeId>& before,
                        const std::vector<NodeId>& after, TransferPlan& plan);

}  // namespace tessivar::detail
