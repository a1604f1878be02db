// The commits of the Windows file seam, each made of the steps in commit_steps_win.h: the save with its
// undo copy and its check, the plain and the checked replacement, and the replacement of an entry.

#include <windows.h>
// Needs the types of windows.h.
#include <aclapi.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/commit_steps_win.h"
#include "platform/file_io.h"
#include "platform/file_io_common.h"
#include "platform/history_commit.h"
#include "platform/text.h"
#include "platform/win_handle.h"
#include "platform/win_paths.h"

namespace tessivar {

// The steps, shared with commit_steps_win.cpp.
using namespace win::commit;
using win::Handle;

bool replaceFileContent(const std::string& path, std::string_view bytes) {
    Target target;
    DWORD error = ERROR_SUCCESS;
    if (!examine(path, target, &error) || readOnly(target)) {
        return false;
    }
    Temporaries temps;
    if (!writeTemporary(win::folderOf(target.path), win::nameOf(target.path), detail::kReplacement,
                        creationAttributes(target), target.exists ? &target.data.ftCreationTime : nullptr, bytes, true,
                        temps.fresh)) {
        return false;
    }
    if (target.exists) {
        carryOwnPermissions(target.path, temps.fresh);
    }
    if (detail::stepFails(WriteStep::Replace) || !moveOver(temps.fresh, target.path)) {
        return false;
    }
    temps.fresh.clear();
    return true;
}

CommitStatus checkCommit(const std::string& path) {
    Target target;
    DWORD error = ERROR_SUCCESS;
    if (!examine(path, target, &error)) {
        return unexamined(target, error);
    }
    // Counted in UTF-16 units, as the file systems of Windows count.
    if (win::nameOf(target.path).size() + 4 > kLongestName) {
        return CommitStatus::NameTooLong;
    }
    if (!target.exists) {
        return CommitStatus::Changed;
    }
    if (readOnly(target)) {
        return CommitStatus::ReadOnly;
    }
    const DWORD bakAttributes = ::GetFileAttributesW(sys(target.path + L".bak").c_str());
    if (bakAttributes == INVALID_FILE_ATTRIBUTES) {
        return notFound(::GetLastError()) ? CommitStatus::Done : CommitStatus::Failed;
    }
    // A rename replaces a file or a link as an entry, never a folder.
    if ((bakAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return CommitStatus::BackupNotAFile;
    }
    // The user protected it, as the undo respects.
    if ((bakAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return CommitStatus::BackupReadOnly;
    }
    // A held .bak cannot be replaced, and a second name of it could not be removed again.
    if (freeToReplace(target.path + L".bak") == Check::InUse) {
        return CommitStatus::BackupInUse;
    }
    // Replacing the entry takes the right to delete it; without it the kept second name of the .bak
    // could not be removed again either.
    const bool deletable = patiently([&] {
        const Handle probe(::CreateFileW(sys(target.path + L".bak").c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        return probe.valid();
    });
    if (!deletable && ::GetLastError() == ERROR_ACCESS_DENIED) {
        return CommitStatus::BackupNotOurs;
    }
    return CommitStatus::Done;
}

CommitStatus commitWithBackup(const std::string& path, std::string_view newText, std::string_view oldText,
                              const FileSnapshot& loaded, const PendingVersion* version) {
    Target target;
    DWORD error = ERROR_SUCCESS;
    if (!examine(path, target, &error)) {
        return unexamined(target, error);
    }
    // Counted in UTF-16 units, as the file systems of Windows count.
    const std::wstring folder = win::folderOf(target.path);
    const std::wstring name = win::nameOf(target.path);
    if (name.size() + 4 > kLongestName) {
        return CommitStatus::NameTooLong;
    }
    const std::wstring bak = target.path + L".bak";
    removeStale(folder, name, target.path, bak);
    if (const CommitStatus status = checkCommit(path); status != CommitStatus::Done) {
        return status;
    }
    if (!target.exists) {
        return CommitStatus::Changed;
    }
    if (readOnly(target)) {
        return CommitStatus::ReadOnly;
    }
    const DWORD bakAttributes = ::GetFileAttributesW(sys(bak).c_str());
    const bool hadBak = bakAttributes != INVALID_FILE_ATTRIBUTES;
    if (!hadBak && !notFound(::GetLastError())) {
        return CommitStatus::Failed;
    }
    // A rename replaces a file or a link as an entry, never a folder.
    if (hadBak && (bakAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return CommitStatus::BackupNotAFile;
    }

    Temporaries temps;
    if (!writeTemporary(folder, name, detail::kNewText, creationAttributes(target), &target.data.ftCreationTime,
                        newText, true, temps.fresh)) {
        return CommitStatus::Failed;
    }
    carryOwnPermissions(target.path, temps.fresh);
    if (const Check free = freeToReplace(target.path); free != Check::Same) {
        return statusOf(free);
    }
    // The undo copy is the target's own file under a second name where the volume allows it, so it
    // keeps the target's attributes and security; a copy of the loaded text otherwise. The check comes
    // after it, so that the bytes checked are the ones the undo copy holds.
    if (detail::stepFails(WriteStep::Backup)) {
        return CommitStatus::Failed;
    }
    // Asked before the .bak's link adds a name: a version may be a link only of a file that had no other
    // name and that no program holds open for writing, since a write there would change the version.
    const bool versionMayLink =
        version != nullptr && !version->versionPath.empty() && soleUnwrittenFile(wideToUtf8(target.path));
    if (!linkTemporary(folder, name, detail::kNewBackup, target.path, temps.backup)) {
        if (!writeTemporary(folder, name, detail::kNewBackup, creationAttributes(target), nullptr, oldText, false,
                            temps.backup)) {
            return CommitStatus::Failed;
        }
        carryOwnPermissions(target.path, temps.backup);
    }
    if (const Check same = stillAsLoaded(target.path, oldText, loaded); same != Check::Same) {
        return statusOf(same);
    }
    if (version != nullptr && !version->versionPath.empty()) {
        if (detail::stepFails(WriteStep::Version) ||
            !detail::keepVersionInCommit(wideToUtf8(target.path), oldText, *version, versionMayLink)) {
            return CommitStatus::Failed;
        }
        if (win::fullPath(version->versionPath, temps.version) != win::PathStatus::Ok) {
            temps.version.clear();
        }
    }

    // The previous undo copy stays reachable until the target is in place: a second name of it where
    // possible (the .bak is never missing), else the entry itself moved aside.
    temps.bak = bak;
    temps.folder = folder;
    temps.targetName = name;
    if (hadBak) {
        const bool linkable = (bakAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
        temps.keptIsLink = linkable && linkTemporary(folder, name, detail::kKeptBackup, bak, temps.kept);
        if (!temps.keptIsLink && !moveToTemporary(bak, folder, name, detail::kKeptBackup, temps.kept)) {
            return renameFailure(::GetLastError(), bak, CommitStatus::BackupInUse);
        }
    }
    if (detail::stepFails(WriteStep::PlaceBackup)) {
        return CommitStatus::Failed;
    }
    if (!moveOver(temps.backup, bak)) {
        return renameFailure(::GetLastError(), bak, CommitStatus::BackupInUse);
    }
    temps.backup.clear();
    temps.placed = true;

    if (detail::stepFails(WriteStep::Replace) || !moveOver(temps.fresh, target.path)) {
        return renameFailure(::GetLastError(), target.path);
    }
    temps.fresh.clear();
    temps.done = true;
    return CommitStatus::Done;
}

namespace {

// The file a path names, for a file that was read: Done when it is still a file.
CommitStatus examineRead(const std::string& path, Target& target) {
    DWORD error = ERROR_SUCCESS;
    if (examine(path, target, &error) && target.exists) {
        return CommitStatus::Done;
    }
    if (error == ERROR_SHARING_VIOLATION) {
        return CommitStatus::InUse;
    }
    return target.exists || notFound(error) ? CommitStatus::Changed : CommitStatus::Failed;
}

CommitStatus replaceable(const Target& target, std::string_view oldText, const FileSnapshot& loaded) {
    if (readOnly(target)) {
        return CommitStatus::ReadOnly;
    }
    if (const Check free = freeToReplace(target.path); free != Check::Same) {
        return statusOf(free);
    }
    return statusOf(stillAsLoaded(target.path, oldText, loaded));
}

}  // namespace

CommitStatus checkReplaceable(const std::string& path, std::string_view oldText, const FileSnapshot& loaded) {
    Target target;
    const CommitStatus found = examineRead(path, target);
    return found == CommitStatus::Done ? replaceable(target, oldText, loaded) : found;
}

CommitStatus replaceIfUnchanged(const std::string& path, std::string_view newText, std::string_view oldText,
                                const FileSnapshot& loaded) {
    Target target;
    if (const CommitStatus found = examineRead(path, target); found != CommitStatus::Done) {
        return found;
    }
    if (readOnly(target)) {
        return CommitStatus::ReadOnly;
    }
    Temporaries temps;
    if (!writeTemporary(win::folderOf(target.path), win::nameOf(target.path), detail::kReplacement,
                        creationAttributes(target), &target.data.ftCreationTime, newText, true, temps.fresh)) {
        return CommitStatus::Failed;
    }
    carryOwnPermissions(target.path, temps.fresh);
    // Checked after the temporary file is written, so that the moment between check and rename is short.
    if (const CommitStatus status = replaceable(target, oldText, loaded); status != CommitStatus::Done) {
        return status;
    }
    if (detail::stepFails(WriteStep::Replace)) {
        return CommitStatus::Failed;
    }
    if (!moveOver(temps.fresh, target.path)) {
        return renameFailure(::GetLastError(), target.path);
    }
    temps.fresh.clear();
    temps.done = true;
    return CommitStatus::Done;
}

void settleLeftovers(const std::string& path) {
    Target target;
    DWORD error = ERROR_SUCCESS;
    // A file not there (yet, or any more) may still have what a killed save of it left, as on POSIX.
    if (!examine(path, target, &error) || target.path.empty()) {
        return;
    }
    const std::wstring folder = win::folderOf(target.path);
    const std::wstring name = win::nameOf(target.path);
    removeStale(folder, name, target.path, target.path + L".bak");
    removeReplacements(folder, {name, name + L".bak", name + L".undo"});
}

bool removeFile(const std::string& path) {
    std::wstring full;
    if (win::fullPath(path, full) != win::PathStatus::Ok || win::isDeviceForm(full)) {
        return false;
    }
    return removeFile(full) || ::GetFileAttributesW(sys(full).c_str()) == INVALID_FILE_ATTRIBUTES;
}

namespace {

// Identity of the entry itself, a link at full opened as the link.
bool entrySnapshot(const std::wstring& full, FileSnapshot& snapshot) {
    const Handle entry(::CreateFileW(sys(full).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return entry.valid() && win::snapshotOf(entry.get(), snapshot);
}

// Whether the entry at full is still what findEntry found and may be replaced.
CommitStatus stillFound(const std::wstring& full, const FoundEntry& found) {
    const DWORD attributes = ::GetFileAttributesW(sys(full).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return found.kind == FoundEntry::Kind::None && notFound(::GetLastError()) ? CommitStatus::Done
                                                                                  : CommitStatus::Changed;
    }
    FileSnapshot now;
    switch (found.kind) {
        case FoundEntry::Kind::Link:
            return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && entrySnapshot(full, now) &&
                           now.identity == found.snapshot.identity
                       ? CommitStatus::Done
                       : CommitStatus::Changed;
        case FoundEntry::Kind::File:
            if ((attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
                return CommitStatus::Changed;
            }
            if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
                return CommitStatus::ReadOnly;
            }
            if (const Check free = freeToReplace(full); free != Check::Same) {
                return statusOf(free);
            }
            return statusOf(stillAsLoaded(full, found.text, found.snapshot));
        case FoundEntry::Kind::None:
        case FoundEntry::Kind::Other:
            break;
    }
    return CommitStatus::Changed;
}

}  // namespace

ReadStatus findEntry(const std::string& path, FoundEntry& found) {
    std::wstring full;
    if (const ReadStatus status = win::fullPathToRead(path, full); status != ReadStatus::Ok) {
        return status;
    }
    FoundEntry entry;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (win::isDeviceForm(full)) {
        entry.kind = FoundEntry::Kind::Other;
    } else if (!::GetFileAttributesExW(sys(full).c_str(), GetFileExInfoStandard, &data)) {
        const DWORD error = ::GetLastError();
        if (!notFound(error)) {
            return error == ERROR_SHARING_VIOLATION ? ReadStatus::InUse : ReadStatus::Unreadable;
        }
    } else if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        entry.kind = FoundEntry::Kind::Link;
        if (!entrySnapshot(full, entry.snapshot)) {
            return ReadStatus::Unreadable;
        }
    } else if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        entry.kind = FoundEntry::Kind::Other;
    } else {
        switch (const ReadStatus read = readRegularFile(path, entry.text, &entry.snapshot)) {
            case ReadStatus::Ok:
                entry.kind = FoundEntry::Kind::File;
                entry.readOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
                break;
            case ReadStatus::NotRegular:
                entry.kind = FoundEntry::Kind::Other;
                break;
            default:
                return read;
        }
    }
    found = std::move(entry);
    return ReadStatus::Ok;
}

CommitStatus replaceEntry(const std::string& path, std::string_view bytes, const FoundEntry& found) {
    if (found.kind == FoundEntry::Kind::Other) {
        return CommitStatus::Changed;
    }
    if (found.kind == FoundEntry::Kind::File && found.readOnly) {
        return CommitStatus::ReadOnly;
    }
    std::wstring full;
    if (win::fullPath(path, full) != win::PathStatus::Ok || win::isDeviceForm(full) || win::nameOf(full).empty()) {
        return CommitStatus::Failed;
    }
    const bool keeps = found.kind == FoundEntry::Kind::File;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (keeps && !::GetFileAttributesExW(sys(full).c_str(), GetFileExInfoStandard, &data)) {
        return CommitStatus::Changed;
    }
    const DWORD kept = keeps ? (data.dwFileAttributes & kKeptAttributes) : 0;
    Temporaries temps;
    if (!writeTemporary(win::folderOf(full), win::nameOf(full), detail::kReplacement,
                        kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL, keeps ? &data.ftCreationTime : nullptr, bytes, true,
                        temps.fresh)) {
        return CommitStatus::Failed;
    }
    if (keeps) {
        carryOwnPermissions(full, temps.fresh);
    }
    // Checked after the temporary file is written, so that the moment between check and rename is short.
    if (const CommitStatus status = stillFound(full, found); status != CommitStatus::Done) {
        return status;
    }
    if (detail::stepFails(WriteStep::Replace)) {
        return CommitStatus::Failed;
    }
    // Where nothing stood, a file that appeared meanwhile is not replaced; a link is replaced as an entry.
    if (found.kind == FoundEntry::Kind::None) {
        if (!::MoveFileExW(sys(temps.fresh).c_str(), sys(full).c_str(), MOVEFILE_WRITE_THROUGH)) {
            const DWORD error = ::GetLastError();
            return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? CommitStatus::Changed
                                                                               : CommitStatus::Failed;
        }
    } else if (!moveOver(temps.fresh, full)) {
        return renameFailure(::GetLastError(), full);
    }
    temps.fresh.clear();
    temps.done = true;
    return CommitStatus::Done;
}

}  // namespace tessivar
