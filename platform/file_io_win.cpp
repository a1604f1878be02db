/*
 * Carries file access over to the Win32 API: UTF-8 paths become full wide paths, and files are
 * read, written, linked, moved, listed and locked through them. A path goes through fullPath,
 * which checks it, then systemForm, which adds the long-path prefix where needed, and then to a
 * wide system call; systemPathOf joins the two steps and gives the empty text on failure. Opened
 * files are judged again by their handle, because the entry behind a name can change between a
 * look and an open. Errors travel through GetLastError, so it has to be read before another system
 * call overwrites it. The state kept from one call to the next is the handle of FolderLock, set by
 * acquire and closed by release.
 */
#include <windows.h>

#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "platform/file_io_common.h"
#include "platform/text.h"
#include "platform/win_handle.h"
#include "platform/win_paths.h"

namespace tessivar {

namespace win {

namespace {

// The limits of the system's own path handling, checked here because not every file system (nor Wine)
// reports them, and a name that cannot exist would otherwise read as missing.
constexpr std::size_t kLongestPath = 32767 - 8;
// Counted in wide characters of one name between slashes, not in UTF-8 bytes.
constexpr std::size_t kLongestComponent = 255;

// Checks the whole length first, then each piece between slashes of either kind. The total of
// 32759 leaves room for what systemForm adds, at most six characters net for a share path.
bool withinLimits(std::wstring_view full) {
    if (full.size() > kLongestPath) {
        return false;
    }
    std::size_t start = 0;
    // The test is <= so that a trailing slash ends cleanly: for "C:\ab\" the pieces are 0-2 and
    // 3-5, then an empty one at 6, after which start is 7 and the loop stops. Empty pieces pass.
    while (start <= full.size()) {
        std::size_t end = full.find_first_of(L"\\/", start);
        if (end == std::wstring_view::npos) {
            end = full.size();
        }
        if (end - start > kLongestComponent) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace

// Writes full only when it returns Ok. The path need not exist, since the name is worked out from
// the text and the working folder.
PathStatus fullPath(const std::string& path, std::wstring& full) {
    std::wstring wide;
    // An embedded NUL has to be refused here: the system calls take c_str() and would stop at it,
    // naming another file than the caller asked for.
    if (path.empty() || !utf8ToWide(path, wide) || wide.find(L'\0') != std::wstring::npos) {
        return PathStatus::NotText;
    }
    if (wide.starts_with(L"\\\\?\\")) {
        if (!withinLimits(wide)) {
            return PathStatus::TooLong;
        }
        full = std::move(wide);
        return PathStatus::Ok;
    }
    // The working folder may change between the two calls, so the length is asked again until it fits.
    std::wstring buffer(MAX_PATH, L'\0');
    for (int round = 0; round < 4; ++round) {
        const DWORD n = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (n == 0) {
            return PathStatus::TooLong;
        }
        // On success the call returns the length without the terminator, so less than the buffer;
        // otherwise it returns the size needed with it. A result of 300 characters first gives 301
        // against a buffer of 260, then 300 against one of 301.
        if (n < buffer.size()) {
            buffer.resize(n);
            if (!withinLimits(buffer)) {
                return PathStatus::TooLong;
            }
            full = std::move(buffer);
            return PathStatus::Ok;
        }
        buffer.assign(n, L'\0');
    }
    // Still growing after four rounds counts as too long, so a working folder that keeps changing
    // cannot hold the caller here.
    return PathStatus::TooLong;
}

bool isDeviceForm(std::wstring_view full) {
    return full.starts_with(L"\\\\.\\");
}

std::wstring systemForm(const std::wstring& full) {
    if (full.size() < MAX_PATH || full.starts_with(L"\\\\?\\") || isDeviceForm(full)) {
        return full;
    }
    if (full.starts_with(L"\\\\")) {
        // A share swaps its two leading backslashes for the UNC prefix: \\server\share\a becomes
        // \\?\UNC\server\share\a.
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return L"\\\\?\\" + full;
}

// The result has no trailing backslash: "C:\a.xml" gives "C:", which by itself would mean the
// current folder of that drive. Callers must put a backslash before the name they append.
std::wstring folderOf(const std::wstring& full) {
    const std::size_t slash = full.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : full.substr(0, slash);
}

std::wstring nameOf(const std::wstring& full) {
    const std::size_t slash = full.find_last_of(L'\\');
    return slash == std::wstring::npos ? full : full.substr(slash + 1);
}

// WriteFile takes a 32-bit count, so larger data goes out in pieces of at most 1 GiB, and a short
// write goes on from where it stopped. A call that reports success with nothing written counts as
// failure, or the loop would never end. Empty input succeeds without a call.
bool writeAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > (1U << 30) ? (1U << 30) : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) {
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

// Turns a refused path into what a reader reports. Text that can name no file reads as Missing,
// while a path over the limits reads as Unreadable, so that it is not taken for an absent file.
ReadStatus fullPathToRead(const std::string& path, std::wstring& full) {
    switch (fullPath(path, full)) {
        case PathStatus::NotText:
            return ReadStatus::Missing;
        case PathStatus::TooLong:
            return ReadStatus::Unreadable;
        case PathStatus::Ok:
            break;
    }
    return ReadStatus::Ok;
}

}  // namespace win

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

using win::Handle;

// The form the file functions take, or the empty text when the path names nothing they could open.
std::wstring systemPathOf(const std::string& path) {
    // Device names pass through here unchanged; a function that must not open one has to test
    // isDeviceForm itself.
    std::wstring full;
    return win::fullPath(path, full) == win::PathStatus::Ok ? win::systemForm(full) : std::wstring();
}

// Sorts errors into three answers: the name leads nowhere, which includes a drive that is not
// ready and a share that is not found; another program holds the file; or anything else, such as
// denied access, which says nothing about whether the file exists.
ReadStatus statusOfError(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_DIRECTORY:
        case ERROR_NOT_READY:
            return ReadStatus::Missing;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return ReadStatus::InUse;
        default:
            return ReadStatus::Unreadable;
    }
}

std::uint64_t join(DWORD high, DWORD low) {
    // The cast has to come before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4294967301.
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

// Volume serial and file index together identify the file itself, so two hard links to it give
// equal identities. The modified time stays in raw 100 ns ticks, unlike the seconds that
// modifiedSeconds returns.
FileSnapshot snapshotFrom(const BY_HANDLE_FILE_INFORMATION& info) {
    FileSnapshot s;
    s.identity.volume = info.dwVolumeSerialNumber;
    s.identity.file = join(info.nFileIndexHigh, info.nFileIndexLow);
    s.size = join(info.nFileSizeHigh, info.nFileSizeLow);
    s.modified =
        static_cast<std::int64_t>(join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
    return s;
}

// Reads from the current position to the end.
ReadStatus readToEnd(HANDLE file, std::uint64_t sizeHint, std::string& data) {
    // Set by the callback below, which can itself hand back just -1; this carries the reason out
    // past readGrowing.
    ReadStatus failed = ReadStatus::Unreadable;
    const bool read = detail::readGrowing(sizeHint, data, [&](char* into, std::size_t room) -> std::int64_t {
        const DWORD want = room > (1U << 30) ? (1U << 30) : static_cast<DWORD>(room);
        DWORD got = 0;
        if (!::ReadFile(file, into, want, &got, nullptr)) {
            // The file is already open, so an error that statusOfError would call Missing is
            // reported as Unreadable here. InUse stays apart, as a locked range may be released
            // later.
            failed = statusOfError(::GetLastError()) == ReadStatus::InUse ? ReadStatus::InUse : ReadStatus::Unreadable;
            return -1;
        }
        return got;
    });
    return read ? ReadStatus::Ok : failed;
}

}  // namespace

namespace {

// Whether path still names the file of handle. Wine drops trailing dots and blanks from the final name
// ("t.xml." comes back as "t.xml"), which then names another file or none.
bool namesSameFile(HANDLE handle, const std::wstring& path) {
    // The backup flag is what lets CreateFileW open a folder as well as a file. Both handles are
    // open while the identities are compared, so neither file index can be given to another file
    // in between.
    const Handle other(::CreateFileW(win::systemForm(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION a{};
    BY_HANDLE_FILE_INFORMATION b{};
    return other.valid() && ::GetFileInformationByHandle(handle, &a) && ::GetFileInformationByHandle(other.get(), &b) &&
           snapshotFrom(a).identity == snapshotFrom(b).identity;
}

}  // namespace

// Opens the path with links followed, asks the system for the name behind the handle, and checks
// that this name leads back to the same file. real may already be filled when that last check
// fails, so callers may use it only when this returns true.
bool win::finalPath(const std::wstring& full, std::wstring& real) {
    const Handle file(::CreateFileW(win::systemForm(full).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    // A pipe or a console can be opened by name too, but has no final path on a disk.
    if (!file.valid() || ::GetFileType(file.get()) != FILE_TYPE_DISK) {
        return false;
    }
    std::wstring buffer(MAX_PATH, L'\0');
    for (int round = 0; round < 4; ++round) {
        const DWORD n = ::GetFinalPathNameByHandleW(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) {
            return false;
        }
        if (n < buffer.size()) {
            buffer.resize(n);
            // Back to the plain form, which systemForm lengthens again where needed, unless the plain
            // form would name another file: a name with trailing dots or blanks ("t.xml." is not
            // "t.xml") or a reserved one (aux.xml is a device unless spelled with \\?\).
            std::wstring plain;
            if (buffer.starts_with(L"\\\\?\\UNC\\")) {
                plain = L"\\\\" + buffer.substr(8);
            } else if (buffer.starts_with(L"\\\\?\\")) {
                plain = buffer.substr(4);
            } else {
                plain = buffer;
            }
            std::wstring again;
            // The plain form is kept only when fullPath gives it back unchanged. For
            // \\?\C:\d\t.xml. the plain text C:\d\t.xml. comes back without its last dot, the two
            // differ, and the prefixed name is kept.
            const bool plainHolds = win::fullPath(wideToUtf8(plain), again) == win::PathStatus::Ok && again == plain;
            real = plainHolds ? std::move(plain) : std::move(buffer);
            return namesSameFile(file.get(), real);
        }
        buffer.assign(n, L'\0');
    }
    return false;
}

// Leaves snapshot untouched when the handle cannot be queried.
bool win::snapshotOf(void* handle, FileSnapshot& snapshot) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(static_cast<HANDLE>(handle), &info)) {
        return false;
    }
    snapshot = snapshotFrom(info);
    return true;
}

// The caller owns the stream and closes it. The mode is converted as well, because _wfopen takes
// both texts wide. Null stands for an unusable path as well as for a failed open.
std::FILE* openFile(const std::string& path, const char* mode) {
    const std::wstring system = systemPathOf(path);
    std::wstring wideMode;
    if (system.empty() || !utf8ToWide(mode, wideMode)) {
        return nullptr;
    }
    return ::_wfopen(system.c_str(), wideMode.c_str());
}

// Asks about the entry itself, so a folder counts, and so does a symbolic link whose target is
// gone. An entry whose attributes cannot be read gives false.
bool pathExists(const std::string& path) {
    const std::wstring system = systemPathOf(path);
    return !system.empty() && ::GetFileAttributesW(system.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool isDirectory(const std::string& path) {
    const std::wstring system = systemPathOf(path);
    const DWORD a = system.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(system.c_str());
    // The failure value has every bit set, so without the first test a missing path would pass as
    // a folder. A link to a folder carries the folder bit too and gives true here, whereas
    // entryKind calls it a Link.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Works on the text alone and follows no links. A path that cannot be made full is handed back as
// it came, so the result is not certain to be absolute.
std::string absolutePath(const std::string& path) {
    std::wstring full;
    return win::fullPath(path, full) == win::PathStatus::Ok ? wideToUtf8(full) : path;
}

// Falls back in steps: the path with links resolved, else the full path, as for a file not yet
// created, else the input unchanged.
std::string resolvedPath(const std::string& path) {
    std::wstring full;
    if (win::fullPath(path, full) != win::PathStatus::Ok) {
        return path;
    }
    std::wstring real;
    if (!win::isDeviceForm(full) && win::finalPath(full, real)) {
        return wideToUtf8(real);
    }
    return wideToUtf8(full);
}

namespace {

// Looks at the attributes, opens, judges the handle again and then reads. bytes and snapshot are
// filled at the very end, so a failed read leaves the caller's earlier values in place.
ReadStatus readWhole(const std::string& path, bool noFollow, std::string& bytes, FileSnapshot* snapshot) {
    std::wstring full;
    if (const ReadStatus status = win::fullPathToRead(path, full); status != ReadStatus::Ok) {
        return status;
    }
    // CON, NUL, COM1 and the like come back from GetFullPathNameW as \\.\ names.
    if (win::isDeviceForm(full)) {
        return ReadStatus::NotRegular;
    }
    const std::wstring system = win::systemForm(full);
    // The look before the open gives folders their own answer: opening one without the backup flag
    // fails with access denied, which would read as Unreadable instead of NotRegular.
    const DWORD attributes = ::GetFileAttributesW(system.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return statusOfError(::GetLastError());
    }
    // A reparse point is refused only under noFollow; otherwise the open below goes through the
    // link and the checks on the handle judge its target.
    const DWORD refused =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | (noFollow ? FILE_ATTRIBUTE_REPARSE_POINT : 0);
    if ((attributes & refused) != 0) {
        return ReadStatus::NotRegular;
    }
    // Sharing everything, so that only a holder that refuses readers makes this fail.
    const Handle file(::CreateFileW(
        system.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN | (noFollow ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr));
    if (!file.valid()) {
        return statusOfError(::GetLastError());
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
        return ReadStatus::NotRegular;
    }
    if (!::GetFileInformationByHandle(file.get(), &info)) {
        return ReadStatus::Unreadable;
    }
    // The entry may have been swapped for a link between the look and the open.
    if ((info.dwFileAttributes & refused) != 0) {
        return ReadStatus::NotRegular;
    }
    std::string data;
    // The size is no more than a hint, since the file may grow or shrink while it is read.
    const ReadStatus read = readToEnd(file.get(), join(info.nFileSizeHigh, info.nFileSizeLow), data);
    if (read != ReadStatus::Ok) {
        return read;
    }
    // The snapshot dates from before the read, so a write that came during it can show up as a
    // difference when the file is compared later.
    if (snapshot != nullptr) {
        *snapshot = snapshotFrom(info);
    }
    bytes = std::move(data);
    return ReadStatus::Ok;
}

}  // namespace

// Follows a link at the last component, so the snapshot describes the target and not the link.
ReadStatus readRegularFile(const std::string& path, std::string& bytes, FileSnapshot* snapshot) {
    return readWhole(path, false, bytes, snapshot);
}

// Answers NotRegular for a link at the last component; links among the folders above it are still
// followed.
ReadStatus readRegularEntry(const std::string& path, std::string& bytes, FileSnapshot* snapshot) {
    return readWhole(path, true, bytes, snapshot);
}

// Decided from the full name alone, without opening anything. A path that cannot be made full
// gives false.
bool namesDevice(const std::string& path) {
    std::wstring full;
    return win::fullPath(path, full) == win::PathStatus::Ok && win::isDeviceForm(full);
}

bool fileIdentity(const std::string& path, FileIdentity& identity) {
    std::wstring full;
    // Opening a pipe's name would take one of its instances; no file lives there anyway.
    if (win::fullPath(path, full) != win::PathStatus::Ok || win::isDeviceForm(full)) {
        return false;
    }
    const std::wstring system = win::systemForm(full);
    // Follows links and, through the backup flag, opens folders as well, so a link and its target
    // give the same identity. Asking for attributes alone keeps this working while another program
    // holds the file without sharing.
    const Handle file(::CreateFileW(system.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.valid() || ::GetFileType(file.get()) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(file.get(), &info)) {
        return false;
    }
    identity = snapshotFrom(info).identity;
    return true;
}

bool modifiedSeconds(const std::string& path, std::int64_t& seconds) {
    std::wstring full;
    if (win::fullPath(path, full) != win::PathStatus::Ok || win::isDeviceForm(full)) {
        return false;
    }
    const Handle file(::CreateFileW(win::systemForm(full).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    FILETIME written{};
    if (!file.valid() || !::GetFileTime(file.get(), nullptr, nullptr, &written)) {
        return false;
    }
    // FILETIME counts 100 ns from 1601.
    constexpr std::int64_t kTicksPerSecond = 10000000;
    // That is 134774 days of 86400 seconds.
    constexpr std::int64_t kSecondsTo1970 = 11644473600;
    const auto ticks =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime);
    // Whole seconds since 1970, with the fraction dropped: 116444751000000000 ticks are
    // 11644475100 seconds, which gives 1500. A file dated before 1970 gives a negative number.
    seconds = ticks / kTicksPerSecond - kSecondsTo1970;
    return true;
}

// Takes the lock that belongs to the folder of targetPath, not to the target file itself. The old
// handle is released first, because a second acquire on the same object would otherwise find its
// own lock and answer Busy. After any result but Held the object holds nothing.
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
        // Saved at once, since the attribute query below would overwrite it.
        const DWORD error = ::GetLastError();
        if (error == ERROR_SHARING_VIOLATION) {
            return Status::Busy;
        }
        // A folder at the lock's name makes the open fail with a general error, so its attributes
        // are what tells NotAFile from Failed.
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
    // From here the object owns the handle, and release has to close it; the early returns above
    // close it themselves or never had one.
    handle_ = reinterpret_cast<std::intptr_t>(h);
    return Status::Held;
}

// Tells whether a lock could be had without leaving a new lock file behind. When something stands
// at the lock's name, or that cannot be told, a real acquire answers; when the name is free,
// creating and dropping a temporary file shows whether the folder accepts new files.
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
    // error means something only when the attribute query failed, which the order of this test
    // respects. Acquire would create a missing lock file, so it is kept for the cases where the
    // name is not known to be free.
    if (attributes != INVALID_FILE_ATTRIBUTES || (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)) {
        FolderLock lock;
        return lock.acquire(targetPath);
    }
    // Gone when its handle closes, also when the process dies first.
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        std::wstring temp;
        utf8ToWide(detail::temporaryName(detail::kLockName, detail::kReplacement, ::GetCurrentProcessId(), attempt),
                   temp);
        // CREATE_NEW matters together with the delete-on-close flag: opening a file that already
        // stood there would delete it when the handle closes.
        const HANDLE h =
            ::CreateFileW(win::systemForm(folder + L'\\' + temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            ::CloseHandle(h);
            return FolderLock::Status::Held;
        }
        // Only a name already taken is worth another attempt with the next number; an error such
        // as denied access ends the loop.
        if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    return FolderLock::Status::Failed;
}

// May be called again or without a lock, as kNone marks that nothing is held. Closing the handle
// frees the lock, while the lock file stays in the folder.
void FolderLock::release() {
    if (handle_ != kNone) {
        ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
        handle_ = kNone;
    }
}

namespace {

// The link test has to come first: a link to a folder carries both bits and would otherwise pass
// as a Folder, which listFolder and removeEmptyFolder would then act on.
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
    const HANDLE h = ::CreateFileW(system.c_str(), access, share, nullptr, disposition,
                                   flags | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return h;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    // The handle is judged after the open, so a swapped entry cannot slip through. On refusal the
    // error is set after the close, which might change it, and callers see the same failure value
    // as for an open that failed. A handle returned from here belongs to the caller.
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
        // An error that does not mean absence, such as denied access, gives Other, so that a
        // caller does not take the name for free.
        return statusOfError(::GetLastError()) == ReadStatus::Missing ? EntryKind::Missing : EntryKind::Other;
    }
    return kindOf(attributes);
}

// Empties entries before anything can fail, so old content is gone even when this returns false.
// The listing goes one level deep, in the order the system gives.
bool listFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
    entries.clear();
    const std::wstring system = systemPathOf(folder);
    // Refuses a link to a folder as well, since entryKind reports that as Link.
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
        // The other kinds keep the entry's initial size, as the number found for them is not the
        // size of a file's content.
        if (entry.kind == EntryKind::File) {
            entry.size = join(found.nFileSizeHigh, found.nFileSizeLow);
        }
        entries.push_back(std::move(entry));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return true;
}

// A folder that already exists is accepted and keeps its attributes; a new one is hidden, and
// failing to hide it is not an error. In both cases folderMade gives the final answer, because the
// name may belong to something other than a folder.
FolderStatus makeHiddenFolder(const std::string& path) {
    const std::wstring system = systemPathOf(path);
    if (system.empty()) {
        return FolderStatus::Failed;
    }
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
    // RemoveDirectoryW itself refuses a folder with content. The kind is checked because the call
    // would also remove a link to a folder.
    return !system.empty() && entryKind(path) == EntryKind::Folder && ::RemoveDirectoryW(system.c_str()) != 0;
}

// Gives the file a second name on the same volume; it fails when newPath is taken. The check on
// existing keeps a link from being used as the source.
bool linkFile(const std::string& existing, const std::string& newPath) {
    const std::wstring from = systemPathOf(existing);
    const std::wstring to = systemPathOf(newPath);
    return !from.empty() && !to.empty() && entryKind(existing) == EntryKind::File &&
           ::CreateHardLinkW(to.c_str(), from.c_str(), nullptr) != 0;
}

// True when the file has a single name and nobody has it open for writing. Read access is asked
// for because an open for attributes alone is not held against other programs' sharing. The answer
// holds for the moment of the call, as the handle closes on return.
bool soleUnwrittenFile(const std::string& path) {
    const std::wstring system = systemPathOf(path);
    if (system.empty()) {
        return false;
    }
    // Without write sharing: the open fails while any program has the file open for writing.
    const Handle file(
        openEntry(system, FILE_READ_ATTRIBUTES | GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING, 0));
    BY_HANDLE_FILE_INFORMATION info{};
    return file.valid() && ::GetFileInformationByHandle(file.get(), &info) && info.nNumberOfLinks == 1;
}

bool writeNewFile(const std::string& path, std::string_view bytes, const std::string&) {
    const std::wstring system = systemPathOf(path);
    if (system.empty()) {
        return false;
    }
    // CREATE_NEW fails when the name is taken, so an existing file is never overwritten, nor
    // removed by the cleanup below.
    const HANDLE file =
        ::CreateFileW(system.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool written = win::writeAll(file, bytes) && ::FlushFileBuffers(file);
    // The close stands first so that it runs even after a failed write: the file was opened
    // without sharing and could not be deleted while the handle is open. A failed close also
    // discards the file.
    if (!::CloseHandle(file) || !written) {
        ::DeleteFileW(system.c_str());
        return false;
    }
    return true;
}

// Creates the file when it is missing and returns true once the bytes are flushed to the disk. A
// failure partway can leave some of the bytes at the end, since nothing is rolled back.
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

// The write-through flag makes the call return only after the move has reached the disk. Copying
// is not allowed by the flags, so moving a file to another volume fails.
bool moveEntry(const std::string& from, const std::string& to) {
    const std::wstring source = systemPathOf(from);
    const std::wstring target = systemPathOf(to);
    // Without MOVEFILE_REPLACE_EXISTING: an entry at to makes it fail.
    return !source.empty() && !target.empty() &&
           ::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

// Differs from moveEntry in that a file already at to is replaced, so callers have to be ready to
// lose it.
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
