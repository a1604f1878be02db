#pragma once
// Files and folders made and read through the \\?\ form, whatever their names or lengths, for the
// tests of the Windows file seam.
#ifdef _WIN32

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "support/temp_dir.h"

namespace tessivar::win_fixture {

using testing::TempDir;
using testing::WorkingFolder;

inline constexpr std::string_view kOld = "<root><old/></root>\r\n";
inline constexpr std::string_view kNew = "<root><new/></root>\r\n";
inline constexpr std::string_view kPreviousBak = "<root><previous/></root>\r\n";

inline std::string utf8(const std::wstring& w) {
    return testing::pathText(std::filesystem::path(w));
}

// Every helper below goes through the \\?\ form, so it also reaches paths of any length.
inline std::wstring longForm(const std::wstring& full) {
    return full.starts_with(L"\\\\") ? full : L"\\\\?\\" + full;
}

inline void put(const std::wstring& full, std::string_view bytes) {
    const HANDLE h = CreateFileW(longForm(full).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << utf8(full) << " error " << GetLastError();
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    CloseHandle(h);
}

// The bytes of a file, or "<missing>".
inline std::string contentOf(const std::wstring& full) {
    const HANDLE h = CreateFileW(longForm(full).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return "<missing>";
    }
    std::string bytes;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got > 0) {
        bytes.append(chunk, got);
    }
    CloseHandle(h);
    return bytes;
}

inline std::set<std::wstring> namesIn(const std::wstring& folder) {
    std::set<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(longForm(folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") {
            names.insert(name);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// A folder nested inside base until its path has at least length characters.
inline std::wstring deepFolder(const std::wstring& base, std::size_t length) {
    std::wstring folder = base;
    while (folder.size() < length) {
        folder += L"\\" + std::wstring(40, L'd');
        EXPECT_TRUE(CreateDirectoryW(longForm(folder).c_str(), nullptr)) << GetLastError();
    }
    return folder;
}

// The standard library stops at the plain path limit; this removes trees of any depth.
inline void removeTree(const std::wstring& folder) {
    for (const std::wstring& name : namesIn(folder)) {
        const std::wstring path = folder + L"\\" + name;
        const DWORD attributes = GetFileAttributesW(longForm(path).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
            removeTree(path);
            RemoveDirectoryW(longForm(path).c_str());
        } else {
            SetFileAttributesW(longForm(path).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(longForm(path).c_str());
        }
    }
}

// Empties a folder that holds names only the \\?\ form reaches (aux.xml, "t.xml."), which the plain
// removal of TempDir would take for other files or open as a device, before the folder goes.
struct LiteralNamesRemoved {
    std::wstring folder;
    ~LiteralNamesRemoved() { removeTree(folder); }
};

// A path that starts with "/": on Windows the same path without its drive, rooted on the working
// folder's drive; under Wine the Unix path of the file, which is what "/" names there.
inline std::string rooted(const std::wstring& full) {
    using UnixName = char* (*)(const wchar_t*);
    const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName != nullptr) {
        char* name = unixName(full.c_str());
        std::string text = name != nullptr ? name : "";
        HeapFree(GetProcessHeap(), 0, name);
        return text;
    }
    std::string text = utf8(full.substr(2));
    for (char& c : text) {
        if (c == '\\') {
            c = '/';
        }
    }
    return text;
}

inline std::string forwardSlashes(const std::wstring& full) {
    std::string text = utf8(full);
    for (char& c : text) {
        if (c == '\\') {
            c = '/';
        }
    }
    return text;
}

class WinFileTest : public ::testing::Test {
protected:
    [[nodiscard]] std::wstring folder() const { return dir_.path().wstring(); }
    [[nodiscard]] std::wstring target() const { return folder() + L"\\t.xml"; }

    TempDir dir_;
};

}  // namespace tessivar::win_fixture

#endif
