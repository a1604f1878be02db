#pragma once
// What the Windows file seam's parts share beyond paths and handles (platform/win_paths.h,
// platform/win_handle.h): how files are opened for one another, and how the system's errors and
// split numbers are read.

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/file_io.h"

namespace tessivar::win {

// Opened so that other programs may still read, write, rename and delete the file.
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The form the file functions take, or the empty text when the path names nothing they could open.
std::wstring systemPathOf(const std::string& path);

// What a reader reports for the system's error of an open or a read.
ReadStatus statusOfError(DWORD error);

inline std::uint64_t join(DWORD high, DWORD low) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

}  // namespace tessivar::win
