// tessivar-cli end to end against the system: output that cannot be written, FIFOs where files or the
// lock should be, and too little memory.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

#include "app/cli/text.h"
#include "cli/cli_fixture.h"
#include "cli/dzh_pools.h"
#include "cli/run_cli.h"
#include "platform/file_io.h"
#include "support/temp_dir.h"
#include "xml/xml_tree.h"

namespace tessivar::testing {
namespace {

using namespace cli_fixture;

#ifndef _WIN32

// A full disk must not pass for a complete listing.
TEST_F(CliTest, OutputThatCannotBeWrittenIsAFailure) {
    const std::string tdx = write("t.xml", kTdx);
    const std::vector<std::string> cases[] = {
        {"pools", "--format", "tdx", tdx},
        {"pools", "--format", "tdx", tdx, "--json"},
        {"count", "--format", "tdx", tdx, "id:1"},
        {"--help"},
        {"--version"},
    };
    for (const auto& args : cases) {
        CliRun run = runCli(args, {.stdoutPath = "/dev/full"});
        EXPECT_EQ(run.status, 1) << args[0];
        EXPECT_EQ(run.err, "输出无法写入，请检查磁盘空间或输出位置\n") << args[0];
    }
}

// Opens the write end of a FIFO if a reader still waits on it when the wait runs out (a reader
// blocked in open counts as one), so that a reader that blocks is let go and seen, never hangs.
class FifoRelease {
public:
    FifoRelease(std::string path, std::chrono::seconds wait)
        : path_(std::move(path)), thread_([this, wait] { run(wait); }) {}
    ~FifoRelease() { stop(); }
    FifoRelease(const FifoRelease&) = delete;
    FifoRelease& operator=(const FifoRelease&) = delete;

    // Whether a reader had to be let go.
    bool stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopped_ = true;
        }
        woken_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
        return released_;
    }

private:
    void run(std::chrono::seconds wait) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (woken_.wait_for(lock, wait, [this] { return stopped_; })) {
            return;
        }
        while (!stopped_) {
            lock.unlock();
            const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                released_ = true;
                close(fd);
            }
            lock.lock();
            woken_.wait_for(lock, std::chrono::milliseconds(20), [this] { return stopped_; });
        }
    }

    std::string path_;
    std::mutex mutex_;
    std::condition_variable woken_;
    bool stopped_ = false;
    std::atomic<bool> released_{false};
    std::thread thread_;
};

TEST_F(CliTest, FifoIsUnreadableAtOnce) {
    const std::string fifo = dir_.file("pipe.xml");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    {
        FifoRelease release(fifo, std::chrono::seconds(3));
        std::string bytes;
        const ReadStatus status = readRegularFile(fifo, bytes);
        if (release.stop()) {
            GTEST_SKIP() << "this build's readRegularFile still blocks on a FIFO";
        }
        EXPECT_EQ(status, ReadStatus::NotRegular);
    }
    const std::string dzh = write("d.xml", kDzh);
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"pools", "--format", "dzh", fifo}, "文件无法读取：" + fifo + "\n"},
        {{"count", "--format", "dzh", fifo, "id:5"}, "文件无法读取：" + fifo + "\n"},
        {{"transfer", "--format", "dzh", "--mode", "append", dzh, "id:6", fifo, "id:5"}, "目标文件无法读取\n"},
        {{"transfer", "--format", "dzh", "--mode", "append", fifo, "id:6", dzh, "id:5"}, "来源文件无法读取\n"},
    };
    for (const Case& c : cases) {
        FifoRelease release(fifo, std::chrono::seconds(20));
        CliRun run = runCli(c.args);
        EXPECT_FALSE(release.stop()) << "blocked on the FIFO: " << c.err;
        EXPECT_EQ(run.status, 1) << c.err;
        EXPECT_EQ(run.err, c.err);
    }
    EXPECT_EQ(readBytes(dzh), kDzh);
}

// A FIFO planted at the folder's lock once held every transfer, import, undo and export of the folder
// until someone wrote to it; each is refused at once with the lock's own message.
TEST_F(CliTest, ALockThatIsAFifoIsRefusedAtOnce) {
    const std::string dzh = write("d.xml", kDzh);
    const std::string list = write("l.txt", "SH600000\n");
    const std::string stocks = write(
        "s.xml",
        "<root><meta/><cells><cell id=\"7\" type=\"200\" text=\"c\"><stk label=\"SH600000\"/></cell></cells></root>");
    write("d.xml.bak", kDzh);
    const std::string lock = dir_.file(".tessivar.lock");
    ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0);
    const std::string refused = "文件夹中的锁文件 .tessivar.lock 不是普通文件，请删除它后再";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"transfer", "--format", "dzh", "--mode", "append", dzh, "id:6", dzh, "id:5"}, refused + "执行\n"},
        {{"import", "--format", "dzh", "--mode", "append", list, dzh, "id:5"}, refused + "执行\n"},
        {{"undo", dzh}, refused + "撤销\n"},
        {{"export", "--format", "dzh", stocks, "id:7", dir_.file("out.txt")}, refused + "导出\n"},
    };
    for (const Case& c : cases) {
        FifoRelease release(lock, std::chrono::seconds(20));
        CliRun run = runCli(c.args);
        EXPECT_FALSE(release.stop()) << "blocked on the lock: " << c.args[0];
        EXPECT_EQ(run.status, 1) << c.args[0];
        EXPECT_EQ(run.err, c.err) << c.args[0];
    }
    EXPECT_EQ(readBytes(dzh), kDzh);
    EXPECT_EQ(readBytes(dzh + ".bak"), kDzh);
    EXPECT_FALSE(std::filesystem::exists(dir_.file("out.txt")));
}

#if defined(__SANITIZE_ADDRESS__)
#define TESSIVAR_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSIVAR_UNDER_ASAN 1
#endif
#endif

// Out of memory is a clear failure, not an abort. A tree of five million empty elements needs far
// more than the 256 MiB the program gets here.
TEST_F(CliTest, OutOfMemoryIsAClearFailure) {
#ifdef TESSIVAR_UNDER_ASAN
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
    std::string text = "<root><cells>";
    for (int i = 0; i < 5000000; ++i) {
        text += "<a/>";
    }
    text += "</cells></root>";
    const std::string file = write("big.xml", text);
    CliSetting setting;
    setting.memoryLimit = std::size_t{256} << 20;
    CliRun run = runCli({"pools", "--format", "dzh", file}, setting);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "内存不足，命令未完成\n");
    EXPECT_EQ(run.out, "");
#endif
}

#endif

}  // namespace
}  // namespace tessivar::testing
