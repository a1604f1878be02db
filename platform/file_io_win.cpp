#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/file_io.h"
#include "platform/file_io_common.h"

namespace tessivar {

namespace {

// False for text that is not valid UTF-8: such a path names no file.
bool widen(std::string_view text, std::wstring& wide) {
    wide.clear();
    if (text.empty()) {
        return true;
    }
    const int n =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) {
        return false;
    }
    wide.resize(static_cast<std::size_t>(n));
    return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(),
                                 n) == n;
}

DWORD attributesOf(const std::string& path) {
    std::wstring wide;
    if (path.empty() || !widen(path, wide)) {
        return INVALID_FILE_ATTRIBUTES;
    }
    return ::GetFileAttributesW(wide.c_str());
}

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

}  // namespace

std::FILE* openFile(const std::string& path, const char* mode) {
    std::wstring widePath;
    std::wstring wideMode;
    if (path.empty() || !widen(path, widePath) || !widen(mode, wideMode)) {
        return nullptr;
    }
    return ::_wfopen(widePath.c_str(), wideMode.c_str());
}

bool pathExists(const std::string& path) {
    return attributesOf(path) != INVALID_FILE_ATTRIBUTES;
}

bool isDirectory(const std::string& path) {
    const DWORD a = attributesOf(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool replaceFileContent(const std::string& path, std::string_view bytes) {
    std::wstring target;
    if (path.empty() || !widen(path, target)) {
        return false;
    }
    const DWORD oldAttributes = ::GetFileAttributesW(target.c_str());
    const bool existed = oldAttributes != INVALID_FILE_ATTRIBUTES;
    if (existed && (oldAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return false;
    }
    if (detail::stepFails(WriteStep::Open)) {
        return false;
    }
    std::wstring temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; attempt < 16 && file == INVALID_HANDLE_VALUE; ++attempt) {
        if (!widen(detail::temporaryName(path, ::GetCurrentProcessId(), attempt), temp)) {
            return false;
        }
        file = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS &&
            ::GetLastError() != ERROR_ALREADY_EXISTS) {
            return false;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const auto fail = [&](bool closeFirst) {
        if (closeFirst) {
            ::CloseHandle(file);
        }
        ::DeleteFileW(temp.c_str());
        return false;
    };
    if (detail::stepFails(WriteStep::Write) || !writeAll(file, bytes)) {
        return fail(true);
    }
    if (detail::stepFails(WriteStep::Flush) || !::FlushFileBuffers(file)) {
        return fail(true);
    }
    if (detail::stepFails(WriteStep::Close)) {
        return fail(true);
    }
    if (!::CloseHandle(file)) {
        return fail(false);
    }
    if (detail::stepFails(WriteStep::Replace)) {
        return fail(false);
    }
    // ReplaceFileW keeps the target's attributes and security, but needs the target to exist.
    const BOOL replaced =
        existed
            ? ::ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
            : ::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!replaced) {
        return fail(false);
    }
    return true;
}

}  // namespace tessivar
