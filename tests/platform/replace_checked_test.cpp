// The replacement of a file that was read: it goes ahead only while the file is still as read and may
// be written, and otherwise leaves it byte for byte with no temporary file beside it.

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
#endif

#include "platform/file_io.h"
#include "support/temp_dir.h"

namespace tessivar {
namespace {

namespace fs = std::filesystem;
using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

// The line ends and the tab are there so that a read or write that translated text would show up
// as a difference in bytes.
constexpr std::string_view kOld = "<old>\r\n\t<stk code=\"1\"/>\r\n</old>";
constexpr std::string_view kNew = "<new/>";
// A marker that content returns; it is never written to a file.
constexpr std::string_view kGone = "<gone>";

// A file as its caller holds it after reading it.
struct ReadFile {
    TempDir dir;
    std::string path = dir.file("pool.xml");
    FileSnapshot read;
    ReadFile() {
        writeBytes(path, kOld);
        std::string bytes;
        // The snapshot taken here is what the tests hand to the check and the replacement after
        // they have altered the file. EXPECT is used since a constructor cannot return through
        // ASSERT.
        EXPECT_EQ(readRegularFile(path, bytes, &read), ReadStatus::Ok);
    }
    // Every name in the folder, pool.xml included, so a temporary file left behind makes the set
    // differ from the one taken before.
    [[nodiscard]] std::set<std::string> names() const {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            found.insert(testing::pathText(entry.path().filename()));
        }
        return found;
    }
    // The bytes at the path, or kGone when no regular file stands there.
    [[nodiscard]] std::string content() const {
        std::error_code ec;
        return fs::is_regular_file(testing::fromPathText(path), ec) ? readBytes(path) : std::string(kGone);
    }
};

void makeReadOnly(const std::string& path, bool readOnly) {
    const auto write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    // Removing and adding both act on the owner, group and others bits together, so making a file
    // writable again gives write permission to all three.
    fs::permissions(testing::fromPathText(path), write, readOnly ? fs::perm_options::remove : fs::perm_options::add);
}

#ifndef _WIN32
// Same size, same modification time: only the bytes tell the change.
void rewriteKeepingTime(const std::string& path, std::string_view bytes) {
    // The times are read before the write and put back after it; taken later, they would already
    // be those of the new bytes.
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    writeBytes(path, bytes);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}
#endif

struct Case {
    const char* name;
    std::function<void(ReadFile&)> arrange;
    CommitStatus expected;
    std::string after;  // when refused: what another program left there
};

std::vector<Case> cases() {
    std::string sameSize(kOld);
    // The text has a single '1', in the code attribute, so exactly one byte differs and the length
    // stays the same.
    sameSize[sameSize.find('1')] = '9';
    std::vector<Case> all{
        {"as read", [](ReadFile&) {}, CommitStatus::Done, std::string(kNew)},
        {"grew meanwhile", [](ReadFile& f) { writeBytes(f.path, std::string(kOld) + " "); }, CommitStatus::Changed,
         std::string(kOld) + " "},
        {"removed meanwhile", [](ReadFile& f) { fs::remove(testing::fromPathText(f.path)); }, CommitStatus::Changed,
         std::string(kGone)},
        {"a folder meanwhile",
         [](ReadFile& f) {
             // The file has to go first, as a folder cannot be created where a file stands.
             fs::remove(testing::fromPathText(f.path));
             fs::create_directory(testing::fromPathText(f.path));
         },
         CommitStatus::Changed, std::string(kGone)},
        {"another file with the same bytes",
         [](ReadFile& f) {
             // Written while pool.xml still exists, so it is certain to be a different file; the
             // rename then puts it in place and leaves no extra name.
             writeBytes(f.dir.file("other"), kOld);
             fs::rename(testing::fromPathText(f.dir.file("other")), testing::fromPathText(f.path));
         },
         CommitStatus::Changed, std::string(kOld)},
        // By the mode bits on POSIX, also for root; by the attribute on Windows.
        {"read-only", [](ReadFile& f) { makeReadOnly(f.path, true); }, CommitStatus::ReadOnly, std::string(kOld)},
    };
#ifndef _WIN32
    // sameSize is captured by value because the lambda outlives this function inside the returned
    // vector.
    all.push_back({"same size and time, other bytes", [sameSize](ReadFile& f) { rewriteKeepingTime(f.path, sameSize); },
                   CommitStatus::Changed, sameSize});
#endif
    return all;
}

TEST(ReplaceIfUnchanged, ReplacesOnlyTheFileAsRead) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        ReadFile f;
        c.arrange(f);
        const std::string before = f.content();
        // Taken after arrange, so that the file removed or turned into a folder by the case is not
        // mistaken for something the replacement did.
        const auto names = f.names();
        // The check and the replacement must give the same answer, and the check must leave the
        // file as it was, or the replacement after it would be judging another state.
        EXPECT_EQ(checkReplaceable(f.path, kOld, f.read), c.expected);
        EXPECT_EQ(f.content(), before) << "the check writes nothing";
        EXPECT_EQ(replaceIfUnchanged(f.path, kNew, kOld, f.read), c.expected);
        EXPECT_EQ(f.content(), c.after);
        EXPECT_EQ(f.names(), names) << "no temporary file is left";
        if (c.expected == CommitStatus::ReadOnly) {
            // Gives write permission back before the folder is cleaned up, since a read-only file
            // can stand in the way of its deletion on Windows.
            makeReadOnly(f.path, false);
        }
    }
}

#ifndef _WIN32
TEST(ReplaceIfUnchanged, ALinkIsReplacedAtItsFile) {
    ReadFile f;
    const std::string real = f.dir.file("real.xml");
    // A rename keeps the file's identity, bytes and modification time, so the snapshot taken under
    // the old name still fits real.xml when it is reached through the link.
    fs::rename(f.path, real);
    fs::create_symlink("real.xml", f.path);
    ASSERT_EQ(replaceIfUnchanged(f.path, kNew, kOld, f.read), CommitStatus::Done);
    EXPECT_TRUE(fs::is_symlink(f.path));
    EXPECT_EQ(readBytes(real), kNew);
}
#endif

WriteStep gFailing = WriteStep::Open;
bool failOne(WriteStep step) {
    return step == gFailing;
}

TEST(ReplaceIfUnchanged, EveryFailingStepLeavesTheFileAsItWas) {
    // The steps for the backup and the version are left out: this replacement makes neither, as
    // the unchanged set of names in the case "as read" shows.
    for (const WriteStep step :
         {WriteStep::Open, WriteStep::Write, WriteStep::Flush, WriteStep::Close, WriteStep::Replace}) {
        SCOPED_TRACE(static_cast<int>(step));
        ReadFile f;
        const auto names = f.names();
        gFailing = step;
        setWriteFaultHook(failOne);
        const CommitStatus status = replaceIfUnchanged(f.path, kNew, kOld, f.read);
        // Cleared right after the one call and before the checks. No ASSERT stands between setting
        // and clearing, so the hook cannot leak into the next test.
        setWriteFaultHook(nullptr);
        EXPECT_EQ(status, CommitStatus::Failed);
        EXPECT_EQ(f.content(), kOld);
        EXPECT_EQ(f.names(), names);
    }
}

}  // namespace
}  // namespace tessivar
