#include "app/cli/text.h"

#include <cstddef>

namespace tessivar::cli {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool inRange(unsigned char c, unsigned char low, unsigned char high) {
    return c >= low && c <= high;
}

// Bytes of the GB18030 character that starts at i, or 0 when no well-formed one starts there. The
// structure is decided here rather than by the converter, so both platforms resynchronise alike
// (the Windows fallback code page 936 would, for one, take a lone 0x80 for the euro sign).
std::size_t unitLength(std::string_view s, std::size_t i) {
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char lead = at(i);
    if (lead < 0x80)
        return 1;
    if (!inRange(lead, 0x81, 0xFE) || i + 1 >= s.size())
        return 0;
    unsigned char second = at(i + 1);
    if (inRange(second, 0x40, 0x7E) || inRange(second, 0x80, 0xFE))
        return 2;
    if (inRange(second, 0x30, 0x39) && i + 3 < s.size() && inRange(at(i + 2), 0x81, 0xFE) &&
        inRange(at(i + 3), 0x30, 0x39))
        return 4;
    return 0;
}

}  // namespace

std::string fileTextToUtf8(std::string_view bytes) {
    bool wellFormed = true;
    for (std::size_t i = 0; i < bytes.size() && wellFormed;) {
        std::size_t n = unitLength(bytes, i);
        wellFormed = n != 0;
        i += n;
    }
    std::string utf8;
    if (wellFormed && decodeFileText(bytes, utf8))
        return utf8;

    // Piecewise, so one bad character costs only itself.
    std::string result;
    std::string piece;
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t n = unitLength(bytes, i);
        if (n == 0) {
            result += kReplacement;
            ++i;
            continue;
        }
        if (decodeFileText(bytes.substr(i, n), piece))
            result += piece;
        else
            result += kReplacement;
        i += n;
    }
    return result;
}

}  // namespace tessivar::cli
