#pragma once
// The history beside every file the tool writes: before a change, the file's previous content is kept
// as a version in a hidden folder of the file's folder, and a journal there records each change. A
// version never changes once made; the journal is appended to and flushed before a change is reported
// done, so that an undo can tell the change it undoes from a text another program saved since.
//
// Layout of a folder's history:
//   <folder>/.tessivar-history/               hidden on Windows
//   <folder>/.tessivar-history/journal.jsonl  UTF-8, one JSON object per line, oldest first
//   <folder>/.tessivar-history/<name>         one version, a short name of fixed length
//
// A damaged or foreign journal never stops a change: it is set aside under a name of its own and a new
// one begun. Every entry of the history is handled as the save path handles a target: no link is
// written through, temporaries are cleaned, the caller holds the folder's lock.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_io.h"

namespace tessivar {

// XXH3-64 of a text: the journal's hash of a text before and after a change.
std::uint64_t textHash(std::string_view text);

inline constexpr std::string_view kHistoryFolderName = ".tessivar-history";
inline constexpr std::string_view kJournalName = "journal.jsonl";
inline constexpr std::size_t kVersionsKeptPerFile = 50;
inline constexpr std::uint64_t kHistoryBytesPerFolder = 256ULL << 20;

// One change of one file, as the journal keeps it. Texts are UTF-8 (a pool's id and name converted
// from the file's GBK by the caller); a path is in the program's spelling. Empty texts and a count of
// -1 stand for "none" (an undo has no mode, an export no pool counts).
struct ChangeRecord {
    std::string time;    // RFC 3339, local time with its offset, to the second; set when recorded
    std::string file;    // the changed file's name, its last path component
    std::string action;  // transfer, import, undo, restore, edit, add, remove, move, block-new,
                         // block-rename, block-delete, export
    std::string mode;    // overwrite, append, intersect; empty for the others
    std::string poolId;  // the target pool
    std::string poolText;
    std::string sourceFile;  // a path as the user gave it; empty when there is no source
    std::string sourcePoolId;
    std::string sourcePoolText;
    long long before = -1;  // the target pool's stock count before and after
    long long after = -1;
    std::string versionName;  // the version holding the text before; empty when the file was new
    std::uint64_t sizeBefore = 0;
    std::uint64_t hashBefore = 0;
    std::uint64_t sizeAfter = 0;
    std::uint64_t hashAfter = 0;
    // Further files of the same change (a block's .blk beside its cfg): their names, the versions holding
    // their text before it (empty: the file was not there), and those texts' sizes and hashes.
    std::vector<std::string> alsoFiles;
    std::vector<std::string> alsoVersions;
    std::vector<std::uint64_t> alsoSizes;
    std::vector<std::uint64_t> alsoHashes;
};

// One version as `history` lists it: number 1 is the newest; it holds the content from before its record's
// change. path is the version file's full path.
struct HistoryVersion {
    int number = 0;
    ChangeRecord record;
    std::string path;
    std::uint64_t size = 0;
    // The size and hash the record names for this version's text: its sizeBefore and hashBefore, or for a
    // file of the change beside the main one, its own (unknown in records of older builds).
    bool textKnown = false;
    std::uint64_t textSize = 0;
    std::uint64_t textHash = 0;
};

enum class HistoryStatus {
    Done,
    Failed,      // the history folder or the version could not be made: the change must not go on
    NotAFolder,  // something that is no folder stands at .tessivar-history (or a link): refused
};

// The history folder of the file at path (links of path already followed by the caller).
std::string historyFolderOf(const std::string& path);

// What the change about to be made needs: the version to make and where. Prepared before the commit, so
// that the commit can make the version as a second link of the old file at the moment it knows the file
// is still the one it read.
struct PendingVersion {
    std::string folder;       // the history folder, made (hidden) by prepareVersion
    std::string versionPath;  // where the version goes; empty for a file that does not exist yet
    std::string versionName;
    bool madeFolder = false;  // the folder is new: a change that fails removes it again while empty
};

// Makes the history folder when missing (NotAFolder when a link or anything but a folder stands there),
// removes half-written copies a killed change left in it, and picks the name of the version of the file
// at path.
HistoryStatus prepareVersion(const std::string& path, PendingVersion& pending);

// Keeps oldText of the file at path as the pending version: a hard link of the file where the volume allows
// it and the file is neither linked elsewhere nor open for writing by another program, a copy otherwise.
// The version is written and flushed before the result is Done.
HistoryStatus keepVersion(const std::string& path, std::string_view oldText, const PendingVersion& pending);

// Appends the record (time set now when empty) to the journal and flushes it to disk, then drops the
// oldest versions past kVersionsKeptPerFile of this file and kHistoryBytesPerFolder of the folder, never
// the one this record names. A journal that does not read as ours is set aside first, and one grown past
// 1 MiB is rewritten without the records whose versions are gone (each file's newest stays). record.file
// is reduced to a name; a version name that prepareVersion did not give is refused (Failed).
HistoryStatus recordChange(const std::string& path, ChangeRecord record);

// The file's versions still present, newest first. A missing or damaged journal gives none.
std::vector<HistoryVersion> fileHistory(const std::string& path);

// Every record of the file at path as the main file of its change, newest first; none for a missing or
// damaged journal.
std::vector<ChangeRecord> fileRecords(const std::string& path);

// The newest record of the file at path, whether or not its version is still there; false when none.
bool lastChange(const std::string& path, ChangeRecord& record);

// The one writer of a recorded change to a file that keeps a .bak (a pool file, a block, a cfg): the
// version (prepareVersion, then kept by the commit itself once the target is known to be as loaded),
// commitWithBackup, then the record (its sizes and hashes set here from oldText and newText) appended and
// flushed. On anything but Done no version is left and the files are as commitWithBackup leaves them. A
// record that cannot be appended after the commit is Done still: the file is changed, and the undo will
// call it a change it cannot vouch for.
CommitStatus commitRecorded(const std::string& target, std::string_view newText, std::string_view oldText,
                            const FileSnapshot& loaded, ChangeRecord record);

// True when path names the journal, a version, or anything else inside a history folder.
bool isHistoryEntry(const std::string& path);

// The local time now, RFC 3339 to the second: 2026-12-25T14:03:07+08:00.
std::string localTimeNow();

}  // namespace tessivar
