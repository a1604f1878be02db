// The lock of a folder's transfers (Windows): a lock file that stays, opened without sharing.

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/file_io.h"
#include "platform/file_io_common.h"
#include "platform/file_io_win.h"
#include "platform/text.h"
#include "platform/win_handle.h"
#include "platform/win_paths.h"

namespace tessivar {

namespace {

using win::Handle;
using win::kShareAll;

}  // namespace

FolderLock::Status FolderLock::acquire(const std::string& targetPath) {
    release();
    std::wstring full;
    if (win::fullPath(targetPath, full) != win::PathStatus::Ok || win::isDeviceForm(full)) {
        return Status::Failed;
    }
    std::wstring name;
    utf8ToWide(detail::kLockName, name);
    const std::wstring lock = win::systemForm(win::folderOf(full) + L'\\' + name);
    // No sharing at all: while this handle is open every other open of the file fails, in this process
    // and in any other, and the system closes it when the process dies. A link standing there is opened
    // as it is, never followed, and refused like a folder or a device.
    const HANDLE h = ::CreateFileW(lock.c_str(), GENERIC_READ, 0, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_SHARING_VIOLATION) {
            return Status::Busy;
        }
        const DWORD attributes = ::GetFileAttributesW(lock.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Status::NotAFile
                                                                                                     : Status::Failed;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        ::CloseHandle(h);
        return Status::NotAFile;
    }
    handle_ = reinterpret_cast<std::intptr_t>(h);
    return Status::Held;
}

FolderLock::Status probeFolderLock(const std::string& targetPath) {
    std::wstring full;
    if (win::fullPath(targetPath, full) != win::PathStatus::Ok || win::isDeviceForm(full)) {
        return FolderLock::Status::Failed;
    }
    std::wstring name;
    utf8ToWide(detail::kLockName, name);
    const std::wstring folder = win::folderOf(full);
    const DWORD attributes = ::GetFileAttributesW(win::systemForm(folder + L'\\' + name).c_str());
    const DWORD error = ::GetLastError();
    if (attributes != INVALID_FILE_ATTRIBUTES || (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)) {
        FolderLock lock;
        return lock.acquire(targetPath);
    }
    // Gone when its handle closes, also when the process dies first.
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        std::wstring temp;
        utf8ToWide(detail::temporaryName(detail::kLockName, detail::kReplacement, ::GetCurrentProcessId(), attempt),
                   temp);
        const HANDLE h =
            ::CreateFileW(win::systemForm(folder + L'\\' + temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            ::CloseHandle(h);
            return FolderLock::Status::Held;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    return FolderLock::Status::Failed;
}

void FolderLock::release() {
    if (handle_ != kNone) {
        ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
        handle_ = kNone;
    }
}
}  // namespace tessivar
