#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/transfer.h"
#include "transfer/transfer_plan.h"

namespace tessivar {

std::vector<std::string> fieldList(PoolFormat format) {
    std::vector<std::string> fields;
    const PoolFormatFacts* facts = poolFormatFacts(format);
    if (facts == nullptr) {
        return fields;
    }
    fields.assign(facts->fields.begin(), facts->fields.end());
    return fields;
}

// One routine serves the pool's transfer, a list's import and the dry run of either.
TransferResult transferPool(PoolFormat format, const PoolRow& targetRow, const PoolRow& sourceRow, MergeMode mode,
                            const PendingEvents& pendingEvents) {
    return transferFrom(format, targetRow, TransferSource::pool(sourceRow), mode, pendingEvents);
}

}  // namespace tessivar
