// tessivar-cli with targets spelled relative to its working folder: the transfer lands on the file
// meant, with its undo copy beside it under the plain name.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cli/dzh_pools.h"
#include "cli/run_cli.h"
#include "support/temp_dir.h"
#include "xml/xml_tree.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tessivar::testing {
namespace {

using testing::kDzh;

// The child process starts in the working folder of this one.
using testing::WorkingFolder;

std::vector<std::string> poolValues(const std::string& file, const std::string& poolPath) {
    XmlTree tree;
    EXPECT_TRUE(tree.load(file));
    std::vector<std::string> values;
    for (int k = 1; k <= tree.childCount(poolPath); ++k) {
        std::string p;
        tree.getAttribute(poolPath + "/@" + std::to_string(k), "p", p);
        values.push_back(p);
    }
    return values;
}

// A path that starts with "/" naming file: under Wine the Unix path (what "/" means there), on Windows
// the path without its drive, elsewhere the absolute path itself.
std::string rooted(const std::string& file) {
#ifdef _WIN32
    const std::wstring full = fromPathText(file).wstring();
    using UnixName = char* (*)(const wchar_t*);
    const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName != nullptr) {
        char* name = unixName(full.c_str());
        std::string text = name != nullptr ? name : "";
        HeapFree(GetProcessHeap(), 0, name);
        return text;
    }
    std::string text = file.substr(2);
    for (char& c : text) {
        if (c == '\\')
            c = '/';
    }
    return text;
#else
    return file;
#endif
}

TEST(CliPathsTest, TransferIntoATargetSpelledRelativeToTheWorkingFolder) {
    struct Case {
        const char* label;
        std::string target;  // "*" stands for the rooted spelling of the target file
    };
    std::vector<Case> cases = {
        {"bare name", "t.xml"},
        {"relative to .", "./t.xml"},
        {"rooted", "*"},
    };
#ifdef _WIN32
    // Windows drops the trailing dots and blanks of a name; the undo copy follows the name it keeps.
    cases.push_back({"trailing dot", "t.xml."});
    // Windows resolves ".." by the spelling, not through the folder x (which does not exist).
    cases.push_back({"backslashes and ..", ".\\x\\..\\t.xml"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string source = dir.file("s.xml");
        const std::string target = dir.file("t.xml");
        writeBytes(source, kDzh);
        writeBytes(target, kDzh);
        const WorkingFolder working(dir.path());
        const std::string spelled = c.target == "*" ? rooted(target) : c.target;

        const CliRun run =
            runCli({"transfer", "--format", "dzh", "--mode", "overwrite", "s.xml", "id:6", spelled, "id:5"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(poolValues(target, "@1/@2/@1"), (std::vector<std::string>{"s1", "s2"}));
        EXPECT_EQ(readBytes(target + ".bak"), kDzh);
        EXPECT_EQ(readBytes(source), kDzh);
        EXPECT_EQ(dir.names(), (std::set<std::string>{"s.xml", "t.xml", "t.xml.bak"}));
    }
}

#ifdef _WIN32
// The stock program running with the file open: sharing readers and writers but not deletion (the file
// reads but cannot be replaced), or sharing nothing (it cannot even be read). Either way the user is told
// to close it, and nothing is written.
TEST(CliPathsTest, TargetHeldOpenByAnotherProgramIsNamedSo) {
    for (const DWORD share : {DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE}, DWORD{0}}) {
        SCOPED_TRACE(share);
        TempDir dir;
        const std::string source = dir.file("s.xml");
        const std::string target = dir.file("t.xml");
        writeBytes(source, kDzh);
        writeBytes(target, kDzh);
        const HANDLE holder = CreateFileW(fromPathText(target).wstring().c_str(), GENERIC_READ | GENERIC_WRITE, share,
                                          nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        const CliRun run =
            runCli({"transfer", "--format", "dzh", "--mode", "overwrite", source, "id:6", target, "id:5"});
        CloseHandle(holder);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "目标文件正被其他程序使用，请关闭该程序后再执行\n");
        EXPECT_EQ(readBytes(target), kDzh);
        EXPECT_FALSE(std::filesystem::exists(fromPathText(target + ".bak")));
        EXPECT_EQ(dir.names(), (std::set<std::string>{"s.xml", "t.xml"}));
    }
}
#endif

}  // namespace
}  // namespace tessivar::testing
