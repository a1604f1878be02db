#pragma once
// A parameterised case's name from its description, so that a failure names the case it is about:
// "a value that becomes a comment opening" → AValueThatBecomesACommentOpening. Only ASCII letters and
// digits are kept, as the test framework allows no other.

#include <cctype>
#include <string>
#include <string_view>

namespace tessivar::testing {

inline std::string caseName(std::string_view what) {
    std::string name;
    bool wordStart = true;
    for (const char c : what) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80 && std::isalnum(b)) {
            name += wordStart ? static_cast<char>(std::toupper(b)) : c;
            wordStart = false;
        } else {
            wordStart = true;
        }
    }
    return name;
}

}  // namespace tessivar::testing
