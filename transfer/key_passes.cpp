#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "transfer/key_view.h"
#include "transfer/transfer.h"

namespace tessivar {
namespace {

using detail::KeyHash;
using detail::KeyView;

void runPending(const PendingEvents& pendingEvents, std::size_t step, std::size_t steps) {
    if (pendingEvents) {
        pendingEvents(step, steps);
    }
}

// The keys of a pool's children as views into its document.
class PoolKeys {
public:
    PoolKeys(const XmlTree& tree, std::string_view poolPath, const PoolFormatFacts* facts)
        : doc_(tree.document()), pool_(facts != nullptr ? tree.find(poolPath) : kNoNode) {
        if (pool_ == kNoNode) {
            return;
        }
        values_.emplace(doc_, *facts);
        keys_.reserve(doc_.childCount(pool_));
        for (NodeId e = doc_.firstChild(pool_); e != kNoNode; e = doc_.nextSibling(e)) {
            keys_.push_back((*values_)(e));
        }
    }

    [[nodiscard]] bool found() const { return pool_ != kNoNode; }
    [[nodiscard]] std::size_t size() const { return keys_.size(); }
    [[nodiscard]] const KeyView& operator[](std::size_t p) const { return keys_[p]; }
    [[nodiscard]] bool firstIsHeader() const {
        return doc_.childCount(pool_) == 0 || doc_.name(doc_.firstChild(pool_)) != kStockEntryName;
    }

private:
    const Document& doc_;
    NodeId pool_;
    std::optional<detail::KeyValues> values_;  // holds the unescaped keys
    std::vector<KeyView> keys_;
};

// A set of a pool's keys by position, with open addressing: a slot holds the key's position and 32
// bits of its hash, so that a probe reads the key itself only when those bits agree. Nothing is copied
// out of the pool, and a pass over a large pool touches one array of slots. Positions past the pool's
// children stand for the empty key.
class KeySet {
public:
    KeySet(const PoolKeys& keys, std::size_t n) : keys_(keys) {
        std::size_t room = 16;
        while (room < 2 * n) {
            room <<= 1;
        }
        slots_.assign(room, Slot{});
        mask_ = room - 1;
    }

    // False when an equal key is in already.
    bool insert(std::size_t p) {
        const KeyView& key = at(p);
        const std::size_t h = KeyHash{}(key);
        const auto tag = static_cast<std::uint32_t>(static_cast<std::uint64_t>(h) >> 32);
        std::size_t i = h & mask_;
        for (; slots_[i].position != 0; i = (i + 1) & mask_) {
            if (slots_[i].tag == tag && at(slots_[i].position - 1) == key) {
                return false;
            }
        }
        slots_[i] = {tag, static_cast<std::uint32_t>(p + 1)};
        return true;
    }

    [[nodiscard]] bool contains(const KeyView& key) const {
        const std::size_t h = KeyHash{}(key);
        const auto tag = static_cast<std::uint32_t>(static_cast<std::uint64_t>(h) >> 32);
        for (std::size_t i = h & mask_; slots_[i].position != 0; i = (i + 1) & mask_) {
            if (slots_[i].tag == tag && at(slots_[i].position - 1) == key) {
                return true;
            }
        }
        return false;
    }

private:
    struct Slot {
        std::uint32_t tag = 0;
        std::uint32_t position = 0;  // 1 + the key's position, 0 for an empty slot
    };
    [[nodiscard]] const KeyView& at(std::size_t p) const {
        static const KeyView empty;
        return p < keys_.size() ? keys_[p] : empty;
    }

    const PoolKeys& keys_;
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
};

// Turns the marks of the first n keys into removal flags for the pool's actual children: keys past the
// last child stand for entries that do not exist, so there is nothing to remove for them.
bool removeFlagged(XmlTree& tree, std::string_view poolPath, const std::vector<std::uint8_t>& removeKey) {
    const NodeId pool = tree.find(poolPath);
    if (pool == kNoNode) {
        return false;
    }
    std::vector<std::uint8_t> flags(tree.document().childCount(pool), 0);
    bool any = false;
    for (std::size_t p = 0; p < flags.size() && p < removeKey.size(); ++p) {
        flags[p] = removeKey[p];
        any = any || removeKey[p] != 0;
    }
    return !any || tree.document().removeChildren(pool, flags);
}

}  // namespace

std::vector<StockKey> readPoolKeys(const XmlTree& tree, std::string_view poolPath, int n, PoolFormat format,
                                   const PendingEvents& pendingEvents) {
    std::vector<StockKey> keys(n > 0 ? static_cast<std::size_t>(n) : 0);
    const PoolKeys pool(tree, poolPath, poolFormatFacts(format));
    for (std::size_t p = 0; p < keys.size(); ++p) {
        if (p < pool.size()) {
            keys[p].key1 = pool[p].first;
            keys[p].key2 = pool[p].second;
        }
        runPending(pendingEvents, p + 1, keys.size());
    }
    return keys;
}

// The key list of a pass is n long, whatever the pool holds now; positions past its children have
// the empty key, as a missing entry reads.
void dedupeAppended(XmlTree& target, std::string_view poolPath, PoolFormat format, int n,
                    const PendingEvents& pendingEvents) {
    if (n < 2) {
        return;
    }
    const auto count = static_cast<std::size_t>(n);
    const PoolKeys keys(target, poolPath, poolFormatFacts(format));
    const PendingEvents reading = pendingEvents.stage(0.0, 0.5);
    const PendingEvents comparing = pendingEvents.stage(0.5, 1.0);
    for (std::size_t p = 0; p < count; ++p) {
        runPending(reading, p + 1, count);
    }
    // Walking from the end, an entry is condemned exactly when an equal key stands behind it.
    KeySet later(keys, count);
    std::vector<std::uint8_t> condemned(count, 0);
    for (std::size_t p = count; p-- > 0;) {
        if (!later.insert(p)) {
            condemned[p] = 1;
        }
        runPending(comparing, count - p, count);
    }
    removeFlagged(target, poolPath, condemned);
}

void intersectWithSource(XmlTree& target, const XmlTree& source, std::string_view targetPoolPath,
                         std::string_view sourcePoolPath, PoolFormat format, int targetCount, int sourceCount,
                         const PendingEvents& pendingEvents) {
    if (targetCount < 1 || sourceCount < 1) {
        return;
    }
    const PoolFormatFacts* facts = poolFormatFacts(format);
    const auto tcount = static_cast<std::size_t>(targetCount);
    const auto scount = static_cast<std::size_t>(sourceCount);
    const PendingEvents readingTarget = pendingEvents.stage(0.0, 0.3);
    const PendingEvents readingSource = pendingEvents.stage(0.3, 0.6);
    const PendingEvents comparing = pendingEvents.stage(0.6, 1.0);
    const PoolKeys tkeys(target, targetPoolPath, facts);
    for (std::size_t p = 0; p < tcount; ++p) {
        runPending(readingTarget, p + 1, tcount);
    }
    const PoolKeys skeys(source, sourcePoolPath, facts);
    for (std::size_t p = 0; p < scount; ++p) {
        runPending(readingSource, p + 1, scount);
    }
    const bool tdx = facts != nullptr && facts->hasHeaderChild;

    std::size_t firstSourceKey = 0;
    if (tdx && (!skeys.found() || skeys.firstIsHeader())) {
        firstSourceKey = 1;
    }
    KeySet inSource(skeys, scount);
    for (std::size_t j = firstSourceKey; j < scount; ++j) {
        inSource.insert(j);
    }

    std::vector<std::uint8_t> kept(tcount, 0);
    for (std::size_t i = 0; i < tcount; ++i) {
        if (inSource.contains(i < tkeys.size() ? tkeys[i] : KeyView{})) {
            kept[i] = 1;
        }
        runPending(comparing, i + 1, tcount);
    }
    if (tdx && (!tkeys.found() || tkeys.firstIsHeader())) {
        kept[0] = 1;
    }
    std::vector<std::uint8_t> dropped(tcount, 0);
    for (std::size_t i = 0; i < tcount; ++i) {
        dropped[i] = kept[i] == 0 ? 1 : 0;
    }
    removeFlagged(target, targetPoolPath, dropped);
}

bool clearTargetPool(PoolFormat format, XmlTree& target, std::string_view poolPath) {
    const NodeId pool = target.find(poolPath);
    if (pool == kNoNode) {
        return false;
    }
    Document& doc = target.document();
    const PoolFormatFacts* facts = poolFormatFacts(format);
    if (facts == nullptr || doc.childCount(pool) == 0) {
        return true;
    }
    std::vector<std::uint8_t> flags(doc.childCount(pool), 1);
    if (facts->hasHeaderChild && doc.name(doc.firstChild(pool)) != kStockEntryName) {
        flags[0] = 0;
    }
    return doc.removeChildren(pool, flags);
}

}  // namespace tessivar
