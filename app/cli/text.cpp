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

// Bytes of the UTF-8 character that starts at i, or 0 when none that is well formed starts there
// (overlong forms, surrogates and values past U+10FFFF included).
std::size_t utf8Length(std::string_view s, std::size_t i) {
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = at(i);
    if (lead < 0x80)
        return 1;
    std::size_t n = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (inRange(lead, 0xC2, 0xDF)) {
        n = 2;
    } else if (inRange(lead, 0xE0, 0xEF)) {
        n = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (inRange(lead, 0xF0, 0xF4)) {
        n = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (s.size() - i < n || !inRange(at(i + 1), low, high))
        return 0;
    for (std::size_t k = 2; k < n; ++k) {
        if (!inRange(at(i + k), 0x80, 0xBF))
            return 0;
    }
    return n;
}

void appendHex(std::string& out, unsigned char c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
}

// Shared by listField and shownText: valid UTF-8 with its control characters spelled out.
std::string escaped(std::string_view text, bool backslash) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8Length(text, i);
        if (n == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (n == 1) {
            if (c == '\t')
                out += "\\t";
            else if (c == '\n')
                out += "\\n";
            else if (c == '\r')
                out += "\\r";
            else if (c < 0x20 || c == 0x7F)
                appendHex(out, c);
            else if (c == '\\' && backslash)
                out += "\\\\";
            else
                out += text[i];
        } else if (n == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            appendHex(out, c);  // U+0080 to U+009F: C1 controls, which some terminals obey
            appendHex(out, static_cast<unsigned char>(text[i + 1]));
        } else {
            out.append(text.substr(i, n));
        }
        i += n;
    }
    return out;
}

}  // namespace

std::string validUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8Length(text, i);
        if (n == 0) {
            out += kReplacement;
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string listField(std::string_view utf8) {
    return escaped(utf8, true);
}

std::string shownText(std::string_view text) {
    return escaped(text, false);
}

std::string fileTextToUtf8(std::string_view bytes) {
    // Paths, ids and most names are ASCII, which both encodings spell alike; a converter costs more.
    bool ascii = true;
    for (char c : bytes)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii)
        return std::string(bytes);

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
