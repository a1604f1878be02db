/*
 * Reads one journal line as a single JSON value by recursive descent, straight from the text and
 * without going back. parseJson makes a reader for the one call; document asks parse for the
 * value, and parse calls itself through sequence for members and items. They share one position in
 * the text, which each step moves past what it took, and the first refusal ends the whole reading.
 * Results are added to the Json handed in, so it must be fresh, and after a false result it may be
 * half filled.
 */
#include "platform/history_json.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace tessivar::detail {
namespace {

// Good for one document. The text is only viewed, so it must outlive the reader, and a refused
// step leaves at_ where it stopped, so nothing more can be read after it.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool document(Json& value) {
        if (!parse(value, 0)) {
            return false;
        }
        // Only blanks may follow the value, so two records run together on one line are refused
        // rather than read as the first.
        skipBlanks();
        return at_ == text_.size();
    }

private:
    // The outermost value has depth 0, so values may nest nine deep, 0 to 8. A record needs four:
    // itself, its source, the source's pool and the id in that. The limit also bounds the
    // recursion, so a long run of opening brackets cannot use up the stack.
    static constexpr int kDeepest = 8;

    // A newline is no blank here, so a line must be handed in without it; a carriage return left
    // at its end does no harm.
    void skipBlanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r')) {
            ++at_;
        }
    }

    // Compares the word's own letters only. What follows, as in nullx, is refused by the caller,
    // which looks for a comma, a closing bracket or the end.
    bool literal(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) {
            return false;
        }
        at_ += word.size();
        return true;
    }

    // The length is checked once for all four digits, so the loop needs no check of its own.
    // Either case is taken: 00e9 and 00E9 both give 0xE9.
    bool hex4(unsigned& unit) {
        if (at_ + 4 > text_.size()) {
            return false;
        }
        unit = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text_[at_++];
            unit *= 16;
            if (c >= '0' && c <= '9') {
                unit += static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                unit += static_cast<unsigned>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                unit += static_cast<unsigned>(c - 'A' + 10);
            } else {
                return false;
            }
        }
        return true;
    }

    // string passes in no surrogate and nothing past U+10FFFF, so four bytes are enough and the
    // result is well formed. U+00E9, for example, becomes C3 A9.
    static void putCodePoint(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // Adds the unescaped text to out without clearing it, and ends past the closing quote; a text
    // that ends before that quote is refused.
    bool string(std::string& out) {
        if (at_ >= text_.size() || text_[at_] != '"') {
            return false;
        }
        ++at_;
        while (at_ < text_.size()) {
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c < 0x20) {
                return false;
            }
            if (c != '\\') {
                // Copied a whole character at a time, so that bytes which are no UTF-8 are refused
                // and never reach a record.
                const std::size_t n = c < 0x80 ? 1 : utf8CharLength(text_, at_);
                if (n == 0) {
                    return false;
                }
                out.append(text_, at_, n);
                at_ += n;
                continue;
            }
            if (++at_ >= text_.size()) {
                return false;
            }
            const char e = text_[at_++];
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    out += e;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    unsigned unit = 0;
                    if (!hex4(unit)) {
                        return false;
                    }
                    if (unit >= 0xD800 && unit < 0xDC00 && text_.substr(at_, 2) == "\\u") {
                        at_ += 2;
                        unsigned low = 0;
                        if (!hex4(low) || low < 0xDC00 || low >= 0xE000) {
                            return false;
                        }
                        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    } else if (unit >= 0xD800 && unit < 0xE000) {
                        return false;
                    }
                    putCodePoint(out, unit);
                    break;
                }
                default:
                    return false;
            }
        }
        return false;
    }

    // An object's members or an array's items, from its opening bracket to close and past it: each read
    // by one, commas between them.
    template <class ReadOne>
    bool sequence(char close, ReadOne one) {
        ++at_;
        skipBlanks();
        if (at_ < text_.size() && text_[at_] == close) {
            ++at_;
            return true;
        }
        // A comma must be followed by another element: one refuses a closing bracket, so [1,] does
        // not read.
        for (;;) {
            if (!one()) {
                return false;
            }
            skipBlanks();
            if (at_ >= text_.size()) {
                return false;
            }
            const char next = text_[at_++];
            if (next == close) {
                return true;
            }
            if (next != ',') {
                return false;
            }
        }
    }

    bool parse(Json& value, int depth) {
        if (depth > kDeepest) {
            return false;
        }
        skipBlanks();
        if (at_ >= text_.size()) {
            return false;
        }
        const char c = text_[at_];
        if (c == '{') {
            value.kind = Json::Kind::Object;
            return sequence('}', [&] {
                skipBlanks();
                std::string key;
                if (!string(key)) {
                    return false;
                }
                skipBlanks();
                if (at_ >= text_.size() || text_[at_++] != ':') {
                    return false;
                }
                Json member;
                if (!parse(member, depth + 1)) {
                    return false;
                }
                // Key and value are added together, once both have been read, so keys[k] names
                // items[k]. A key given twice is kept twice, and Json::member finds the first.
                value.keys.push_back(std::move(key));
                value.items.push_back(std::move(member));
                return true;
            });
        }
        if (c == '[') {
            value.kind = Json::Kind::Array;
            return sequence(']', [&] {
                Json item;
                if (!parse(item, depth + 1)) {
                    return false;
                }
                value.items.push_back(std::move(item));
                return true;
            });
        }
        if (c == '"') {
            value.kind = Json::Kind::String;
            return string(value.text);
        }
        if (c == 'n') {
            value.kind = Json::Kind::Null;
            return literal("null");
        }
        if (c == 't' || c == 'f') {
            value.kind = Json::Kind::Bool;
            return literal(c == 't' ? "true" : "false");
        }
        // Whole numbers only: the journal holds no other.
        value.kind = Json::Kind::Number;
        const bool negative = c == '-';
        if (negative) {
            ++at_;
        }
        const std::size_t first = at_;
        unsigned long long magnitude = 0;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
            if (magnitude > (1ULL << 62)) {
                return false;
            }
            magnitude = magnitude * 10 + static_cast<unsigned>(text_[at_++] - '0');
        }
        // No digit: a lone minus, or a character that starts no value at all. A fraction such as
        // 1.5 stops after the 1, and the caller then refuses the point.
        if (at_ == first) {
            return false;
        }
        value.number = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
        return true;
    }

    std::string_view text_;
    // The next byte to read. It never goes past text_.size(), which the substr calls rely on, as
    // they throw beyond it.
    std::size_t at_ = 0;
};

}  // namespace

bool parseJson(std::string_view text, Json& value) {
    return Reader(text).document(value);
}

}  // namespace tessivar::detail
