/*
 * Converts text between UTF-8, GBK and wide strings of UTF-16 units, and tells how long a UTF-8 or
 * GBK character is. Wide strings are converted here; GBK goes through the system's tables, but
 * only for text whose form has been checked first, and pure ASCII skips them. The forms that
 * return bool refuse a text with any fault in it, while those that return the text put a
 * replacement for what does not convert. GbkToUtf8 does the same with a converter and buffers kept
 * between calls.
 */
#include "platform/text.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tessivar {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool inRange(unsigned char c, unsigned char low, unsigned char high) {
    return c >= low && c <= high;
}

unsigned char byteAt(std::string_view text, std::size_t at) {
    return static_cast<unsigned char>(text[at]);
}

bool isAscii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// Does not refuse surrogates: 0xD800 becomes ED A0 80, which is how wideToUtf8 keeps an unpaired
// unit and what surrogateAt reads back.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The value of the n-byte UTF-8 character at text[at], already checked to be well formed.
char32_t utf8Value(std::string_view text, std::size_t at, std::size_t n) {
    // Indexed by the character's length: the mask leaves the lead byte's own bits. E4 BD A0 gives
    // 4, then 0x13D, then 0x4F60.
    static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t c = byteAt(text, at) & kLeadBits[n];
    for (std::size_t k = 1; k < n; ++k) {
        c = (c << 6) | (byteAt(text, at + k) & 0x3F);
    }
    return c;
}

// The surrogate that the three bytes at text[at] spell (ED A0-BF 80-BF), or 0 when they spell none.
char32_t surrogateAt(std::string_view text, std::size_t at) {
    // The first test lets a caller ask past the end, as toWide does with i + 3, and keeps the
    // subtraction from wrapping round.
    if (at > text.size() || text.size() - at < 3 || byteAt(text, at) != 0xED ||
        !inRange(byteAt(text, at + 1), 0xA0, 0xBF) || !inRange(byteAt(text, at + 2), 0x80, 0xBF)) {
        return 0;
    }
    return 0xD000 | ((byteAt(text, at + 1) & 0x3F) << 6) | (byteAt(text, at + 2) & 0x3F);
}

// When strict, gives false at the first byte that fits nothing, wide then holding what came before
// it; otherwise that byte becomes U+FFFD. A lone surrogate spelt in three bytes passes either way,
// so that a name with an unpaired unit survives wideToUtf8 and the way back.
bool toWide(std::string_view utf8, std::wstring& wide, bool strict) {
    wide.clear();
    // Enough for any input: no byte gives more than one unit, and a four-byte character gives two.
    wide.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        if (const std::size_t n = utf8CharLength(utf8, i); n != 0) {
            const char32_t c = utf8Value(utf8, i, n);
            if (c < 0x10000) {
                wide += static_cast<wchar_t>(c);
            } else {
                // Split into a surrogate pair whatever the width of wchar_t; wideToUtf8 joins it
                // again. U+1F600 leaves 0xF600, giving 0xD83D and 0xDE00.
                wide += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
                wide += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
            }
            i += n;
            continue;
        }
        // A pair spelt as two surrogates would give a second spelling of a character that has one.
        const char32_t s = surrogateAt(utf8, i);
        const bool pairSpeltApart = s >= 0xD800 && s < 0xDC00 && surrogateAt(utf8, i + 3) >= 0xDC00;
        if (s != 0 && !pairSpeltApart) {
            wide += static_cast<wchar_t>(s);
            i += 3;
            continue;
        }
        if (strict) {
            return false;
        }
        wide += static_cast<wchar_t>(0xFFFD);
        ++i;
    }
    return true;
}

// Converts the well-formed characters between the bytes that are none, each run as a whole and, when a
// run does not convert, character by character; replace stands for each failing byte or character.
template <class Length, class Convert>
void convertShown(std::string_view text, Length length, Convert convert, std::string_view replace, std::string& out,
                  std::string& piece) {
    out.clear();
    out.reserve(text.size() + text.size() / 2);
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = i;
        while (end < text.size() && length(text, end) != 0) {
            end += length(text, end);
        }
        // One call converts a whole run, which spares a system call per character. Only when the
        // run fails is it gone through again, so that one character without a counterpart does not
        // cost its neighbours.
        if (end > i && convert(text.substr(i, end - i), piece)) {
            out += piece;
        } else {
            for (std::size_t k = i; k < end; k += length(text, k)) {
                out += convert(text.substr(k, length(text, k)), piece) ? std::string_view(piece) : replace;
            }
        }
        // The run stopped at a byte that starts no character. Passing just that byte guarantees
        // progress, and the next run may begin right after it.
        if (end < text.size()) {
            out += replace;
            ++end;
        }
        i = end;
    }
}

template <class Length, class Convert>
std::string convertShown(std::string_view text, Length length, Convert convert, std::string_view replace) {
    std::string out;
    std::string piece;
    convertShown(text, length, convert, replace, out, piece);
    return out;
}

bool wellFormedGbk(std::string_view gbk) {
    for (std::size_t i = 0; i < gbk.size();) {
        const std::size_t n = gbkCharLength(gbk, i);
        if (n == 0) {
            return false;
        }
        i += n;
    }
    return true;
}

// What the system made must read back as the same text: code page 936 spells the euro sign as 0x80,
// which is no character here, and a table may give two characters one spelling.
bool encodeChecked(std::string_view utf8, std::string& gbk) {
    std::string back;
    return detail::systemUtf8ToGbk(utf8, gbk) && wellFormedGbk(gbk) && detail::systemGbkToUtf8(gbk, back) &&
           back == utf8;
}

}  // namespace

// The caller must keep at below text.size(), as the lead byte is read unchecked. Gives 0 for a
// stray, cut-off or malformed character.
std::size_t utf8CharLength(std::string_view text, std::size_t at) {
    const unsigned char lead = byteAt(text, at);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t n = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (inRange(lead, 0xC2, 0xDF)) {
        n = 2;
    } else if (inRange(lead, 0xE0, 0xEF)) {
        // The second byte's range shuts out what the lead alone would allow: after E0 and F0 the
        // overlong spellings, after ED the surrogates, after F4 anything past U+10FFFF.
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
    if (text.size() - at < n || !inRange(byteAt(text, at + 1), low, high)) {
        return 0;
    }
    for (std::size_t k = 2; k < n; ++k) {
        if (!inRange(byteAt(text, at + k), 0x80, 0xBF)) {
            return 0;
        }
    }
    return n;
}

// Like utf8CharLength, needs at below text.size() and gives 0 for no character. A trail byte may
// lie in the ASCII range, 0x5C for instance, so GBK text has to be walked from its start, not
// searched byte by byte.
std::size_t gbkCharLength(std::string_view text, std::size_t at) {
    const unsigned char lead = byteAt(text, at);
    if (lead < 0x80) {
        return 1;
    }
    if (!inRange(lead, 0x81, 0xFE) || at + 1 >= text.size()) {
        return 0;
    }
    const unsigned char trail = byteAt(text, at + 1);
    // 0x7F is no trail byte, hence the two ranges.
    return inRange(trail, 0x40, 0x7E) || inRange(trail, 0x80, 0xFE) ? 2 : 0;
}

bool gbkToUtf8(std::string_view gbk, std::string& utf8) {
    // Paths, ids and most names are ASCII, which both encodings spell alike.
    if (isAscii(gbk)) {
        utf8.assign(gbk);
        return true;
    }
    return wellFormedGbk(gbk) && detail::systemGbkToUtf8(gbk, utf8);
}

std::string gbkToUtf8(std::string_view gbk) {
    if (isAscii(gbk)) {
        return std::string(gbk);
    }
    return convertShown(gbk, gbkCharLength, detail::systemGbkToUtf8, kReplacement);
}

bool GbkToUtf8::convert(std::string_view gbk, std::string& utf8) {
    if (isAscii(gbk)) {
        utf8.assign(gbk);
        return true;
    }
    return wellFormedGbk(gbk) && system_.convert(gbk, utf8);
}

// The view is of gbk itself when that is ASCII, otherwise of out_, which the next such call
// overwrites. Copy it if it must outlast either.
std::string_view GbkToUtf8::shown(std::string_view gbk) {
    if (isAscii(gbk)) {
        return gbk;
    }
    auto system = [this](std::string_view in, std::string& out) { return system_.convert(in, out); };
    convertShown(gbk, gbkCharLength, system, kReplacement, out_, piece_);
    return out_;
}

bool utf8ToGbk(std::string_view utf8, std::string& gbk) {
    if (isAscii(utf8)) {
        gbk.assign(utf8);
        return true;
    }
    // Malformed text is refused before the system sees it. A false from encodeChecked comes later,
    // when gbk may already have been written, so its content counts only after true.
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t n = utf8CharLength(utf8, i);
        if (n == 0) {
            return false;
        }
        i += n;
    }
    return encodeChecked(utf8, gbk);
}

std::string utf8ToGbk(std::string_view utf8) {
    if (isAscii(utf8)) {
        return std::string(utf8);
    }
    // Going through encodeChecked, a character that GBK lacks or that would read back as another
    // one is shown as "?", not as a lookalike.
    return convertShown(utf8, utf8CharLength, encodeChecked, "?");
}

bool utf8ToWide(std::string_view utf8, std::wstring& wide) {
    return toWide(utf8, wide, true);
}

std::wstring utf8ToWide(std::string_view utf8) {
    std::wstring wide;
    toWide(utf8, wide, false);
    return wide;
}

std::string wideToUtf8(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        auto c = static_cast<char32_t>(wide[i]);
        // Only a high unit followed by a low one is joined, and the extra step then passes the low
        // one. Any other surrogate goes out alone in three bytes.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size()) {
            const auto low = static_cast<char32_t>(wide[i + 1]);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        appendUtf8(out, c > 0x10FFFF ? 0xFFFD : c);  // past Unicode only where wchar_t is wider than UTF-16
    }
    return out;
}

}  // namespace tessivar
