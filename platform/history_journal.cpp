// A history folder's names and its journal's upkeep.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "platform/history_journal.h"

namespace tessivar::detail {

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

// The journal's records, oldest first. A journal that is no regular file, or has a line that is no record
// of ours, or a last line cut short, is NotOurs; records then holds the lines that do read.
JournalState readJournal(const std::string& journal, std::vector<ChangeRecord>& records, std::uint64_t* size) {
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

// Drops the versions past the per-file count and then the folder's bytes, oldest first; never those the
// newest record names (a deleted block's stocks may be in no other place).
// Gives the names of the versions left.
std::set<std::string> applyRetention(const std::string& folder, const std::vector<ChangeRecord>& records,
                                     const ChangeRecord& newest) {
    const auto keep = [&](const std::string& version) {
        return version == newest.versionName ||
               std::find(newest.alsoVersions.begin(), newest.alsoVersions.end(), version) != newest.alsoVersions.end();
    };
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
        if (++perFile[fileKey(newestFirst[k].file)] > kVersionsKeptPerFile && !keep(newestFirst[k].version)) {
            dropped[k] = true;
        } else {
            total += sizeOf(newestFirst[k].version);
        }
    }
    for (std::size_t k = newestFirst.size(); k-- > 0 && total > kHistoryBytesPerFolder;) {
        if (!dropped[k] && !keep(newestFirst[k].version)) {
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
}  // namespace tessivar::detail
