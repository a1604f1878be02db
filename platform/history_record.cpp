// The journal's lines: a JSON writer and reader of just what a record holds.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/history_journal.h"
#include "platform/text.h"

namespace tessivar::detail {

namespace {

bool isHex(std::string_view text) {
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

bool parseHex16(std::string_view text, std::uint64_t& value) {
    if (text.size() != 16 || !isHex(text)) {
        return false;
    }
    value = 0;
    for (const char c : text) {
        value = value * 16 + static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    return true;
}

// Texts go out as well-formed UTF-8: a byte that starts no character (a path in another encoding)
// becomes U+FFFD, so that every reader of the journal can read every line.
void putString(std::string& out, std::string_view text) {
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else if (const std::size_t n = utf8CharLength(text, i); n > 0) {
            out.append(text, i, n);
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    out += '"';
}

void putCount(std::string& out, long long count) {
    out += count < 0 ? std::string("null") : std::to_string(count);
}

struct Json {
    enum class Kind { Null, Bool, Number, String, Object, Array } kind = Kind::Null;
    std::string text;
    long long number = 0;
    std::vector<std::string> keys;  // of an object, beside its values in items
    std::vector<Json> items;

    [[nodiscard]] const Json* member(std::string_view name) const {
        for (std::size_t k = 0; k < keys.size() && k < items.size(); ++k) {
            if (keys[k] == name) {
                return &items[k];
            }
        }
        return nullptr;
    }
};

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool document(Json& value) {
        if (!parse(value, 0)) {
            return false;
        }
        skipBlanks();
        return at_ == text_.size();
    }

private:
    static constexpr int kDeepest = 8;

    void skipBlanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r')) {
            ++at_;
        }
    }

    bool literal(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) {
            return false;
        }
        at_ += word.size();
        return true;
    }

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
        if (at_ == first) {
            return false;
        }
        value.number = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
        return true;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

bool takeString(const Json& object, std::string_view key, std::string& into, bool required) {
    const Json* value = object.member(key);
    if (value == nullptr) {
        return !required;
    }
    if (value->kind != Json::Kind::String) {
        return false;
    }
    into = value->text;
    return true;
}

bool takeSize(const Json& object, std::string_view key, std::uint64_t& into) {
    const Json* value = object.member(key);
    if (value == nullptr || value->kind != Json::Kind::Number || value->number < 0) {
        return false;
    }
    into = static_cast<std::uint64_t>(value->number);
    return true;
}

bool takeCount(const Json& object, std::string_view key, long long& into) {
    const Json* value = object.member(key);
    if (value == nullptr || value->kind == Json::Kind::Null) {
        return true;
    }
    if (value->kind != Json::Kind::Number) {
        return false;
    }
    into = value->number;
    return true;
}

bool takePool(const Json* pool, std::string& id, std::string& text) {
    if (pool == nullptr) {
        return true;
    }
    return pool->kind == Json::Kind::Object && takeString(*pool, "id", id, false) &&
           takeString(*pool, "text", text, false);
}

bool takeList(const Json& object, std::string_view key, std::vector<std::string>& into) {
    const Json* value = object.member(key);
    if (value == nullptr) {
        return true;
    }
    if (value->kind != Json::Kind::Array) {
        return false;
    }
    for (const Json& item : value->items) {
        if (item.kind != Json::Kind::String) {
            return false;
        }
        into.push_back(item.text);
    }
    return true;
}

}  // namespace

bool isVersionName(std::string_view name) {
    return name.size() == kVersionNameLength && isHex(name);
}

std::string hex16(std::uint64_t value) {
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(value));
    return buffer;
}

std::string recordLine(const ChangeRecord& r) {
    std::string out = "{\"time\":";
    putString(out, r.time);
    out += ",\"file\":";
    putString(out, r.file);
    out += ",\"action\":";
    putString(out, r.action);
    out += ",\"mode\":";
    putString(out, r.mode);
    out += ",\"pool\":{\"id\":";
    putString(out, r.poolId);
    out += ",\"text\":";
    putString(out, r.poolText);
    out += "},\"source\":{\"file\":";
    putString(out, r.sourceFile);
    out += ",\"pool\":{\"id\":";
    putString(out, r.sourcePoolId);
    out += ",\"text\":";
    putString(out, r.sourcePoolText);
    out += "}},\"before\":";
    putCount(out, r.before);
    out += ",\"after\":";
    putCount(out, r.after);
    out += ",\"size\":" + std::to_string(r.sizeBefore);
    out += ",\"versionName\":";
    putString(out, r.versionName);
    out += ",\"sizeBefore\":" + std::to_string(r.sizeBefore);
    out += ",\"hashBefore\":\"" + hex16(r.hashBefore) + "\"";
    out += ",\"sizeAfter\":" + std::to_string(r.sizeAfter);
    out += ",\"hashAfter\":\"" + hex16(r.hashAfter) + "\"";
    const std::size_t also = std::min(r.alsoFiles.size(), r.alsoVersions.size());
    if (also > 0) {
        for (const char* key : {"alsoFiles", "alsoVersions"}) {
            const auto& list = key[4] == 'F' ? r.alsoFiles : r.alsoVersions;
            out += ",\"";
            out += key;
            out += "\":[";
            for (std::size_t k = 0; k < also; ++k) {
                if (k > 0) {
                    out += ',';
                }
                putString(out, list[k]);
            }
            out += ']';
        }
    }
    out += "}\n";
    return out;
}

// One line as a record of ours; false for anything else, however well-formed.
bool parseRecord(std::string_view line, ChangeRecord& r) {
    Json object;
    if (!Reader(line).document(object) || object.kind != Json::Kind::Object) {
        return false;
    }
    std::string hashBefore;
    std::string hashAfter;
    if (!takeString(object, "time", r.time, true) || !takeString(object, "file", r.file, true) ||
        !takeString(object, "action", r.action, true) || !takeString(object, "mode", r.mode, false) ||
        !takeString(object, "versionName", r.versionName, true) || !takeSize(object, "sizeBefore", r.sizeBefore) ||
        !takeSize(object, "sizeAfter", r.sizeAfter) || !takeString(object, "hashBefore", hashBefore, true) ||
        !takeString(object, "hashAfter", hashAfter, true) || !parseHex16(hashBefore, r.hashBefore) ||
        !parseHex16(hashAfter, r.hashAfter) || !takeCount(object, "before", r.before) ||
        !takeCount(object, "after", r.after) || !takePool(object.member("pool"), r.poolId, r.poolText) ||
        !takeList(object, "alsoFiles", r.alsoFiles) || !takeList(object, "alsoVersions", r.alsoVersions)) {
        return false;
    }
    if (const Json* source = object.member("source")) {
        if (source->kind != Json::Kind::Object || !takeString(*source, "file", r.sourceFile, false) ||
            !takePool(source->member("pool"), r.sourcePoolId, r.sourcePoolText)) {
            return false;
        }
    }
    // A name with a separator or of another form would lead out of the folder.
    const auto fair = [](const std::string& name) { return name.empty() || isVersionName(name); };
    if (r.file.empty() || r.file.find_first_of(kSeparators) != std::string::npos || !fair(r.versionName)) {
        return false;
    }
    for (const std::string& name : r.alsoVersions) {
        if (!fair(name)) {
            return false;
        }
    }
    return true;
}

}  // namespace tessivar::detail
