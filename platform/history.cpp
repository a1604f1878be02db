#include "platform/history.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/history_commit.h"
#include "platform/text.h"

namespace tessivar {

namespace {

#ifdef _WIN32
constexpr std::string_view kSeparators = "/\\";
constexpr char kSeparator = '\\';
#else
constexpr std::string_view kSeparators = "/";
constexpr char kSeparator = '/';
#endif

// Versions are 16 hex digits: the milliseconds of their making and a counter, so that a listing sorts
// by age; a copy is written under the name and this ending first.
constexpr std::size_t kVersionNameLength = 16;
constexpr std::string_view kCopyEnding = ".tmp";
// Records only grow; past this size the journal is rewritten without those whose versions are gone, once
// that halves it. The newest record of each file stays, as the undo asks for it.
constexpr std::uint64_t kCompactFrom = 1ULL << 20;
constexpr std::string_view kCompactName = "journal-compact.tmp";

std::string fileKey(std::string_view name);

std::string folderPart(const std::string& path) {
    const std::size_t at = path.find_last_of(kSeparators);
    if (at == std::string::npos) {
        return ".";
    }
    return at == 0 ? path.substr(0, 1) : path.substr(0, at);
}

std::string namePart(const std::string& path) {
    const std::size_t at = path.find_last_of(kSeparators);
    return at == std::string::npos ? path : path.substr(at + 1);
}

std::string joined(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (path.empty() || kSeparators.find(path.back()) == std::string_view::npos) {
        path += kSeparator;
    }
    path += name;
    return path;
}

bool isHex(std::string_view text) {
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

bool isVersionName(std::string_view name) {
    return name.size() == kVersionNameLength && isHex(name);
}

std::string hex16(std::uint64_t value) {
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(value));
    return buffer;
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

// ---- A JSON writer and reader of just what the journal holds ----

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

enum class JournalState { Missing, Ours, NotOurs };

// The journal's records, oldest first. A journal that is no regular file, or has a line that is no record
// of ours, or a last line cut short, is NotOurs; records then holds the lines that do read.
JournalState readJournal(const std::string& journal, std::vector<ChangeRecord>& records,
                         std::uint64_t* size = nullptr) {
    records.clear();
    const EntryKind kind = entryKind(journal);
    if (kind == EntryKind::Missing) {
        return JournalState::Missing;
    }
    if (kind != EntryKind::File) {
        return JournalState::NotOurs;
    }
    std::string bytes;
    if (readRegularEntry(journal, bytes) != ReadStatus::Ok) {
        return JournalState::NotOurs;
    }
    if (size != nullptr) {
        *size = bytes.size();
    }
    bool ours = bytes.empty() || bytes.back() == '\n';
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        ChangeRecord record;
        if (parseRecord(line, record)) {
            records.push_back(std::move(record));
        } else {
            ours = false;
        }
    }
    return ours ? JournalState::Ours : JournalState::NotOurs;
}

std::string freshName(const std::string& folder, std::string_view prefix, std::string_view ending) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const std::string stamp = hex16(static_cast<std::uint64_t>(ms) << 16).substr(0, 12);
    for (unsigned counter = 0; counter <= 0xFFFF; ++counter) {
        char tail[5];
        std::snprintf(tail, sizeof tail, "%04x", counter);
        std::string name = std::string(prefix) + stamp + tail + std::string(ending);
        if (entryKind(joined(folder, name)) == EntryKind::Missing &&
            (!ending.empty() || entryKind(joined(folder, name + std::string(kCopyEnding))) == EntryKind::Missing)) {
            return name;
        }
    }
    return {};
}

// Moves a journal that does not read as ours to a name of its own and begins a new one with the records
// it still held. False when it cannot be moved: nothing may then be appended.
bool setJournalAside(const std::string& folder, const std::vector<ChangeRecord>& salvaged) {
    const std::string journal = joined(folder, kJournalName);
    const std::string aside = freshName(folder, "journal-set-aside-", ".jsonl");
    if (aside.empty() || !moveEntry(journal, joined(folder, aside))) {
        return false;
    }
    std::string lines;
    for (const ChangeRecord& record : salvaged) {
        lines += recordLine(record);
    }
    return lines.empty() || appendDurably(journal, lines);
}

// Drops the versions past the per-file count and then the folder's bytes, oldest first; never keep.
// Gives the names of the versions left.
std::set<std::string> applyRetention(const std::string& folder, const std::vector<ChangeRecord>& records,
                                     const std::string& keep) {
    std::set<std::string> left;
    std::vector<FolderEntry> entries;
    if (!listFolder(folder, entries)) {
        return left;
    }
    // Each name counts its own bytes, also where versions share one file.
    std::map<std::string, std::uint64_t> sizes;
    for (const FolderEntry& entry : entries) {
        if (entry.kind == EntryKind::File && isVersionName(entry.name)) {
            sizes.emplace(entry.name, entry.size);
        }
    }
    const auto sizeOf = [&](const std::string& name) { return sizes.at(name); };

    // Newest first: (file, version) of every record, a version once.
    struct Kept {
        std::string file;
        std::string version;
    };
    std::vector<Kept> newestFirst;
    std::set<std::string> seen;
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        const auto add = [&](const std::string& file, const std::string& version) {
            if (!version.empty() && sizes.count(version) != 0 && seen.insert(version).second) {
                newestFirst.push_back({file, version});
            }
        };
        add(it->file, it->versionName);
        for (std::size_t k = 0; k < it->alsoFiles.size() && k < it->alsoVersions.size(); ++k) {
            add(it->alsoFiles[k], it->alsoVersions[k]);
        }
    }

    std::vector<bool> dropped(newestFirst.size(), false);
    std::map<std::string, std::size_t> perFile;
    std::uint64_t total = 0;
    for (std::size_t k = 0; k < newestFirst.size(); ++k) {
        if (++perFile[fileKey(newestFirst[k].file)] > kVersionsKeptPerFile && newestFirst[k].version != keep) {
            dropped[k] = true;
        } else {
            total += sizeOf(newestFirst[k].version);
        }
    }
    for (std::size_t k = newestFirst.size(); k-- > 0 && total > kHistoryBytesPerFolder;) {
        if (!dropped[k] && newestFirst[k].version != keep) {
            dropped[k] = true;
            total -= sizeOf(newestFirst[k].version);
        }
    }
    for (const auto& [name, size] : sizes) {
        left.insert(name);
    }
    for (std::size_t k = 0; k < newestFirst.size(); ++k) {
        if (dropped[k] && removeFile(joined(folder, newestFirst[k].version))) {
            left.erase(newestFirst[k].version);
        }
    }
    return left;
}

// Rewrites a large journal without the records that name no version left, when that halves it; written
// whole beside it first, so that a kill leaves the old journal or the new one.
void compactJournal(const std::string& folder, const std::vector<ChangeRecord>& records,
                    const std::set<std::string>& left) {
    std::set<std::string> newestSeen;
    std::vector<bool> kept(records.size(), false);
    std::size_t keptCount = 0;
    for (std::size_t k = records.size(); k-- > 0;) {
        const ChangeRecord& r = records[k];
        bool keep = newestSeen.insert(fileKey(r.file)).second || left.count(r.versionName) != 0;
        for (const std::string& also : r.alsoVersions) {
            keep = keep || left.count(also) != 0;
        }
        kept[k] = keep;
        keptCount += keep ? 1 : 0;
    }
    if (keptCount * 2 > records.size()) {
        return;
    }
    std::string lines;
    for (std::size_t k = 0; k < records.size(); ++k) {
        if (kept[k]) {
            lines += recordLine(records[k]);
        }
    }
    const std::string temp = joined(folder, kCompactName);
    removeFile(temp);
    if (!writeNewFile(temp, lines) || !replaceEntry(temp, joined(folder, kJournalName))) {
        removeFile(temp);
    }
}

// A file's name as the volume tells names apart: Windows folds the case of ASCII letters.
std::string fileKey(std::string_view name) {
    std::string key(name);
#ifdef _WIN32
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
#endif
    return key;
}

bool sameName(std::string_view a, std::string_view b) {
#ifdef _WIN32
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t k = 0; k < a.size(); ++k) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[k]) != lower(b[k])) {
            return false;
        }
    }
    return true;
#else
    return a == b;
#endif
}

}  // namespace

std::uint64_t textHash(std::string_view text) {
    return XXH3_64bits(text.data(), text.size());
}

std::string localTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    std::tm utc{};
#ifdef _WIN32
    localtime_s(&local, &now);
    gmtime_s(&utc, &now);
#else
    localtime_r(&now, &local);
    gmtime_r(&now, &utc);
#endif
    // The offset from the two broken-down times, as days from the civil calendar.
    const auto days = [](const std::tm& t) {
        long long y = t.tm_year + 1900;
        const int m = t.tm_mon + 1;
        y -= m <= 2;
        const long long era = (y >= 0 ? y : y - 399) / 400;
        const long long yoe = y - era * 400;
        const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + t.tm_mday - 1;
        const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + doe;
    };
    const auto seconds = [&](const std::tm& t) {
        return days(t) * 86400 + t.tm_hour * 3600LL + t.tm_min * 60LL + t.tm_sec;
    };
    const long long offsetMinutes = (seconds(local) - seconds(utc)) / 60;
    // A zone is less than a day from UTC; the bound also tells the compiler how wide the fields get.
    const int magnitude = static_cast<int>((offsetMinutes < 0 ? -offsetMinutes : offsetMinutes) % (24 * 60));
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  offsetMinutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return buffer;
}

std::string historyFolderOf(const std::string& path) {
    return joined(folderPart(path), kHistoryFolderName);
}

bool isHistoryEntry(const std::string& path) {
    const std::string resolved = resolvedPath(path);
    for (const std::string* spelled : {&path, &resolved}) {
        std::string_view rest = *spelled;
        while (!rest.empty()) {
            const std::size_t at = rest.find_first_of(kSeparators);
            if (sameName(rest.substr(0, at), kHistoryFolderName)) {
                return true;
            }
            rest.remove_prefix(at == std::string_view::npos ? rest.size() : at + 1);
        }
    }
    return false;
}

HistoryStatus prepareVersion(const std::string& path, PendingVersion& pending) {
    try {
        pending = PendingVersion{};
        const std::string folder = historyFolderOf(path);
        const bool existed = entryKind(folder) != EntryKind::Missing;
        switch (makeHiddenFolder(folder)) {
            case FolderStatus::Ready:
                break;
            case FolderStatus::NotAFolder:
                return HistoryStatus::NotAFolder;
            case FolderStatus::Failed:
                return HistoryStatus::Failed;
        }
        pending.folder = folder;
        pending.madeFolder = !existed;
        // Copies a killed change left half written; never a version of its own name.
        std::vector<FolderEntry> entries;
        if (listFolder(folder, entries)) {
            for (const FolderEntry& entry : entries) {
                const std::string_view name = entry.name;
                const bool copy = name.size() == kVersionNameLength + kCopyEnding.size() &&
                                  name.ends_with(kCopyEnding) && isVersionName(name.substr(0, kVersionNameLength));
                if (entry.kind == EntryKind::File && (copy || name == kCompactName)) {
                    removeFile(joined(folder, name));
                }
            }
        }
        if (entryKind(path) == EntryKind::Missing) {
            return HistoryStatus::Done;
        }
        pending.versionName = freshName(folder, "", "");
        if (pending.versionName.empty()) {
            return HistoryStatus::Failed;
        }
        pending.versionPath = joined(folder, pending.versionName);
        return HistoryStatus::Done;
    } catch (...) {
        pending = PendingVersion{};
        return HistoryStatus::Failed;
    }
}

bool detail::keepVersionInCommit(const std::string& target, std::string_view oldText, const PendingVersion& pending,
                                 bool mayLink) {
    if (pending.versionPath.empty()) {
        return true;
    }
    if (mayLink && linkFile(target, pending.versionPath)) {
        return true;
    }
    const std::string copy = pending.versionPath + std::string(kCopyEnding);
    if (writeNewFile(copy, oldText, target) && moveEntry(copy, pending.versionPath)) {
        return true;
    }
    removeFile(copy);
    return false;
}

HistoryStatus keepVersion(const std::string& path, std::string_view oldText, const PendingVersion& pending) {
    try {
        return detail::keepVersionInCommit(path, oldText, pending, soleUnwrittenFile(path)) ? HistoryStatus::Done
                                                                                            : HistoryStatus::Failed;
    } catch (...) {
        return HistoryStatus::Failed;
    }
}

HistoryStatus recordChange(const std::string& path, ChangeRecord record) {
    try {
        const std::string folder = historyFolderOf(path);
        if (entryKind(folder) != EntryKind::Folder) {
            return HistoryStatus::NotAFolder;
        }
        if (record.time.empty()) {
            record.time = localTimeNow();
        }
        // A line the reader would refuse would set the whole journal aside at the next change.
        record.file = namePart(record.file.empty() ? path : record.file);
        const auto fair = [](const std::string& name) { return name.empty() || isVersionName(name); };
        if (record.file.empty() || !fair(record.versionName)) {
            return HistoryStatus::Failed;
        }
        for (const std::string& name : record.alsoVersions) {
            if (!fair(name)) {
                return HistoryStatus::Failed;
            }
        }
        const std::string journal = joined(folder, kJournalName);
        std::vector<ChangeRecord> records;
        std::uint64_t size = 0;
        if (readJournal(journal, records, &size) == JournalState::NotOurs && !setJournalAside(folder, records)) {
            return HistoryStatus::Failed;
        }
        const std::string line = recordLine(record);
        if (!appendDurably(journal, line)) {
            return HistoryStatus::Failed;
        }
        // The version's name and a new journal's are entries of the folder: they must last as the line does.
        syncFolderEntries(folder);
        records.push_back(std::move(record));
        const std::set<std::string> left = applyRetention(folder, records, records.back().versionName);
        if (size + line.size() > kCompactFrom) {
            compactJournal(folder, records, left);
        }
        return HistoryStatus::Done;
    } catch (...) {
        return HistoryStatus::Failed;
    }
}

std::vector<HistoryVersion> fileHistory(const std::string& path) {
    std::vector<HistoryVersion> versions;
    try {
        const std::string folder = historyFolderOf(path);
        const std::string name = namePart(path);
        std::vector<ChangeRecord> records;
        if (entryKind(folder) != EntryKind::Folder ||
            readJournal(joined(folder, kJournalName), records) != JournalState::Ours) {
            return versions;
        }
        std::vector<FolderEntry> entries;
        if (!listFolder(folder, entries)) {
            return versions;
        }
        for (auto it = records.rbegin(); it != records.rend(); ++it) {
            std::string version;
            if (sameName(it->file, name)) {
                version = it->versionName;
            } else {
                for (std::size_t k = 0; k < it->alsoFiles.size() && k < it->alsoVersions.size(); ++k) {
                    if (sameName(it->alsoFiles[k], name)) {
                        version = it->alsoVersions[k];
                    }
                }
            }
            if (version.empty()) {
                continue;
            }
            for (const FolderEntry& entry : entries) {
                if (entry.kind == EntryKind::File && entry.name == version) {
                    HistoryVersion listed;
                    listed.number = static_cast<int>(versions.size()) + 1;
                    listed.path = joined(folder, version);
                    listed.size = entry.size;
                    listed.record = *it;
                    versions.push_back(std::move(listed));
                    break;
                }
            }
        }
    } catch (...) {
        versions.clear();
    }
    return versions;
}

bool lastChange(const std::string& path, ChangeRecord& record) {
    try {
        const std::string folder = historyFolderOf(path);
        const std::string name = namePart(path);
        std::vector<ChangeRecord> records;
        if (entryKind(folder) != EntryKind::Folder ||
            readJournal(joined(folder, kJournalName), records) != JournalState::Ours) {
            return false;
        }
        for (auto it = records.rbegin(); it != records.rend(); ++it) {
            if (sameName(it->file, name)) {
                record = std::move(*it);
                return true;
            }
        }
    } catch (...) {
    }
    return false;
}

CommitStatus commitRecorded(const std::string& target, std::string_view newText, std::string_view oldText,
                            const FileSnapshot& loaded, ChangeRecord record) {
    // A version or the journal named as the target would change what must never change.
    if (isHistoryEntry(target)) {
        return CommitStatus::Failed;
    }
    PendingVersion pending;
    if (prepareVersion(target, pending) != HistoryStatus::Done) {
        return CommitStatus::Failed;
    }
    // The folder goes again also when the commit throws: a refused change leaves nothing of its own.
    struct NewFolder {
        const PendingVersion& pending;
        bool keep = false;
        ~NewFolder() {
            if (!keep && pending.madeFolder) {
                removeEmptyFolder(pending.folder);
            }
        }
    } newFolder{pending};
    const CommitStatus committed = commitWithBackup(target, newText, oldText, loaded, &pending);
    if (committed != CommitStatus::Done) {
        return committed;
    }
    newFolder.keep = true;
    try {
        record.file = namePart(target);
        record.versionName = pending.versionName;
        record.sizeBefore = oldText.size();
        record.hashBefore = textHash(oldText);
        record.sizeAfter = newText.size();
        record.hashAfter = textHash(newText);
        recordChange(target, std::move(record));
    } catch (...) {
        // The file is changed all the same; the undo will not vouch for it.
    }
    return CommitStatus::Done;
}

}  // namespace tessivar
