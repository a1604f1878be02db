#pragma once
// Which entries a transfer keeps and which it brings, decided in one pass over both pools before
// anything is copied: 覆盖 keeps the target's header child and brings every source entry; 追加 keeps,
// of the target's children and the source's entries in that order, the last of each key (so a header
// child goes when a later entry has its two texts); 交集 keeps the header child and the target's
// entries whose key the source holds. The source's header child is never brought, and a missing key
// attribute reads as the empty text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pools/pool_view.h"
#include "transfer/transfer.h"
#include "xml/document_graft.h"

namespace tessivar {

struct MergeDecision {
    // One flag per child of the target pool, its header child included: non-zero for one that goes.
    std::vector<std::uint8_t> dropped;
    bool dropsAny = false;
    // Entries of the source pool brought in after the kept children, in their order.
    std::vector<NodeId> brought;
};

MergeDecision decideMerge(MergeMode mode, const PoolView& target, const PoolView& source,
                          const PendingEvents& pendingEvents = {});

// The stock entries the pool holds once the decision is applied (its header child, as it then
// stands, left out), without applying it.
std::size_t countAfter(const PoolView& target, const MergeDecision& decision);

// The brought entries as grafts onto the target pool: each carries the format's fields that the
// entry has, with their stored values. False, grafts unusable, where a copy would spell a value
// otherwise than it is stored (a value with a byte that escaping changes), or where a field stands too
// late among an entry's attributes to be picked.
struct BroughtGrafts {
    std::vector<Grafts::Pick> picks;
    Grafts grafts;
};
bool graftsOf(const PoolView& target, const PoolView& source, const MergeDecision& decision, BroughtGrafts& out);

// The decision applied to the target's document in two steps: the dropped children go (false when
// the flags no longer fit the pool), then copies of the brought entries are appended. The target
// view's entries are stale after either.
bool dropDecided(Document& target, NodeId pool, const MergeDecision& decision);
void copyBrought(Document& target, NodeId pool, const PoolView& source, const MergeDecision& decision);
// Both steps.
void applyMerge(Document& target, NodeId pool, const PoolView& source, const MergeDecision& decision);

}  // namespace tessivar
