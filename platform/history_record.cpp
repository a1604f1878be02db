// The journal's lines: a JSON writer and reader of just what a record holds.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/history_journal.h"
#include "platform/history_json.h"
#include "platform/text.h"

namespace tessivar::detail {

namespace {

// True for an empty text, so both callers check the length as well. Upper-case digits are refused,
// since hex16 writes lower case only.
bool isHex(std::string_view text) {
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// Sixteen digits fill the 64 bits exactly, so the sum cannot overflow. As isHex has passed, a
// character above '9' can only be a to f: "000000000000001f" gives 1 * 16 + 15 = 31.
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
            // Only the one byte is given up, so a good character right after it is still kept
            // whole.
            ++i;
        }
    }
    out += '"';
}

// A negative count stands for none and goes out as null, which takeCount reads by leaving the
// field as it was.
void putCount(std::string& out, long long count) {
    out += count < 0 ? std::string("null") : std::to_string(count);
}

// A key that is absent fails only when required, and into then keeps its value; a key of another
// kind fails either way.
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

// Unlike a count, a size must be there and must not be negative, which also keeps the cast from
// turning -1 into a huge number.
bool takeSize(const Json& object, std::string_view key, std::uint64_t& into) {
    const Json* value = object.member(key);
    if (value == nullptr || value->kind != Json::Kind::Number || value->number < 0) {
        return false;
    }
    into = static_cast<std::uint64_t>(value->number);
    return true;
}

// Absent and null both mean that no count was written, so into keeps what the fresh record had.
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

// The null pointer is what member gives for an absent key and is accepted; a pool written as JSON
// null is a value of the wrong kind and fails.
bool takePool(const Json* pool, std::string& id, std::string& text) {
    if (pool == nullptr) {
        return true;
    }
    return pool->kind == Json::Kind::Object && takeString(*pool, "id", id, false) &&
           takeString(*pool, "text", text, false);
}

// Adds to into without clearing it, so the record being filled must start with empty lists. One
// item that is no string fails the whole list.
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

bool takeSizes(const Json& object, std::string_view key, std::vector<std::uint64_t>& into) {
    const Json* value = object.member(key);
    if (value == nullptr) {
        return true;
    }
    if (value->kind != Json::Kind::Array) {
        return false;
    }
    for (const Json& item : value->items) {
        if (item.kind != Json::Kind::Number || item.number < 0) {
            return false;
        }
        into.push_back(static_cast<std::uint64_t>(item.number));
    }
    return true;
}

}  // namespace

// The form hex16 gives, so a name of the same length with upper-case digits is not taken for a
// version.
bool isVersionName(std::string_view name) {
    return name.size() == kVersionNameLength && isHex(name);
}

// Padded with zeros to 16 digits, so that names sort as their numbers do: 255 gives
// 00000000000000ff. The buffer has one more byte for the closing zero.
std::string hex16(std::uint64_t value) {
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(value));
    return buffer;
}

// Writes the keys in a fixed order, though parseRecord finds them by name and ignores those it
// does not know. Of "size" and "sizeBefore", which carry the same number, it reads only the
// latter. The line ends in a newline that must be taken off before parseRecord sees it, as the
// JSON reader refuses one.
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
    // Hashes go out as hex strings because a Json number is a signed long long, which cannot hold
    // every 64-bit value.
    out += ",\"hashBefore\":\"" + hex16(r.hashBefore) + "\"";
    out += ",\"sizeAfter\":" + std::to_string(r.sizeAfter);
    out += ",\"hashAfter\":\"" + hex16(r.hashAfter) + "\"";
    // Files and versions belong together by index, so both lists are cut to the shorter: three
    // files with two versions are written as two pairs.
    const std::size_t also = std::min(r.alsoFiles.size(), r.alsoVersions.size());
    if (also > 0) {
        for (const char* key : {"alsoFiles", "alsoVersions"}) {
            // The fifth letter tells the two keys apart: F in alsoFiles, V in alsoVersions.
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
        // Sizes and hashes are written only when both cover every pair, so that index k means the
        // same file in all four lists. Left out, they read back as empty lists.
        if (r.alsoSizes.size() >= also && r.alsoHashes.size() >= also) {
            out += ",\"alsoSizes\":[";
            for (std::size_t k = 0; k < also; ++k) {
                out += (k > 0 ? "," : "") + std::to_string(r.alsoSizes[k]);
            }
            out += "],\"alsoHashes\":[";
            for (std::size_t k = 0; k < also; ++k) {
                out += (k > 0 ? ",\"" : "\"") + hex16(r.alsoHashes[k]) + "\"";
            }
            out += ']';
        }
    }
    out += "}\n";
    return out;
}

// One line as a record of ours; false for anything else, however well-formed.
bool parseRecord(std::string_view line, ChangeRecord& r) {
    // Fields are filled as they are read, so after a false result r may be partly filled and is
    // not to be used. It must also come in fresh, since the lists are added to and absent optional
    // keys leave their fields alone.
    Json object;
    if (!parseJson(line, object) || object.kind != Json::Kind::Object) {
        return false;
    }
    std::string hashBefore;
    std::string hashAfter;
    // The order matters for the hashes: each is taken as a string before parseHex16 turns it into
    // its number. A missing "mode", "pool" or "also" list is accepted.
    if (!takeString(object, "time", r.time, true) || !takeString(object, "file", r.file, true) ||
        !takeString(object, "action", r.action, true) || !takeString(object, "mode", r.mode, false) ||
        !takeString(object, "versionName", r.versionName, true) || !takeSize(object, "sizeBefore", r.sizeBefore) ||
        !takeSize(object, "sizeAfter", r.sizeAfter) || !takeString(object, "hashBefore", hashBefore, true) ||
        !takeString(object, "hashAfter", hashAfter, true) || !parseHex16(hashBefore, r.hashBefore) ||
        !parseHex16(hashAfter, r.hashAfter) || !takeCount(object, "before", r.before) ||
        !takeCount(object, "after", r.after) || !takePool(object.member("pool"), r.poolId, r.poolText) ||
        !takeList(object, "alsoFiles", r.alsoFiles) || !takeList(object, "alsoVersions", r.alsoVersions) ||
        !takeSizes(object, "alsoSizes", r.alsoSizes)) {
        return false;
    }
    std::vector<std::string> alsoHashes;
    if (!takeList(object, "alsoHashes", alsoHashes)) {
        return false;
    }
    for (const std::string& hash : alsoHashes) {
        // The new slot is added first and filled in place, so a hash that does not parse leaves an
        // extra item in the refused record.
        if (!parseHex16(hash, r.alsoHashes.emplace_back())) {
            return false;
        }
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
