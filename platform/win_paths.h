#pragma once
// Paths of the Windows file seam: the absolute wide form of the program's UTF-8 spelling
// (platform/text.h converts) and the form the file functions are given. Shared by the Windows seam files only.

#include <string>
#include <string_view>

#include "platform/file_io.h"

namespace tessivar::win {

enum class PathStatus { Ok, NotText, TooLong };

// The path made absolute by GetFullPathNameW (separators unified, "." and ".." resolved, trailing dots
// and blanks dropped); a path already in the \\?\ form is taken as it is.
PathStatus fullPath(const std::string& path, std::wstring& full);
// fullPath as a reader answers: a path that is no text names nothing (Missing), one too long for the
// system is Unreadable.
ReadStatus fullPathToRead(const std::string& path, std::wstring& full);

// \\.\ names a device, a pipe or a volume, never a file of a folder.
bool isDeviceForm(std::wstring_view full);

// What the file functions are given: the \\?\ form (\\?\UNC\ for a share) once a path reaches the
// length where the plain form stops working.
std::wstring systemForm(const std::wstring& full);

// The parts of an absolute path before and after its last separator ("C:" and "t.xml" for C:\t.xml),
// so that folder + L'\\' + name joins them again.
std::wstring folderOf(const std::wstring& full);
std::wstring nameOf(const std::wstring& full);

// The path of the file itself that full names, symbolic links and junctions followed, in the plain
// absolute form, or in the \\?\ form where the plain one would name another file; false when there is
// no such file or the system cannot name it.
bool finalPath(const std::wstring& full, std::wstring& real);

// What an open handle (a HANDLE) names: identity, size and last write time; false when the system
// cannot tell.
bool snapshotOf(void* handle, FileSnapshot& snapshot);

}  // namespace tessivar::win
