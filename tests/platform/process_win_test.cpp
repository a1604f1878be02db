// Telling a running program by its executable's name, as the warning about a running 通达信 does.
#ifdef _WIN32

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/process.h"
#include "platform/text.h"

namespace tessivar {
namespace {

// This test program is itself a running process: found by its file name in any case, and a name that
// no process has is not.
TEST(WinProcess, FindsARunningProgramByItsFileName) {
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    ASSERT_GT(length, 0U);
    std::wstring name(path, length);
    name = name.substr(name.find_last_of(L"\\/") + 1);
    const std::string own = wideToUtf8(name);
    EXPECT_TRUE(programRunning(own)) << own;
    std::string upper = own;
    for (char& c : upper) {
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    EXPECT_TRUE(programRunning(upper));
    EXPECT_FALSE(programRunning("no-such-program-4711.exe"));
    EXPECT_FALSE(programRunning(own.substr(1)));
}

}  // namespace
}  // namespace tessivar

#endif
