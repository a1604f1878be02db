// What a plan reports: the entries before and after a transfer matched by key, and the entries read
// out of the plan's document.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pools/pool_view.h"
#include "transfer/plan_compare.h"
#include "xml/xml_escape.h"

namespace tessivar {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Stored texts may spell one value two ways ("&#38;" and "&amp;"), so unequal ones are compared unescaped.
bool sameEntry(const Document& doc, NodeId a, NodeId b) {
    if (a == b) {
        return true;
    }
    if (doc.attributeCount(a) != doc.attributeCount(b)) {
        return false;
    }
    for (std::size_t k = 0; k < doc.attributeCount(a); ++k) {
        if (doc.attributeName(a, k) != doc.attributeName(b, k)) {
            return false;
        }
        const std::string_view x = doc.attributeValue(a, k);
        const std::string_view y = doc.attributeValue(b, k);
        if (x != y && unescapeText(x) != unescapeText(y)) {
            return false;
        }
    }
    return true;
}

// The entries before, chained by key in their order: the k-th entry of a key after takes the k-th of
// that key before. Open addressing, so that a large pool costs two arrays rather than a node per key.
class KeyChains {
public:
    explicit KeyChains(std::vector<KeyView> keys)
        : keys_(std::move(keys)), head_(keys_.size(), kNone), nextSame_(keys_.size(), kNone) {
        std::size_t room = 16;
        while (room < 2 * keys_.size()) {
            room <<= 1;
        }
        slots_.assign(room, 0);
        mask_ = room - 1;
        for (std::size_t k = keys_.size(); k-- > 0;) {
            std::uint32_t& slot = slots_[find(keys_[k])];
            if (slot == 0) {
                slot = static_cast<std::uint32_t>(k + 1);
                head_[k] = k;
            } else {
                nextSame_[k] = head_[slot - 1];
                head_[slot - 1] = k;
            }
        }
    }

    // The first entry before of this key not yet taken, or kNone.
    std::size_t take(const KeyView& key) {
        const std::uint32_t slot = slots_[find(key)];
        if (slot == 0) {
            return kNone;
        }
        const std::size_t k = head_[slot - 1];
        if (k != kNone) {
            head_[slot - 1] = nextSame_[k];
        }
        return k;
    }

private:
    // The slot of the key's chain, or the empty slot where it would go.
    [[nodiscard]] std::size_t find(const KeyView& key) const {
        std::size_t i = KeyHash{}(key)&mask_;
        while (slots_[i] != 0 && keys_[slots_[i] - 1] != key) {
            i = (i + 1) & mask_;
        }
        return i;
    }

    std::vector<KeyView> keys_;
    std::vector<std::size_t> head_;      // by the chain's entry in slots_: its first entry not yet taken
    std::vector<std::size_t> nextSame_;  // the next entry before of the same key
    std::vector<std::uint32_t> slots_;   // 1 + the chain's entry, 0 for an empty slot
    std::size_t mask_ = 0;
};

}  // namespace

namespace detail {

void comparePlanEntries(const PoolFormatFacts& facts, const std::vector<NodeId>& before,
                        const std::vector<NodeId>& after, TransferPlan& plan) {
    const Document& doc = plan.document.document();
    plan.before = before.size();
    plan.after = after.size();
    plan.added.clear();
    plan.removed.clear();
    plan.changed.clear();
    plan.pool.clear();
    plan.poolChanges.clear();
    plan.removedAt.clear();
    KeyReader keyOf(doc, facts);  // the keys before stay in the table while those after are looked up
    std::vector<KeyView> keys;
    keys.reserve(before.size());
    for (NodeId e : before) {
        keys.push_back(keyOf(e));
    }
    KeyChains chains(std::move(keys));
    plan.pool.reserve(after.size());
    plan.poolChanges.reserve(after.size());
    std::vector<std::size_t> metAt(before.size(), kNone);  // where in the pool after each one is
    for (std::size_t i = 0; i < after.size(); ++i) {
        const std::size_t k = chains.take(keyOf(after[i]));
        EntryChange change = EntryChange::Added;
        if (k != kNone) {
            metAt[k] = i;
            change = sameEntry(doc, before[k], after[i]) ? EntryChange::Kept : EntryChange::Changed;
        }
        if (change == EntryChange::Added) {
            plan.added.push_back({after[i]});
        } else if (change == EntryChange::Changed) {
            plan.changed.push_back({after[i]});
        }
        plan.pool.push_back({after[i]});
        plan.poolChanges.push_back(change);
    }
    std::size_t at = 0;
    for (std::size_t k = 0; k < before.size(); ++k) {
        if (metAt[k] != kNone) {
            at = metAt[k] + 1;
            continue;
        }
        plan.removed.push_back({before[k]});
        plan.removedAt.push_back(at);
    }
}

}  // namespace detail

EntryRecord TransferPlan::record(PlanEntry entry) const {
    const Document& doc = document.document();
    EntryRecord record;
    record.reserve(doc.attributeCount(entry.node));
    for (std::size_t k = 0; k < doc.attributeCount(entry.node); ++k) {
        record.push_back(
            {std::string(doc.attributeName(entry.node, k)), unescapeText(doc.attributeValue(entry.node, k))});
    }
    return record;
}

std::vector<EntryRecord> TransferPlan::records(const std::vector<PlanEntry>& entries) const {
    std::vector<EntryRecord> out;
    out.reserve(entries.size());
    for (PlanEntry entry : entries) {
        out.push_back(record(entry));
    }
    return out;
}

std::string TransferPlan::value(PlanEntry entry, std::string_view name) const {
    const Document& doc = document.document();
    const std::ptrdiff_t i = name.empty() ? -1 : doc.findAttribute(entry.node, name);
    return i < 0 ? std::string() : unescapeText(doc.attributeValue(entry.node, static_cast<std::size_t>(i)));
}

EntryKey TransferPlan::key(PoolFormat format, PlanEntry entry) const {
    const PoolFormatFacts* facts = poolFormatFacts(format);
    if (facts == nullptr) {
        return {};
    }
    return {value(entry, facts->key1), value(entry, facts->key2)};
}

// The records are put into a document of their own, as the pool's entries would stand in a file.
void comparePoolEntries(PoolFormat format, const std::vector<EntryRecord>& before,
                        const std::vector<EntryRecord>& after, TransferPlan& plan) {
    const PoolFormatFacts* facts = poolFormatFacts(format);
    if (facts == nullptr || !plan.document.load(XmlBytes("<pools><before/><after/></pools>"))) {
        return;
    }
    Document& doc = plan.document.document();
    auto entriesOf = [&](const std::vector<EntryRecord>& records, NodeId pool) {
        std::vector<NodeId> entries;
        for (const EntryRecord& record : records) {
            const NodeId e = doc.appendChild(pool, kStockEntryName, {}, false);
            for (const EntryAttribute& attribute : record) {
                doc.addAttribute(e, attribute.name, attribute.value, TextForm::Plain);
            }
            entries.push_back(e);
        }
        return entries;
    };
    const NodeId root = doc.root();
    const std::vector<NodeId> was = entriesOf(before, doc.firstChild(root));
    const std::vector<NodeId> is = entriesOf(after, doc.nextSibling(doc.firstChild(root)));
    detail::comparePlanEntries(*facts, was, is, plan);
}

}  // namespace tessivar
