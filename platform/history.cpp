/*
 * Carries a file change from preparation to journal entry, and reads the journal back for listing
 * and undo. commitRecorded drives the write side: prepareVersion reserves nothing but picks a
 * name, commitWithBackup receives it through a PendingVersion, and recordChange appends the record
 * once the commit is done. Retention and compaction run only after that append, on the records
 * just read. The read side, fileHistory and fileRecords, parses the journal afresh on each call
 * and walks it backwards, since it is stored oldest first. No state is held here between calls, so
 * the folder on disk is the only memory.
 */
#include "platform/history.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/history_commit.h"
#include "platform/history_journal.h"
#include "platform/text.h"

namespace tessivar {

// The folder's names and journal, shared with the other history files.
using namespace detail;

// Uses the unseeded hash, so equal bytes give equal values in every run and a journalled hash can
// be compared with a text read much later.
std::uint64_t textHash(std::string_view text) {
    return XXH3_64bits(text.data(), text.size());
}

// Breaks one instant down twice, as local time and as UTC, and takes the offset from the
// difference. Both must come from the same now, or a second passing between them could shift the
// result.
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
        // Years run from March here, so January and February count to the year before and a leap
        // day falls at the year's end.
        y -= m <= 2;
        const long long era = (y >= 0 ? y : y - 399) / 400;
        const long long yoe = y - era * 400;
        // Day of that March-based year, from 0: 1 March gives (153 * 0 + 2) / 5 + 1 - 1 = 0, and 1
        // January gives (153 * 10 + 2) / 5 + 1 - 1 = 306.
        const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + t.tm_mday - 1;
        const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        // The count has no particular epoch, which is harmless because only the difference of two
        // counts is used.
        return era * 146097 + doe;
    };
    const auto seconds = [&](const std::tm& t) {
        return days(t) * 86400 + t.tm_hour * 3600LL + t.tm_min * 60LL + t.tm_sec;
    };
    // Whole days must take part, as the two dates can differ: 00:30 on 1 January against 16:30 on
    // 31 December is 88200 - 59400 = 28800 seconds, so 480 minutes.
    const long long offsetMinutes = (seconds(local) - seconds(utc)) / 60;
    // A zone is less than a day from UTC; the bound also tells the compiler how wide the fields get.
    const int magnitude = static_cast<int>((offsetMinutes < 0 ? -offsetMinutes : offsetMinutes) % (24LL * 60));
    char buffer[64];
    // The sign is printed apart from the magnitude, since an offset of -30 minutes has 0 hours and
    // would lose it. An offset of -210 gives -03:30.
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  offsetMinutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return buffer;
}

std::string historyFolderOf(const std::string& path) {
    return joined(folderPart(path), kHistoryFolderName);
}

// Looks at every component of the path as given and of its resolved form; a match in either is
// enough. The history folder itself counts too, not just what lies in it.
bool isHistoryEntry(const std::string& path) {
    const std::string resolved = resolvedPath(path);
    for (const std::string* spelled : {&path, &resolved}) {
        std::string_view rest = *spelled;
        while (!rest.empty()) {
            const std::size_t at = rest.find_first_of(kSeparators);
            if (sameName(rest.substr(0, at), kHistoryFolderName)) {
                return true;
            }
            // The last component has no separator after it, so the rest is used up whole and the
            // loop ends. Doubled separators only yield an empty component, which matches nothing.
            rest.remove_prefix(at == std::string_view::npos ? rest.size() : at + 1);
        }
    }
    return false;
}

HistoryStatus prepareVersion(const std::string& path, PendingVersion& pending) {
    try {
        pending = PendingVersion{};
        const std::string folder = historyFolderOf(path);
        // Must be asked before makeHiddenFolder, which would make the answer true in every case
        // and leave a new folder unmarked for removal.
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
                // Length, ending and the version part must all fit, so another file that merely
                // shares the ending is left alone.
                const bool copy = name.size() == kVersionNameLength + kCopyEnding.size() &&
                                  name.ends_with(kCopyEnding) && isVersionName(name.substr(0, kVersionNameLength));
                if (entry.kind == EntryKind::File && (copy || name == kCompactName)) {
                    removeFile(joined(folder, name));
                }
            }
        }
        // A file that does not exist yet has nothing to keep: versionPath stays empty, which
        // keepVersionInCommit takes as success. The folder is made all the same, because the
        // journal needs it.
        if (entryKind(path) == EntryKind::Missing) {
            return HistoryStatus::Done;
        }
        // With no ending given, freshName also checks that the name's copy form is free, which the
        // copying route needs. An empty result means every counter value was taken.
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

// Tries the cheap way first, a second link to the old file, and falls back to writing oldText out.
// A refused link is therefore no failure.
bool detail::keepVersionInCommit(const std::string& target, std::string_view oldText, const PendingVersion& pending,
                                 bool mayLink) {
    if (pending.versionPath.empty()) {
        return true;
    }
    if (mayLink && linkFile(target, pending.versionPath)) {
        return true;
    }
    // Written under the copy name and moved only when complete, so a version name never stands for
    // half a text. What a kill leaves behind is swept by the next prepareVersion.
    const std::string copy = pending.versionPath + std::string(kCopyEnding);
    if (writeNewFile(copy, oldText, target) && moveEntry(copy, pending.versionPath)) {
        return true;
    }
    removeFile(copy);
    return false;
}

// For callers outside the commit: soleUnwrittenFile decides only between link and copy, and a
// false answer does not fail the call.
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
        // The folder is not made here; prepareVersion must have run before. A missing folder gives
        // NotAFolder as well.
        if (entryKind(folder) != EntryKind::Folder) {
            return HistoryStatus::NotAFolder;
        }
        if (record.time.empty()) {
            record.time = localTimeNow();
        }
        // A line the reader would refuse would set the whole journal aside at the next change.
        record.file = namePart(record.file.empty() ? path : record.file);
        // An empty version name is fair: it says the file did not exist before the change.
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
        // When the journal is not ours, records holds the lines that could still be read, and the
        // new journal begins with them. If it cannot be moved away, nothing is appended to it. A
        // missing journal passes and is begun by the append.
        if (readJournal(journal, records, &size) == JournalState::NotOurs && !setJournalAside(folder, records)) {
            return HistoryStatus::Failed;
        }
        const std::string line = recordLine(record);
        if (!appendDurably(journal, line)) {
            return HistoryStatus::Failed;
        }
        // The version's name and a new journal's are entries of the folder: they must last as the line does.
        syncFolderEntries(folder);
        // Added at the end to keep the oldest-first order both helpers rely on. The line was built
        // earlier, as record is moved from here.
        records.push_back(std::move(record));
        const std::set<std::string> left = applyRetention(folder, records, records.back());
        // Compaction comes after retention because it needs the names of the versions left to tell
        // which records may go.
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
        // Newest record first, so the numbers given below rise with age.
        for (auto it = records.rbegin(); it != records.rend(); ++it) {
            std::string version;
            bool known = false;
            std::uint64_t size = 0;
            std::uint64_t hash = 0;
            if (sameName(it->file, name)) {
                version = it->versionName;
                known = true;
                size = it->sizeBefore;
                hash = it->hashBefore;
            } else {
                // The lists are parallel but may differ in length, so each index is checked
                // against both. Sizes and hashes are checked apart: without them the version is
                // still listed, with its text marked unknown.
                for (std::size_t k = 0; k < it->alsoFiles.size() && k < it->alsoVersions.size(); ++k) {
                    if (sameName(it->alsoFiles[k], name)) {
                        version = it->alsoVersions[k];
                        known = k < it->alsoSizes.size() && k < it->alsoHashes.size();
                        size = known ? it->alsoSizes[k] : 0;
                        hash = known ? it->alsoHashes[k] : 0;
                    }
                }
            }
            if (version.empty()) {
                continue;
            }
            // Versions no longer in the folder are skipped and take no number. If the newest of
            // three is present, the second gone and the third present, they are listed as 1 and 2;
            // numbers therefore shift as changes are made.
            for (const FolderEntry& entry : entries) {
                if (entry.kind == EntryKind::File && entry.name == version) {
                    HistoryVersion listed;
                    listed.number = static_cast<int>(versions.size()) + 1;
                    listed.path = joined(folder, version);
                    // The size on disk, kept beside the size the record names so that a caller can
                    // compare the two.
                    listed.size = entry.size;
                    listed.textKnown = known;
                    listed.textSize = size;
                    listed.textHash = hash;
                    listed.record = *it;
                    versions.push_back(std::move(listed));
                    break;
                }
            }
        }
    } catch (...) {
        // A list cut short by an exception would look complete, so none is given.
        versions.clear();
    }
    return versions;
}

// Unlike fileHistory, this neither looks at the further files of a change nor asks whether a
// version is still present.
std::vector<ChangeRecord> fileRecords(const std::string& path) {
    std::vector<ChangeRecord> found;
    try {
        const std::string folder = historyFolderOf(path);
        const std::string name = namePart(path);
        std::vector<ChangeRecord> records;
        if (entryKind(folder) != EntryKind::Folder ||
            readJournal(joined(folder, kJournalName), records) != JournalState::Ours) {
            return found;
        }
        for (auto it = records.rbegin(); it != records.rend(); ++it) {
            if (sameName(it->file, name)) {
                found.push_back(std::move(*it));
            }
        }
    } catch (...) {
        found.clear();
    }
    return found;
}

// record is left untouched when false is returned.
bool lastChange(const std::string& path, ChangeRecord& record) {
    std::vector<ChangeRecord> records = fileRecords(path);
    if (records.empty()) {
        return false;
    }
    record = std::move(records.front());
    return true;
}

CommitStatus commitRecorded(const std::string& target, std::string_view newText, std::string_view oldText,
                            const FileSnapshot& loaded, ChangeRecord record) {
    // A version or the journal named as the target would change what must never change.
    if (isHistoryEntry(target)) {
        return CommitStatus::Failed;
    }
    // Declared before newFolder, whose destructor reads it through a reference: locals are
    // destroyed in reverse order.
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
    // From here the target is changed and the folder may hold its only version, so it stays even
    // if the record cannot be written.
    newFolder.keep = true;
    try {
        // These fields are set here whatever the caller filled in, so the journal describes the
        // texts actually committed. For a new file versionName is empty.
        record.file = namePart(target);
        record.versionName = pending.versionName;
        record.sizeBefore = oldText.size();
        record.hashBefore = textHash(oldText);
        record.sizeAfter = newText.size();
        record.hashAfter = textHash(newText);
        // The result is dropped on purpose: reporting a failure now would tell the caller that the
        // file was not changed.
        recordChange(target, std::move(record));
    } catch (...) {
        // The file is changed all the same; the undo will not vouch for it.
    }
    return CommitStatus::Done;
}

}  // namespace tessivar
