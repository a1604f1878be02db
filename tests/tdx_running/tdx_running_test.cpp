// The command line while 通达信 runs, end to end on Windows: a stand-in named TdxW.exe runs beside it, and
// every command that writes a 通达信 file says so first, in one line on standard error, and otherwise does
// and answers exactly what it does without the stand-in. A dry run, a 大智慧 target or a read says nothing.
// Every process of the system sees the stand-in, so this program runs alone (tests/win32/run.sh).

#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "cli/run_cli.h"
#include "platform/process.h"
#include "support/temp_dir.h"

namespace tessivar::testing {
namespace {

constexpr std::string_view kWarning = "警告：通达信正在运行，它退出时可能覆盖这次改动";

// How long a process may take to show in, or leave, the list of processes: a wait, not a measure.
bool becomes(bool running) {
    for (int k = 0; k < 300; ++k) {
        if (programRunning(kTdxProgram) == running) {
            return true;
        }
        Sleep(100);
    }
    return false;
}

// The stand-in, started as TdxW.exe from a folder of its own and ended on every way out of its scope; it
// also ends by itself when this test program ends, however that happens.
class RunningTdx {
public:
    explicit RunningTdx(const std::filesystem::path& folder) {
        const std::filesystem::path exe = folder / "TdxW.exe";
        std::error_code ec;
        std::filesystem::copy_file(fromPathText(TESSIVAR_STAND_IN_PATH), exe,
                                   std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) {
            ADD_FAILURE() << "cannot copy the stand-in: " << ec.message();
            return;
        }
        std::wstring commandLine = L"\"" + exe.wstring() + L"\" " + std::to_wstring(GetCurrentProcessId());
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        // Wine under a full machine may fail a start with an internal error that a moment later goes through.
        bool started = false;
        for (int attempt = 0; attempt < 3 && !started; ++attempt) {
            started = CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                                     nullptr, nullptr, &si, &pi) != 0;
            if (!started && GetLastError() != ERROR_INTERNAL_ERROR) {
                break;
            }
            if (!started) {
                Sleep(200);
            }
        }
        if (!started) {
            ADD_FAILURE() << "cannot start the stand-in: error " << GetLastError();
            return;
        }
        CloseHandle(pi.hThread);
        process_ = pi.hProcess;
    }
    RunningTdx(const RunningTdx&) = delete;
    RunningTdx& operator=(const RunningTdx&) = delete;
    ~RunningTdx() { stop(); }

    [[nodiscard]] bool started() const { return process_ != nullptr; }
    [[nodiscard]] bool alive() const { return process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }
    void stop() {
        if (process_ == nullptr) {
            return;
        }
        TerminateProcess(process_, 0);
        WaitForSingleObject(process_, 30'000);
        CloseHandle(process_);
        process_ = nullptr;
    }

private:
    HANDLE process_ = nullptr;
};

struct Case {
    const char* what;
    std::vector<std::string> setup;  // run first, warning or not; empty: none
    std::vector<std::string> command;
    bool warns;
    int status = 0;  // without the stand-in, which shows the command did what it was meant to
};

// Each case in a folder of its own, made anew for every run: two 通达信 files, a 大智慧 file, a code list
// and a blocknew folder. "{D}" in an argument stands for that folder and its separator.
std::string prepare(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    const fs::path examples = fromPathText(TESSIVAR_SOURCE_DIR) / "examples";
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(examples / "tdx-status-pools.xml", dir / "tdx.xml");
    fs::copy_file(examples / "tdx-status-pools.xml", dir / "src.xml");
    fs::copy_file(examples / "dzh-status-pools.xml", dir / "dzh.xml");
    fs::copy(examples / "blocknew", dir / "blocknew");
    writeBytes(pathText(dir / "codes.txt"), "600000\r\n000002\r\n");
    return pathText(dir) + "\\";
}

std::vector<std::string> inFolder(std::vector<std::string> args, const std::string& folder) {
    for (std::string& a : args) {
        for (std::size_t at = a.find("{D}"); at != std::string::npos; at = a.find("{D}", at + folder.size())) {
            a.replace(at, 3, folder);
        }
    }
    return args;
}

// What a run says, without what differs between two runs of the same command: line ends aside, the time
// of a change as an undo or a history names it.
std::string comparable(std::string s) {
    std::erase(s, '\r');
    static const std::regex kTime(R"(\d{4}-\d\d-\d\d[ T]\d\d:\d\d:\d\d)");
    return std::regex_replace(s, kTime, "TIME");
}

const std::vector<std::string> kTransferTdx{"transfer",   "--format",    "tdx",        "--mode",     "append",
                                            "{D}src.xml", "@1/@1/@2/@2", "{D}tdx.xml", "@1/@1/@2/@4"};

TEST(WhileTdxRuns, EveryWriteOfATdxFileWarnsOnceAndAnswersAsWithoutIt) {
    const std::vector<Case> cases = {
        {"a transfer into a 通达信 pool", {}, kTransferTdx, true},
        {"an import into a 通达信 pool",
         {},
         {"import", "--format", "tdx", "--mode", "overwrite", "{D}codes.txt", "{D}tdx.xml", "@1/@1/@2/@4"},
         true},
        {"remove from a 通达信 pool", {}, {"remove", "--format", "tdx", "{D}tdx.xml", "@1/@1/@2/@2", "SH600519"}, true},
        {"add to a 通达信 pool", {}, {"add", "--format", "tdx", "{D}tdx.xml", "@1/@1/@2/@2", "600000"}, true},
        {"move in a 通达信 pool",
         {},
         {"move", "--format", "tdx", "{D}tdx.xml", "@1/@1/@2/@2", "SZ300750", "--to", "1"},
         true},
        {"a move that fails still warns, its status kept",
         {},
         {"move", "--format", "tdx", "{D}tdx.xml", "@1/@1/@2/@2", "SZ300750", "--to", "99"},
         true,
         1},
        {"undo", kTransferTdx, {"undo", "{D}tdx.xml"}, true},
        {"restore", kTransferTdx, {"restore", "{D}tdx.xml", "1"}, true},
        {"block new", {}, {"block", "new", "{D}blocknew", "新板块"}, true},
        {"block rename", {}, {"block", "rename", "{D}blocknew", "ZX1", "长线二"}, true},
        {"block delete", {}, {"block", "delete", "{D}blocknew", "ZX2"}, true},
        {"a transfer into a block",
         {},
         {"transfer", "--format", "dzh", "--mode", "append", "{D}dzh.xml", "@1/@2/@2", "{D}blocknew", "block:ZX1"},
         true},
        {"an import into a block",
         {},
         {"import", "--mode", "append", "{D}codes.txt", "{D}blocknew", "block:ZX2"},
         true},
        {"a block into a 通达信 pool",
         {},
         {"transfer", "--format", "tdx", "--mode", "append", "{D}blocknew", "block:ZX1", "{D}tdx.xml", "@1/@1/@2/@4"},
         true},
        {"undo of a block",
         {"import", "--mode", "append", "{D}codes.txt", "{D}blocknew", "block:ZX2"},
         {"undo", "{D}blocknew\\ZX2.blk"},
         true},
        {"an edit's dry run",
         {},
         {"add", "--dry-run", "--format", "tdx", "{D}tdx.xml", "@1/@1/@2/@2", "600000"},
         false},
        {"a history", kTransferTdx, {"history", "{D}tdx.xml"}, false},
        {"a dry run",
         {},
         {"transfer", "--dry-run", "--format", "tdx", "--mode", "append", "{D}src.xml", "@1/@1/@2/@2", "{D}tdx.xml",
          "@1/@1/@2/@4"},
         false},
        {"a restore's dry run", kTransferTdx, {"restore", "--dry-run", "{D}tdx.xml", "1"}, false},
        {"a transfer into a 大智慧 pool",
         {},
         {"transfer", "--format", "dzh", "--mode", "append", "{D}dzh.xml", "@1/@2/@2", "{D}dzh.xml", "@1/@2/@3"},
         false},
        {"a block into a 大智慧 pool",
         {},
         {"transfer", "--format", "dzh", "--mode", "append", "{D}blocknew", "block:ZX1", "{D}dzh.xml", "@1/@2/@3"},
         false},
        {"remove from a 大智慧 pool", {}, {"remove", "--format", "dzh", "{D}dzh.xml", "@1/@2/@2", "SH600519"}, false},
        {"a listing", {}, {"stocks", "--format", "tdx", "{D}tdx.xml", "@1/@1/@2/@2"}, false},
        {"an export of a block", {}, {"export", "{D}blocknew", "block:ZX1", "{D}out.txt"}, false},
    };
    TempDir root;
    ASSERT_FALSE(programRunning(kTdxProgram)) << "a TdxW.exe runs already";
    auto runAll = [&] {
        std::vector<CliRun> runs;
        for (std::size_t n = 0; n < cases.size(); ++n) {
            const Case& c = cases[n];
            SCOPED_TRACE(c.what);
            const std::string folder = prepare(root.path() / ("c" + std::to_string(n)));
            if (!c.setup.empty()) {
                const CliRun setup = runCli(inFolder(c.setup, folder));
                EXPECT_EQ(setup.status, 0) << setup.err;
            }
            runs.push_back(runCli(inFolder(c.command, folder)));
        }
        return runs;
    };

    const std::vector<CliRun> quiet = runAll();
    for (std::size_t n = 0; n < cases.size(); ++n) {
        SCOPED_TRACE(cases[n].what);
        EXPECT_EQ(quiet[n].status, cases[n].status) << quiet[n].err;
        EXPECT_EQ(quiet[n].err.find(kWarning), std::string::npos) << quiet[n].err;
    }

    std::vector<CliRun> warned;
    {
        std::filesystem::create_directories(root.path() / "tdx");
        RunningTdx tdx(root.path() / "tdx");
        ASSERT_TRUE(tdx.started());
        ASSERT_TRUE(becomes(true)) << "the stand-in never showed as TdxW.exe";
        warned = runAll();
        EXPECT_TRUE(tdx.alive()) << "the stand-in ended while the commands ran";
    }
    EXPECT_TRUE(becomes(false)) << "the stand-in outlived its test";

    ASSERT_EQ(warned.size(), cases.size());
    for (std::size_t n = 0; n < cases.size(); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(c.what);
        EXPECT_EQ(warned[n].status, quiet[n].status);
        EXPECT_EQ(comparable(warned[n].out), comparable(quiet[n].out));
        const std::string said = c.warns ? std::string(kWarning) + "\n" : std::string();
        EXPECT_EQ(comparable(warned[n].err), said + comparable(quiet[n].err));
    }
}

}  // namespace
}  // namespace tessivar::testing
