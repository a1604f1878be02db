// tessivar-cli with targets spelled relative to its working folder: the transfer lands on the file
// meant, with its undo copy beside it under the plain name.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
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
        if (c == '\\') {
            c = '/';
        }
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
// The stock program running with a file open, in each sharing mode it may use: the target (read, and
// shared with deletion or not: either way it cannot be replaced), its .bak, or the source without any
// sharing (it cannot even be read). Each time the user is told which file to close, and nothing is
// written.
TEST(CliPathsTest, AFileHeldOpenByAnotherProgramIsNamedSo) {
    constexpr std::string_view kTargetHeld = "目标文件正被其他程序使用，请关闭该程序后再执行\n";
    struct Case {
        const char* label;
        const char* held;  // s.xml, t.xml or t.xml.bak
        DWORD share;
        std::string_view err;
    };
    const Case cases[] = {
        {"target, sharing readers and writers", "t.xml", FILE_SHARE_READ | FILE_SHARE_WRITE, kTargetHeld},
        {"target, sharing nothing", "t.xml", 0, kTargetHeld},
        {"target, sharing readers and deletion", "t.xml", FILE_SHARE_READ | FILE_SHARE_DELETE, kTargetHeld},
        {"target, sharing everything", "t.xml", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, kTargetHeld},
        {"undo copy, sharing readers and writers", "t.xml.bak", FILE_SHARE_READ | FILE_SHARE_WRITE,
         "目标文件的备份（.bak）正被其他程序使用，请关闭该程序后再执行\n"},
        {"source, sharing nothing", "s.xml", 0, "来源文件正被其他程序独占，请关闭该程序后再执行\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string source = dir.file("s.xml");
        const std::string target = dir.file("t.xml");
        writeBytes(source, kDzh);
        writeBytes(target, kDzh);
        writeBytes(target + ".bak", "an earlier undo copy");
        const HANDLE holder = CreateFileW(fromPathText(dir.file(c.held)).wstring().c_str(),
                                          GENERIC_READ | GENERIC_WRITE, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        const CliRun run =
            runCli({"transfer", "--format", "dzh", "--mode", "overwrite", source, "id:6", target, "id:5"});
        CloseHandle(holder);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(readBytes(target), kDzh);
        EXPECT_EQ(readBytes(target + ".bak"), "an earlier undo copy");
        EXPECT_EQ(dir.names(), (std::set<std::string>{"s.xml", "t.xml", "t.xml.bak"}));
    }
}

// A \\?\ path names its file literally: the transfer into "t.xml." or aux.xml spelled so changes that
// file and makes its .bak beside it, never t.xml (or a device) of the plain spelling.
TEST(CliPathsTest, ALiteralTargetPathIsTheFileItNames) {
    for (const char* name : {"t.xml.", "aux.xml"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::wstring folder = dir.path().wstring();
        const std::string literal = pathText(std::filesystem::path(L"\\\\?\\" + folder)) + "\\" + name;
        const auto literalFile = [&](const std::string& suffix) {
            return std::filesystem::path(L"\\\\?\\" + folder + L"\\" + fromPathText(name).wstring() +
                                         fromPathText(suffix).wstring());
        };
        const std::string source = dir.file("s.xml");
        writeBytes(source, kDzh);
        writeBytes(dir.file("t.xml"), kDzh);
        { std::ofstream(literalFile(""), std::ios::binary) << kDzh; }

        const CliRun run =
            runCli({"transfer", "--format", "dzh", "--mode", "overwrite", source, "id:6", literal, "id:5"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(readBytes(dir.file("t.xml")), kDzh) << "the plain spelling's file was written";
        std::ifstream bak(literalFile(".bak"), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(bak), {}), kDzh);
        bak.close();
        std::ifstream in(literalFile(""), std::ios::binary);
        EXPECT_NE(std::string(std::istreambuf_iterator<char>(in), {}), kDzh);
        in.close();
        EXPECT_FALSE(std::filesystem::exists(fromPathText(dir.file("t.xml.bak"))));
        std::error_code ec;
        std::filesystem::remove(literalFile(""), ec);
        std::filesystem::remove(literalFile(".bak"), ec);
    }
}

// A list file that a spreadsheet or editor holds open, in each sharing mode: the export is refused with
// the words that say what to do, and the file keeps its text.
TEST(CliPathsTest, AnExportOverAFileHeldOpenIsNamedSo) {
    for (const DWORD share :
         {DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE}, DWORD{0}, DWORD{FILE_SHARE_READ | FILE_SHARE_DELETE},
          DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE}}) {
        SCOPED_TRACE(share);
        TempDir dir;
        const std::string pools = dir.file("t.xml");
        const std::string out = dir.file("list.txt");
        const std::string example = readBytes(TESSIVAR_SOURCE_DIR "/examples/dzh-status-pools.xml");
        writeBytes(pools, example);
        writeBytes(out, "SH600000\r\n");
        const HANDLE holder = CreateFileW(fromPathText(out).wstring().c_str(), GENERIC_READ | GENERIC_WRITE, share,
                                          nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        const CliRun run = runCli({"export", "--format", "dzh", pools, "id:1001", out});
        CloseHandle(holder);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "导出文件正被其他程序使用或是只读的，请关闭该程序或取消只读后再导出\n");
        EXPECT_EQ(readBytes(out), "SH600000\r\n");
        EXPECT_EQ(readBytes(pools), example);
    }
}

// CON, NUL and a reserved name with any extension in any folder are devices, which no command reads
// or writes; the message says so instead of calling the file unreadable.
TEST(CliPathsTest, AWindowsDeviceNameIsNamedSo) {
    TempDir dir;
    const std::string pools = dir.file("t.xml");
    writeBytes(pools, kDzh);
    const std::string aux = dir.file("aux.xml");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"pools", "--format", "dzh", aux}, "这是 Windows 的设备名，不是文件：" + aux + "\n"},
        {{"count", "--format", "dzh", "NUL", "id:5"}, "这是 Windows 的设备名，不是文件：NUL\n"},
        {{"stocks", "--format", "dzh", "com1.xml", "id:5"}, "这是 Windows 的设备名，不是文件：com1.xml\n"},
        {{"transfer", "--format", "dzh", "--mode", "append", pools, "id:6", "CON", "id:5"},
         "这是 Windows 的设备名，不是文件\n"},
        {{"transfer", "--format", "dzh", "--mode", "append", aux, "id:6", pools, "id:5"},
         "这是 Windows 的设备名，不是文件\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        const CliRun run = runCli(c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
    }
    EXPECT_EQ(readBytes(pools), kDzh);
    EXPECT_EQ(dir.names(), (std::set<std::string>{"t.xml"}));
}
#endif

}  // namespace
}  // namespace tessivar::testing
