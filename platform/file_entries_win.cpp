// Entries as they stand, links never followed: what the history folder needs (Windows).

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_io.h"
#include "platform/file_io_common.h"
#include "platform/file_io_win.h"
#include "platform/text.h"
#include "platform/win_handle.h"
#include "platform/win_paths.h"

namespace tessivar {

namespace {

using win::Handle;
using win::join;
using win::kShareAll;
using win::statusOfError;
using win::systemPathOf;

}  // namespace

namespace {

// The reparse bit is tested first because a junction or directory symlink carries the folder bit
// too: attributes 0x410 hold 0x400 and 0x10 and must give Link, or callers would list or remove
// through it.
EntryKind kindOf(DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return EntryKind::Link;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return EntryKind::Folder;
    }
    return (attributes & FILE_ATTRIBUTE_DEVICE) != 0 ? EntryKind::Other : EntryKind::File;
}

// Opens the entry itself, a link not followed, and refuses anything but a file on a disk.
HANDLE openEntry(const std::wstring& system, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    // FILE_FLAG_OPEN_REPARSE_POINT gives a handle to the link itself, so the check below sees the
    // link's attributes and not its target's.
    const HANDLE h = ::CreateFileW(system.c_str(), access, share, nullptr, disposition,
                                   flags | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return h;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    // Asked of the open handle and not of the path, so what was checked is what the caller goes on
    // to use. The error is set after CloseHandle, which could otherwise overwrite it.
    if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h, &info) ||
        kindOf(info.dwFileAttributes) != EntryKind::File) {
        ::CloseHandle(h);
        ::SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

}  // namespace

EntryKind entryKind(const std::string& path) {
    const std::wstring system = systemPathOf(path);
    if (system.empty()) {
        return EntryKind::Missing;
    }
    const DWORD attributes = ::GetFileAttributesW(system.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Errors other than those counted as Missing give Other, so that a failed query is not
        // taken for a free name.
        return statusOfError(::GetLastError()) == ReadStatus::Missing ? EntryKind::Missing : EntryKind::Other;
    }
    return kindOf(attributes);
}

bool listFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
    entries.clear();
    const std::wstring system = systemPathOf(folder);
    // A link to a folder has kind Link and is refused here, as the search below would list its
    // target. The list is already cleared, so it is empty on this return.
    if (system.empty() || entryKind(folder) != EntryKind::Folder) {
        return false;
    }
    WIN32_FIND_DATAW found{};
    const HANDLE search =
        ::FindFirstFileExW((system + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    do {
        const std::wstring_view name = found.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        FolderEntry entry;
        entry.name = wideToUtf8(name);
        entry.kind = kindOf(found.dwFileAttributes);
        if (entry.kind == EntryKind::File) {
            // Windows reports the size as two 32-bit halves: a file of 4294967301 bytes comes as
            // high 1 and low 5.
            entry.size = join(found.nFileSizeHigh, found.nFileSizeLow);
        }
        entries.push_back(std::move(entry));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return true;
}

FolderStatus makeHiddenFolder(const std::string& path) {
    const std::wstring system = systemPathOf(path);
    if (system.empty()) {
        return FolderStatus::Failed;
    }
    // Only a folder made by this call is hidden; one that already stood keeps its attributes. They
    // are read first because SetFileAttributesW replaces the whole set.
    if (::CreateDirectoryW(system.c_str(), nullptr)) {
        const DWORD attributes = ::GetFileAttributesW(system.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            ::SetFileAttributesW(system.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN);
        }
    } else if (::GetLastError() != ERROR_ALREADY_EXISTS) {
        return FolderStatus::Failed;
    }
    return detail::folderMade(path);
}

bool removeEmptyFolder(const std::string& path) {
    const std::wstring system = systemPathOf(path);
    // RemoveDirectoryW itself refuses a folder with entries, but would remove a junction, hence
    // the check of the kind.
    return !system.empty() && entryKind(path) == EntryKind::Folder && ::RemoveDirectoryW(system.c_str()) != 0;
}

bool linkFile(const std::string& existing, const std::string& newPath) {
    const std::wstring from = systemPathOf(existing);
    const std::wstring to = systemPathOf(newPath);
    // CreateHardLinkW takes the new name first. It fails if that name exists or lies on another
    // volume.
    return !from.empty() && !to.empty() && entryKind(existing) == EntryKind::File &&
           ::CreateHardLinkW(to.c_str(), from.c_str(), nullptr) != 0;
}

bool soleUnwrittenFile(const std::string& path) {
    const std::wstring system = systemPathOf(path);
    if (system.empty()) {
        return false;
    }
    // Without write sharing: the open fails while any program has the file open for writing.
    const Handle file(
        openEntry(system, FILE_READ_ATTRIBUTES | GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING, 0));
    BY_HANDLE_FILE_INFORMATION info{};
    // A file given a second name by linkFile counts 2 links and yields false.
    return file.valid() && ::GetFileInformationByHandle(file.get(), &info) && info.nNumberOfLinks == 1;
}

// The third argument is unused: the new file takes its access rights from the folder, where the
// POSIX version copies owner and mode.
bool writeNewFile(const std::string& path, std::string_view bytes, const std::string&) {
    const std::wstring system = systemPathOf(path);
    if (system.empty()) {
        return false;
    }
    // CREATE_NEW fails on an existing entry, so the deletion below can only concern a file this
    // call created.
    const HANDLE file =
        ::CreateFileW(system.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool written = win::writeAll(file, bytes) && ::FlushFileBuffers(file);
    // CloseHandle comes first in the condition so that it runs even after a failed write; opened
    // without sharing, the file could not be deleted while the handle is open.
    if (!::CloseHandle(file) || !written) {
        ::DeleteFileW(system.c_str());
        return false;
    }
    return true;
}

// OPEN_ALWAYS creates the file on the first append. With FILE_APPEND_DATA but no FILE_WRITE_DATA,
// writes land at the end.
bool appendDurably(const std::string& path, std::string_view bytes) {
    const std::wstring system = systemPathOf(path);
    if (system.empty()) {
        return false;
    }
    // Appends only; others may read the journal meanwhile, never write it.
    const Handle file(openEntry(system, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, FILE_SHARE_READ,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL));
    return file.valid() && win::writeAll(file.get(), bytes) && ::FlushFileBuffers(file.get());
}

// MOVEFILE_COPY_ALLOWED is not given either, so a move to another volume fails instead of becoming
// a copy.
bool moveEntry(const std::string& from, const std::string& to) {
    const std::wstring source = systemPathOf(from);
    const std::wstring target = systemPathOf(to);
    // Without MOVEFILE_REPLACE_EXISTING: an entry at to makes it fail.
    return !source.empty() && !target.empty() &&
           ::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

// Unlike moveEntry, this takes the place of a file at the target; a folder there still makes it
// fail.
bool replaceEntry(const std::string& from, const std::string& to) {
    const std::wstring source = systemPathOf(from);
    const std::wstring target = systemPathOf(to);
    return !source.empty() && !target.empty() &&
           ::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void syncFolderEntries(const std::string&) {
    // NTFS logs its entries itself; MOVEFILE_WRITE_THROUGH covers the renames.
}

}  // namespace tessivar
