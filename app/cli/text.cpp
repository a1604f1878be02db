/*
 * Makes text fit to print by walking it one UTF-8 character at a time, with utf8CharLength
 * deciding how far each step goes. validUtf8 only replaces malformed bytes and lets control
 * characters through. listField and shownText also spell controls out, sharing one loop that
 * differs only in whether a backslash is doubled.
 */
#include "app/cli/text.h"

#include <cstddef>

#include "platform/text.h"

namespace tessivar::cli {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The byte must arrive unsigned because its two halves index kHex: 0x1B gives \x1B, while a
// negative value would index outside the table.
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
        const std::size_t n = utf8CharLength(text, i);
        // A malformed byte is replaced alone and the scan resumes at the next one, so 0xFF
        // followed by a gives U+FFFD and then a.
        if (n == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (n == 1) {
            if (c == '\t') {
                out += "\\t";
            } else if (c == '\n') {
                out += "\\n";
            } else if (c == '\r') {
                out += "\\r";
            } else if (c < 0x20 || c == 0x7F) {
                appendHex(out, c);
            } else if (c == '\\' && backslash) {
                // Doubling keeps a literal backslash followed by t distinct from an escaped tab.
                out += "\\\\";
            } else {
                out += text[i];
            }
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
        const std::size_t n = utf8CharLength(text, i);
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

}  // namespace tessivar::cli
