#pragma once
// A stock's two key texts as views, and their hash, for the passes that match entries by key.

#include <cstddef>
#include <functional>
#include <string_view>
#include <utility>

namespace tessivar::detail {

using KeyView = std::pair<std::string_view, std::string_view>;

struct KeyHash {
    std::size_t operator()(const KeyView& key) const noexcept {
        const std::size_t h1 = std::hash<std::string_view>{}(key.first);
        const std::size_t h2 = std::hash<std::string_view>{}(key.second);
        return h1 ^ (h2 + 0x9e3779b97f4a7c15ULL + (h1 << 6) + (h1 >> 2));
    }
};

}  // namespace tessivar::detail
