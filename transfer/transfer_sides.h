#pragma once
// The two sides of a transfer up to their trees: which files the rows name, reading and parsing them
// (or taking what a command has read already), and the answers each failure gets.

#include <string>
#include <string_view>

#include "platform/file_io.h"
#include "platform/history.h"
#include "transfer/transfer_plan.h"
#include "xml/xml_tree.h"

namespace tessivar::detail {

// The target's path as the file it names (links followed, made absolute), and whether both files
// are there to be read.
TransferResult checkFiles(const PoolRow& target, const TransferSource& source, std::string& targetPath);

// The target's tree, loaded keeping its bytes, and the snapshot of the read.
TransferResult readTarget(const std::string& targetPath, ReadFile& read, XmlTree& tree, FileSnapshot& loaded,
                          TextPosition& faultAt);

// The source's tree: a list as a pool of its own (at the root), or the row's file, parsed from the
// target's bytes when it is the target itself.
TransferResult readSource(const TransferSource& source, const std::string& targetPath, const XmlTree& targetTree,
                          ReadFile& read, XmlTree& tree, TextPosition& faultAt);

// What a failed read of the target or the source answers: missing, held, a device's name, unreadable.
TransferResult targetReadFailure(ReadStatus status, const std::string& path);
TransferResult sourceReadFailure(ReadStatus status, const std::string& path);
TransferResult lockResult(FolderLock::Status status);

// A file opened for a change that is not a pool transfer (an edit, a block): its path as the file it names,
// the folder's lock (held unless a dry run, which only asks), what killed commands left settled, and its
// bytes as read.
struct OpenedTarget {
    std::string path;
    FolderLock lock;
    std::string bytes;
    FileSnapshot loaded;
};
TransferResult openTarget(const std::string& file, bool dryRun, OpenedTarget& target);

// What the save would refuse before it writes, for a dry run; a text equal to the one read is never saved,
// so nothing about the save can refuse it. A change after the read is the save's to find.
TransferResult saveRefusal(const std::string& path, std::string_view read, std::string_view text,
                           const FileSnapshot& loaded);
TransferResult commitResult(CommitStatus status);

}  // namespace tessivar::detail
