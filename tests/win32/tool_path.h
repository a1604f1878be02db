#pragma once
// Where the window tests find tessivar.exe.

#include <string>

#include "platform/text.h"

namespace tessivar::testing {

// The build hands over the path in the build host's spelling; a Unix path is drive Z: here.
inline std::wstring toolExePath() {
    std::wstring path = utf8ToWide(TESSIVAR_EXE_PATH);
    if (!path.empty() && path[0] == L'/') {
        path = L"Z:" + path;
    }
    for (wchar_t& c : path) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    return path;
}

}  // namespace tessivar::testing
