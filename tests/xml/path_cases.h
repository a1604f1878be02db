#pragma once
// One document and one table of node paths, resolved by the document's lookup and by the tree's
// path-addressed operations alike.

#include <string_view>

namespace tessivar::testing {

// The root a holds b, c and b; c holds d. Every element carries its own id.
inline constexpr std::string_view kDocument =
    "<?xml version=\"1.0\"?>\r\n<!-- not a node -->\r\n"
    "<a id=\"a\">\r\n\t<b id=\"b1\"/>\r\n\t<c id=\"c\">\r\n\t\t<d id=\"d\"/>\r\n\t</c>\r\n\t<b id=\"b2\"/>\r\n</a>";

struct PathCase {
    std::string_view path;
    const char* id;  // nullptr: no element
};

inline constexpr PathCase kPaths[] = {
    {"@1", "a"},
    {"@1/", "a"},
    {"a", "a"},
    {"@1/@1", "b1"},
    {"@1/@1/", "b1"},
    {"@1/b", "b1"},
    {"a/b", "b1"},
    {"@1/@2", "c"},
    {"@1/@2/", "c"},
    {"a/c", "c"},
    {"@1/@3", "b2"},
    {"@1/@2/@1", "d"},
    {"a/c/d", "d"},
    {"@1/c/@1", "d"},
    {"@1/@01", "b1"},
    {"@1/@0003", "b2"},
    {"@1/@4", nullptr},
    {"@2", nullptr},
    {"@01", nullptr},
    {"b", nullptr},
    {"A", nullptr},
    {"a/B", nullptr},
    {"@1/@0", nullptr},
    {"@1/@", nullptr},
    {"@1/@-1", nullptr},
    {"@1/@+1", nullptr},
    {"@1/@ 1", nullptr},
    {"@1/@1x", nullptr},
    {"@1/@99999999999999999999999", nullptr},
    {"@1//@1", nullptr},
    {"@1//", nullptr},
    {"/@1", nullptr},
    {"/", nullptr},
    {"", nullptr},
    {"@1/@2/@1/@1", nullptr},
};

}  // namespace tessivar::testing
