#pragma once
// The one place that touches the file system. A path is UTF-8 on Windows (converted to the wide
// form here) and the native bytes elsewhere.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace tessivar {

// fopen with a path in the program's spelling; mode as for fopen ("rb", "wb").
std::FILE* openFile(const std::string& path, const char* mode);

bool pathExists(const std::string& path);  // any file-system entry: file or folder
bool isDirectory(const std::string& path);
// Removes a file; true when none is left at path (also when there was none).
bool removeFile(const std::string& path);

// Reads a whole file; false (bytes unchanged) when it cannot be opened or read.
bool readWholeFile(const std::string& path, std::string& bytes);

// Writes bytes to a new temporary file beside path, checks every write, the flush and the close,
// then replaces path with it in one step (a missing path is created). On any failure the temporary
// file is removed, path is left as it was and the result is false.
bool replaceFileContent(const std::string& path, std::string_view bytes);

// Which file a path names: device and inode on POSIX, volume serial and file ID on Windows.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// What a regular file was when it was read, so that a change can be noticed before it is replaced.
struct FileSnapshot {
    FileIdentity identity;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // the system's own ticks, compared only for equality
};

enum class ReadStatus { Ok, Missing, NotRegular, Unreadable, InUse };

// Reads a regular file whole. A folder, device or FIFO is refused at once, without blocking
// (NotRegular); a path too long for the system is Unreadable, not Missing; a file another program
// holds open against reading is InUse. bytes and snapshot are unchanged unless Ok.
ReadStatus readRegularFile(const std::string& path, std::string& bytes, FileSnapshot* snapshot = nullptr);
// readRegularFile of the entry itself: a symbolic link (a reparse point on Windows) at path is NotRegular,
// never followed, for a file whose text the tool would otherwise take from wherever a link points.
ReadStatus readRegularEntry(const std::string& path, std::string& bytes, FileSnapshot* snapshot = nullptr);

// Whether path names a device rather than a file of a folder: on Windows a reserved name in any folder
// (CON, NUL, aux.xml, com1.xml) or a \\.\ path, which readRegularFile refuses as NotRegular. Never on
// POSIX, where such names are plain files.
bool namesDevice(const std::string& path);

// Identity of the file path names, links followed; false when there is none.
bool fileIdentity(const std::string& path, FileIdentity& identity);
// When the file path names (links followed) was last written, in whole seconds since 1970 (UTC); false when
// there is none.
bool modifiedSeconds(const std::string& path, std::int64_t& seconds);
// True when both paths name one existing file, however they are spelled.
bool sameFile(const std::string& a, const std::string& b);

// The path made absolute in the system's own form: on Windows by GetFullPathNameW, which also drops
// the trailing dots and blanks that Windows ignores, a \\?\ path kept as it is (it names "t.xml."
// literally); on POSIX joined to the working folder, links left alone. The empty path stays empty.
std::string absolutePath(const std::string& path);
// absolutePath with links followed when the file exists, so that the lock, the undo copy and the
// temporary files of a save sit beside the file itself; absolutePath(path) otherwise.
std::string resolvedPath(const std::string& path);

// Held from before a target is read until after it is replaced: a lock file of a fixed short name in
// the target's folder, opened without sharing on Windows, flock on POSIX. It may stay on disk; it is no
// lock when no process holds it. A second holder fails at once.
class FolderLock {
public:
    // NotAFile: something that is no regular file (a FIFO, a folder, a link) stands at the lock's name.
    enum class Status { Held, Busy, Failed, NotAFile };
    FolderLock() = default;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    ~FolderLock();

    Status acquire(const std::string& targetPath);
    void release();
    [[nodiscard]] bool held() const { return handle_ != kNone; }

private:
    static constexpr std::intptr_t kNone = -1;
    std::intptr_t handle_ = kNone;  // a descriptor or a HANDLE
};

// What FolderLock::acquire would say for targetPath now, for a dry run that must leave no file that was
// not there: a lock file that stands is acquired and let go at once; where none stands no process holds
// one, and the folder is asked whether one could be made there by a nameless file that is gone again.
FolderLock::Status probeFolderLock(const std::string& targetPath);

// Entries as they stand, a link at the last component never followed: what the history folder needs.
enum class EntryKind { Missing, File, Folder, Link, Other };
EntryKind entryKind(const std::string& path);

struct FolderEntry {
    std::string name;
    EntryKind kind = EntryKind::Other;
    std::uint64_t size = 0;  // of a file; 0 for the rest
};
// The entries of a folder, "." and ".." left out; false when it cannot be listed.
bool listFolder(const std::string& folder, std::vector<FolderEntry>& entries);

enum class FolderStatus { Ready, NotAFolder, Failed };
// Makes the folder when missing, hidden on Windows. NotAFolder when a link (also to a folder) or
// anything else that is no folder stands at path; nothing is made then.
FolderStatus makeHiddenFolder(const std::string& path);

// Removes the folder when it is empty; false otherwise.
bool removeEmptyFolder(const std::string& path);

// A second name for the regular file at existing (a link there is refused, never followed); false when
// the volume refuses links or newPath exists.
bool linkFile(const std::string& existing, const std::string& newPath);

// Whether a file may get a second name that nothing can change afterwards: it has no other name, and
// (on Windows) no program holds it open for writing.
bool soleUnwrittenFile(const std::string& path);

// A new file at path holding bytes, flushed to disk; false, with nothing left at path, when it cannot be
// made or path exists. With like, it takes that file's owner and permission bits (POSIX), never wider.
bool writeNewFile(const std::string& path, std::string_view bytes, const std::string& like = {});

// A new empty file beside path, named as a temporary of a save of path, for a library that writes a file
// itself by name: settleLeftovers removes what a killed command leaves there. Empty when none can be made.
std::string newTemporaryBeside(const std::string& path);

// Appends bytes to the regular file at path (made when missing) and flushes them to disk before true.
// A link, folder, FIFO or device at path is refused, never written through or waited for.
bool appendDurably(const std::string& path, std::string_view bytes);

// Renames the entry at from (a link is moved, not followed) to the name to, which must not exist.
bool moveEntry(const std::string& from, const std::string& to);

// Renames the entry at from over the one at to in one step (a link at to is replaced, never followed).
bool replaceEntry(const std::string& from, const std::string& to);

// Makes the folder's entries (new names, renames) last where the system needs that said.
void syncFolderEntries(const std::string& folder);

// The version of a target that a recorded commit keeps (platform/history.h).
struct PendingVersion;

enum class CommitStatus {
    Done,
    Failed,
    ReadOnly,
    InUse,
    Changed,
    NameTooLong,
    BackupNotAFile,
    BackupReadOnly,  // the .bak may not be written: replacing it anyway would defeat the user's protection
    BackupNotOurs,   // in a folder where only an entry's owner may replace it, the .bak is another user's
    BackupInUse,     // a program holds the .bak open, so it cannot be replaced
};

// What stands at a path as an entry of its folder, a link at it not followed.
struct FoundEntry {
    enum class Kind { None, File, Link, Other };
    Kind kind = Kind::None;
    FileSnapshot snapshot;  // File and Link: of the entry itself
    std::string text;       // File: its content
    bool readOnly = false;  // File: its mode bits (for root too), its read-only attribute or a sticky folder
                            // forbid writing or replacing it
};

// Looks at the entry at path: a File is read whole. Ok whatever stands there (also nothing); Unreadable or
// InUse when a file is there that cannot be read, found then unchanged.
ReadStatus findEntry(const std::string& path, FoundEntry& found);

// Puts bytes at path as a new entry, in one rename of a temporary file in path's folder: a link at path is
// replaced, never followed. The entry must still be what findEntry found (else Changed): nothing (and then
// nothing that appeared meanwhile is replaced), that link, or that file byte for byte. A file keeps its
// mode and, where the process may set them, its owner and group; a new file gets 0666 less the umask. A
// read-only file is ReadOnly, one held against replacing InUse, anything else that is no file or link
// Changed. On anything but Done path is as it was and no temporary file is left. The fault hook is asked
// at Open … Close and Replace.
CommitStatus replaceEntry(const std::string& path, std::string_view bytes, const FoundEntry& found);

// The one step that puts a transfer's result in place with its undo copy path + ".bak": newText goes
// to a short temporary name beside target, the .bak is made from the target's current file (a hard
// link where the system allows it, oldText otherwise), the target is checked to be still as loaded
// (snapshot and content), then the .bak and the target are put in place. On anything but Done both
// the target and the previous .bak are byte for byte as before and no temporary file is left.
// With a version, the old file is also kept there right after that check; on anything but Done it is
// removed again.
CommitStatus commitWithBackup(const std::string& target, std::string_view newText, std::string_view oldText,
                              const FileSnapshot& loaded, const PendingVersion* version = nullptr);

// What commitWithBackup judges before it writes anything, so that a dry run refuses what the real run
// would: the name leaves room for ".bak" (NameTooLong), target (links already followed) is a regular
// file (Changed) the process may write (ReadOnly), and the .bak is absent, a file or a link
// (BackupNotAFile) that the process may write (BackupReadOnly) and replace (BackupNotOurs). Writes nothing.
CommitStatus checkCommit(const std::string& target);

// Whether a file read as oldText (with loaded) may be replaced now, judged as commitWithBackup judges
// its target: still that regular file, byte for byte (else Changed), not read-only (ReadOnly), not held
// against replacing (InUse). Done when it may; nothing is written. A link is judged at its file.
CommitStatus checkReplaceable(const std::string& path, std::string_view oldText, const FileSnapshot& loaded);

// replaceFileContent for a file that was read: newText goes to a temporary file beside path, path is
// judged as by checkReplaceable right before it is replaced. On anything but Done path is as it was and
// no temporary file is left. The fault hook is asked at Open … Close and Replace.
CommitStatus replaceIfUnchanged(const std::string& path, std::string_view newText, std::string_view oldText,
                                const FileSnapshot& loaded);

// What killed commands left beside the file at path (links followed): a commit stopped half way is
// finished or rolled back as the next commit would (the previous .bak put back when the target was never
// replaced), and the temporary files of killed saves of the file, its .bak and its .undo are removed.
// Every command that writes the file calls it under the folder's lock, before it reads the file.
void settleLeftovers(const std::string& path);

// Whether fileName is named as the temporary of a save (of any file), which settleLeftovers of that file
// removes once the save that made it is gone.
bool isSaveTemporary(std::string_view fileName);

// Test seam: a hook asked before each step of replaceFileContent and commitWithBackup (the flush: right
// after it, so that its own result still counts); returning true makes that step fail. Open … Close write
// the new text's temporary file, Backup makes the new undo copy under its temporary name, PlaceBackup
// puts it in place, Replace puts the new text in place, Version keeps the old file in the history (a
// recorded commit only).
enum class WriteStep { Open, Write, Flush, Close, Backup, PlaceBackup, Replace, Version };
using WriteFaultHook = bool (*)(WriteStep step);
void setWriteFaultHook(WriteFaultHook hook);

}  // namespace tessivar
