#pragma once
// The files a change made beside its main file (a block's .blk beside blocknew.cfg), put back together
// with the main file by an undo or a restore: each returns to the state it had before the change taken
// back, its text then or no file. A file that comes back is written before the main file and taken away
// again when the main file's commit fails, so that a block's record never stands without its file; one
// that leaves is kept as a version first and leaves only after the main file is committed, so that its
// stocks always stay in the folder or in its history.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_io.h"
#include "platform/history.h"

namespace tessivar {

enum class AlsoStatus {
    Done,
    Stands,       // a file that must come back already stands with another text
    Blocked,      // a link, a folder, a device, a read-only file or one held open stands at the name
    VersionGone,  // the version it returns to is gone or no longer holds its text
    Failed,       // the history or the file could not be written
};

// One file and the state it returns to.
struct AlsoState {
    std::string name;     // in the main file's folder
    std::string version;  // the version holding the text it returns to; empty: the file leaves
    bool known = false;   // the record names the version text's size and hash
    std::uint64_t size = 0;
    std::uint64_t hash = 0;
};

// What the undo of record asks of its further files.
std::vector<AlsoState> alsoStatesOf(const ChangeRecord& record);
// What a restore of the version made by the record at index stop of records (newest first, as
// fileRecords gives them) asks: for each file, the state before the oldest of those changes that named it.
std::vector<AlsoState> alsoStatesBack(const std::vector<ChangeRecord>& records, std::size_t stop);

struct AlsoFile {
    AlsoState state;
    std::string path;
    FoundEntry found;  // as it stands now
    std::string text;  // the text it returns to
    enum class Step { Nothing, Write, Leave } step = Step::Nothing;
    std::string kept;  // the version holding its text now, for the record (empty: no file now)
    PendingVersion pending;
    bool written = false;
};

// Reads every file and its version and decides each step; nothing is written. The caller holds the
// folder's lock.
AlsoStatus prepareAlso(const std::string& mainPath, const std::vector<AlsoState>& states, std::vector<AlsoFile>& files);
// Before the main file's commit: the current text of each file that leaves kept as a version, each file
// that comes back written. On anything but Done, what it did is taken back.
AlsoStatus placeAlso(std::vector<AlsoFile>& files);
// After the main file's commit: Done takes away the files that leave (true when every one could be);
// otherwise what placeAlso did is taken back.
bool finishAlso(std::vector<AlsoFile>& files, bool committed);
// The record's further files: each one's name and the version holding its text before this change.
void recordAlso(const std::vector<AlsoFile>& files, ChangeRecord& record);

// Names as the folder's files go by: the same in any letter case (ASCII; stems and extensions are).
bool sameNameAnyCase(std::string_view a, std::string_view b);
// The last component of path, and the folder before it with its separator (empty for a bare name).
std::string lastNameOf(const std::string& path);
std::string folderPartOf(const std::string& path);

// Whether path names a 通达信 block's file (.blk, .ebk).
bool isBlockFileName(const std::string& path);
// Whether path names a 通达信 blocknew.cfg, whose undo and restore bring its blocks' files along.
bool isBlockCatalogue(const std::string& path);

}  // namespace tessivar
