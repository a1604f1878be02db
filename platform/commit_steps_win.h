#pragma once
// The steps a commit of the Windows file seam is made of: the checks of the target, the temporaries
// beside it and their cleanup. Shared by platform/file_commit_win.cpp and commit_steps_win.cpp only.

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_io.h"
#include "platform/win_handle.h"

namespace tessivar::win::commit {

inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The longest file name NTFS, FAT and the usual shares take, in UTF-16 units.
inline constexpr std::size_t kLongestName = 255;
// What a file created by the rename would otherwise lose; read-only targets are refused before.
inline constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

std::wstring sys(const std::wstring& full);
bool notFound(DWORD error);

// A virus scanner, the indexer or a second transfer reading before it finds the folder locked opens a
// file for a moment, and while it does the file can be neither replaced nor opened for deletion. Such
// failures are tried again for a little under a second before they count.
inline constexpr int kPatience = 12;

inline bool transient(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// Runs attempt until it succeeds, fails for good or patience runs out; the last error stays readable.
template <typename Attempt>
bool patiently(Attempt attempt) {
    for (int round = 1;; ++round) {
        if (attempt()) {
            return true;
        }
        const DWORD error = ::GetLastError();
        if (!transient(error) || round > kPatience) {
            ::SetLastError(error);
            return false;
        }
        ::Sleep(static_cast<DWORD>(10 * round));
    }
}

// A read-only temporary or kept copy is still ours to remove.
bool removeFile(const std::wstring& full);
// One rename, also over an existing file: the entry at to is the old file or the new one, never none.
bool moveOver(const std::wstring& from, const std::wstring& to);

// Another name for an existing file (a hard link), beside it under a temporary name.
bool linkTemporary(const std::wstring& folder, const std::wstring& targetName, char kind, const std::wstring& existing,
                   std::wstring& temp);
bool moveToTemporary(const std::wstring& existing, const std::wstring& folder, const std::wstring& targetName,
                     char kind, std::wstring& temp);
// bytes in a new temporary file, flushed to the disk; on any failure nothing is left and temp is empty.
// Only the new text's file asks the fault hook, so that each save asks it once per step.
bool writeTemporary(const std::wstring& folder, const std::wstring& targetName, char kind, DWORD attributes,
                    const FILETIME* created, std::string_view bytes, bool hooked, std::wstring& temp);
// A file made by the rename gets the permissions its folder hands down; permissions that the user gave
// the target itself are carried over (best effort).
void carryOwnPermissions(const std::wstring& from, const std::wstring& to);

enum class Check { Same, Changed, InUse, Failed };

// Whether target may be replaced: no program holds it open, in any sharing mode.
Check freeToReplace(const std::wstring& target);
// Whether target is still the file that was loaded: identity, size, last write and every byte.
Check stillAsLoaded(const std::wstring& target, std::string_view oldText, const FileSnapshot& loaded);
CommitStatus statusOf(Check check);
// Why a rename over entry (or of it) failed; held is what a holder of entry means for the caller.
CommitStatus renameFailure(DWORD error, const std::wstring& entry, CommitStatus held = CommitStatus::InUse);

// Temporary files that a killed save of this target left in folder (the caller holds the folder's lock).
void removeStale(const std::wstring& folder, const std::wstring& targetName, const std::wstring& target,
                 const std::wstring& bak);
// The replacement temporaries of replaceFileContent and replaceIfUnchanged for any of names, which a
// killed undo or export leaves; only a command holding the folder's lock calls this.
void removeReplacements(const std::wstring& folder, const std::vector<std::wstring>& names);

// The temporary files of one commit. Unless the commit is done they are removed, and the undo copy is
// put back as it was, also when an exception leaves the commit half way. The previous undo copy under
// its kept name is never removed then: when it cannot be moved back, the next save of this target does.
struct Temporaries {
    std::wstring fresh;
    std::wstring backup;
    std::wstring kept;
    std::wstring bak;
    std::wstring folder;
    std::wstring targetName;
    std::wstring version;     // the old file kept in the history, gone again unless done
    bool keptIsLink = false;  // kept is a second name of the .bak, which still stands
    bool placed = false;      // the new undo copy stands at bak
    bool done = false;
    Temporaries() = default;
    Temporaries(const Temporaries&) = delete;
    Temporaries& operator=(const Temporaries&) = delete;
    ~Temporaries();
};

// The target as the commit sees it: absolute, links followed, with its attributes.
struct Target {
    std::wstring path;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    bool exists = false;
};

// false when the path names nothing a file could be saved as.
bool examine(const std::string& spelled, Target& target, DWORD* error);
bool readOnly(const Target& target);
DWORD creationAttributes(const Target& target);
// Why examine could not look at the target: a program holds it, or it is not what it was.
CommitStatus unexamined(const Target& target, DWORD error);

}  // namespace tessivar::win::commit
