#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "transfer/transfer.h"

namespace tessivar {
namespace {

// The keys as values, never as attribute positions: the key attributes stand anywhere in an entry.
std::string attributeText(const XmlElement& element, std::string_view name) {
    if (name.empty())
        return {};
    for (const XmlAttribute& attribute : element.attributes) {
        if (attribute.name == name)
            return unescapeText(attribute.value);
    }
    return {};
}

using KeyView = std::pair<std::string_view, std::string_view>;

struct KeyHash {
    std::size_t operator()(const KeyView& key) const noexcept {
        const std::size_t h1 = std::hash<std::string_view>{}(key.first);
        const std::size_t h2 = std::hash<std::string_view>{}(key.second);
        return h1 ^ (h2 + 0x9e3779b97f4a7c15ULL + (h1 << 6) + (h1 >> 2));
    }
};

using KeySet = std::unordered_set<KeyView, KeyHash>;

KeyView view(const StockKey& key) {
    return {key.key1, key.key2};
}

void runPending(const PendingEvents& pendingEvents) {
    if (pendingEvents)
        pendingEvents();
}

bool firstChildIsHeader(const XmlElement& pool) {
    return pool.children.empty() || pool.children.front().name != kStockEntryName;
}

// Turns the marks of the first n keys into removal flags for the pool's actual children: keys past the
// last child stand for entries that do not exist, so there is nothing to remove for them.
bool removeFlagged(XmlTree& tree, std::string_view poolPath, const std::vector<std::uint8_t>& removeKey) {
    const XmlElement* pool = tree.find(poolPath);
    if (pool == nullptr)
        return false;
    std::vector<std::uint8_t> flags(pool->children.size(), 0);
    bool any = false;
    for (std::size_t p = 0; p < flags.size() && p < removeKey.size(); ++p) {
        flags[p] = removeKey[p];
        any = any || removeKey[p] != 0;
    }
    return !any || tree.removeChildren(poolPath, flags);
}

}  // namespace

std::vector<StockKey> readPoolKeys(const XmlTree& tree, std::string_view poolPath, int n, PoolFormat format,
                                   const PendingEvents& pendingEvents) {
    std::vector<StockKey> keys(n > 0 ? static_cast<std::size_t>(n) : 0);
    const PoolFormatFacts* facts = poolFormatFacts(format);
    const XmlElement* pool = facts != nullptr ? tree.find(poolPath) : nullptr;
    for (std::size_t p = 0; p < keys.size(); ++p) {
        if (pool != nullptr && p < pool->children.size()) {
            const XmlElement& entry = pool->children[p];
            keys[p].key1 = attributeText(entry, facts->key1);
            keys[p].key2 = attributeText(entry, facts->key2);
        }
        runPending(pendingEvents);
    }
    return keys;
}

void dedupeAppended(XmlTree& target, std::string_view poolPath, PoolFormat format, int n,
                    const PendingEvents& pendingEvents) {
    if (n < 2)
        return;
    std::vector<StockKey> keys = readPoolKeys(target, poolPath, n, format, pendingEvents);
    // Walking from the end, an entry is condemned exactly when an equal key stands behind it.
    KeySet later;
    later.reserve(keys.size());
    std::vector<std::uint8_t> condemned(keys.size(), 0);
    for (std::size_t p = keys.size(); p-- > 0;) {
        if (!later.insert(view(keys[p])).second) {
            keys[p].mark = 1;
            condemned[p] = 1;
        }
        runPending(pendingEvents);
    }
    removeFlagged(target, poolPath, condemned);
}

void intersectWithSource(XmlTree& target, const XmlTree& source, std::string_view targetPoolPath,
                         std::string_view sourcePoolPath, PoolFormat format, int targetCount, int sourceCount,
                         const PendingEvents& pendingEvents) {
    if (targetCount < 1 || sourceCount < 1)
        return;
    std::vector<StockKey> tkeys = readPoolKeys(target, targetPoolPath, targetCount, format, pendingEvents);
    std::vector<StockKey> skeys = readPoolKeys(source, sourcePoolPath, sourceCount, format, pendingEvents);
    const PoolFormatFacts* facts = poolFormatFacts(format);
    const bool tdx = facts != nullptr && facts->hasHeaderChild;

    std::size_t firstSourceKey = 0;
    if (tdx) {
        const XmlElement* pool = source.find(sourcePoolPath);
        if (pool == nullptr || firstChildIsHeader(*pool))
            firstSourceKey = 1;
    }
    KeySet inSource;
    inSource.reserve(skeys.size());
    for (std::size_t j = firstSourceKey; j < skeys.size(); ++j)
        inSource.insert(view(skeys[j]));

    for (StockKey& key : tkeys) {
        if (inSource.count(view(key)) != 0)
            key.mark = 1;
        runPending(pendingEvents);
    }
    if (tdx) {
        const XmlElement* pool = target.find(targetPoolPath);
        if (pool == nullptr || firstChildIsHeader(*pool))
            tkeys[0].mark = 1;
    }
    std::vector<std::uint8_t> dropped(tkeys.size(), 0);
    for (std::size_t i = 0; i < tkeys.size(); ++i)
        dropped[i] = tkeys[i].mark == 0 ? 1 : 0;
    removeFlagged(target, targetPoolPath, dropped);
}

bool clearTargetPool(PoolFormat format, XmlTree& target, std::string_view poolPath) {
    const XmlElement* pool = target.find(poolPath);
    if (pool == nullptr)
        return false;
    const PoolFormatFacts* facts = poolFormatFacts(format);
    if (facts == nullptr || pool->children.empty())
        return true;
    std::vector<std::uint8_t> flags(pool->children.size(), 1);
    if (facts->hasHeaderChild && firstChildIsHeader(*pool))
        flags[0] = 0;
    return target.removeChildren(poolPath, flags);
}

}  // namespace tessivar
