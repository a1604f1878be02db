#pragma once
// A stock's two key texts as views, and their hash, for the passes that match entries by key.

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "pools/pool_format.h"
#include "xml/document.h"
#include "xml/xml_escape.h"

namespace tessivar::detail {

using KeyView = std::pair<std::string_view, std::string_view>;

struct KeyHash {
    std::size_t operator()(const KeyView& key) const noexcept {
        const std::size_t h1 = std::hash<std::string_view>{}(key.first);
        const std::size_t h2 = std::hash<std::string_view>{}(key.second);
        return h1 ^ (h2 + 0x9e3779b97f4a7c15ULL + (h1 << 6) + (h1 >> 2));
    }
};

// An entry's key values as views into its document. Keys compare in the caller's form, so only a value
// that holds a reference is unescaped, into a store that keeps its address as long as the reader lives.
class KeyValues {
public:
    KeyValues(const Document& doc, const PoolFormatFacts& facts) : doc_(doc), facts_(facts) {}

    KeyView operator()(NodeId e) { return {value(e, facts_.key1), value(e, facts_.key2)}; }

private:
    std::string_view value(NodeId e, std::string_view name) {
        if (name.empty()) {
            return {};
        }
        const std::ptrdiff_t i = doc_.findAttribute(e, name);
        if (i < 0) {
            return {};
        }
        const std::string_view stored = doc_.attributeValue(e, static_cast<std::size_t>(i));
        // A loop, not find: keys are a few bytes, and a call per key costs more than its bytes.
        bool plain = true;
        for (const char c : stored) {
            plain = plain && c != '&';
        }
        if (plain) {
            return stored;
        }
        return unescaped_.emplace_back(unescapeText(stored));
    }

    const Document& doc_;
    const PoolFormatFacts& facts_;
    std::deque<std::string> unescaped_;
};

}  // namespace tessivar::detail
