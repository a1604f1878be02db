#pragma once
// A target beside its previous undo copy, as the engine holds it before it commits, and the fault hook
// that fails a chosen step: shared by the commit and replacement tests.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include "platform/file_io.h"
#include "platform/file_io_common.h"
#include "support/temp_dir.h"

namespace tessivar::commit_fixture {

namespace fs = std::filesystem;
using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

inline constexpr std::string_view kOld = "<old>\r\n\t<stk code=\"1\"/>\r\n</old>";
inline constexpr std::string_view kNew = "<new>\r\n\t<stk code=\"2\"/>\r\n</new>";
inline constexpr std::string_view kPrevious = "an earlier undo copy";

inline bool exists(const std::string& path) {
    std::error_code ec;
    return fs::symlink_status(testing::fromPathText(path), ec).type() != fs::file_type::not_found;
}

// The bytes of a regular file; the empty text for anything else, which must not be read (a FIFO blocks).
inline std::string contentOf(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(testing::fromPathText(path), ec) ? readBytes(path) : std::string();
}

// A target with its loaded text and snapshot, as the engine holds them before it commits.
struct Target {
    TempDir dir;
    std::string name = "t.xml";
    std::string path = dir.file(name);
    std::string bak = path + ".bak";
    FileSnapshot loaded;

    explicit Target(bool withBak = true, std::string fileName = "t.xml") : name(std::move(fileName)) {
        path = dir.file(name);
        bak = path + ".bak";
        writeBytes(path, kOld);
        if (withBak) {
            writeBytes(bak, kPrevious);
        }
        std::string bytes;
        EXPECT_EQ(readRegularFile(path, bytes, &loaded), ReadStatus::Ok);
    }

    [[nodiscard]] std::set<std::string> names() const { return dir.names(); }
    [[nodiscard]] std::set<std::string> temporaries() const {
        std::set<std::string> found;
        for (const std::string& n : names()) {
            if (n.starts_with(".tsv-")) {
                found.insert(n);
            }
        }
        return found;
    }
    [[nodiscard]] std::string temporary(char kind, unsigned attempt = 0) const {
        return dir.file(detail::temporaryName(name, kind, 99, attempt));
    }
};

class HookGuard {
public:
    HookGuard() = default;
    HookGuard(const HookGuard&) = delete;
    HookGuard& operator=(const HookGuard&) = delete;
    ~HookGuard() { setWriteFaultHook(nullptr); }
};

// Fails one step of the commit.
inline WriteStep gFailing = WriteStep::Open;
inline bool failOne(WriteStep step) {
    return step == gFailing;
}

#ifndef _WIN32
inline mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

#endif

}  // namespace tessivar::commit_fixture
