#pragma once
// A document nested depth elements deep, for the paths that must not recurse over the depth.

#include <cstddef>
#include <string>

namespace tessivar::testing {

inline std::string nested(std::size_t depth) {
    std::string text;
    text.reserve(depth * 7);
    for (std::size_t i = 0; i < depth; ++i) {
        text += "<a>";
    }
    for (std::size_t i = 0; i < depth; ++i) {
        text += "</a>";
    }
    return text;
}

}  // namespace tessivar::testing
