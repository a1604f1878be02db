#pragma once
// Putting an older version of a file back, as a change of its own that the history records ("restore"),
// with every check of a transfer.

#include <string>
#include <string_view>
#include <vector>

#include "platform/history.h"

namespace tessivar {

enum class RestoreResult {
    Done,
    FileMissing,
    FileUnreadable,
    NoSuchVersion,   // no version N in the file's history
    VersionDamaged,  // empty, not well-formed XML, or not the text its record names
    ReadOnly,
    InUse,
    Changed,  // another program wrote the file while the restore ran; its text stays
    Running,  // another transfer holds the folder's lock
    NotSaved,
    NameTooLong,
    BackupNotAFile,
    BackupReadOnly,
    BackupInUse,    // another program holds the .bak open
    BackupNotOurs,  // the .bak is another user's in a folder where only its owner may replace it
    OutOfMemory,
    LockNotAFile,  // something that is no regular file stands at the folder's lock file
    // Of a block's file that the restore of a blocknew.cfg version brings back or takes away with it:
    BlockFileStands,   // it must come back, but a file with another text stands at its name
    BlockFileBlocked,  // a link, folder, device, read-only file or one held open stands at its name
    BlockVersionGone,  // the version it comes back from is gone or no longer holds its text
};

// A pool whose stock count the restore changes (UTF-8 texts), for the dry run and the window's comparison.
struct PoolCountChange {
    std::string path;  // as `pools` lists it; a block's: block:STEM
    std::string id;
    std::string text;
    long long now = 0;
    long long after = 0;
};

struct RestorePlan {
    RestoreResult result = RestoreResult::NotSaved;
    std::vector<PoolCountChange> pools;  // in the file's order, only those whose count changes
};

// Every check of the restore of version number (1 = newest) and its per-pool comparison; nothing is written.
// The pools are found in whichever layout (通达信, then 大智慧) lists pools in either text. A block's file
// gives its one line whatever changes; blocknew.cfg a line for each block that comes, goes, is renamed or
// changes its count.
RestorePlan planRestore(const std::string& file, int number);

// Puts version number back with .bak, version and record as a transfer does. A version of blocknew.cfg
// brings its blocks' files back to their state then (fileLeft: a file that had to leave could not).
RestoreResult restoreVersion(const std::string& file, int number, bool* fileLeft = nullptr);

// What the window and the command line say, UTF-8; empty for Done.
std::string_view restoreMessage(RestoreResult result);

}  // namespace tessivar
