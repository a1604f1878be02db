// The plain replacement for other callers: in place or not at all, and never through a folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include "platform/file_io.h"
#include "support/commit_target.h"

namespace tessivar {
namespace {

using namespace commit_fixture;

// The plain replacement for other callers.
class Replace : public ::testing::TestWithParam<WriteStep> {};

TEST_P(Replace, EveryFailingStepLeavesTargetAsItWas) {
    const HookGuard guard;
    TempDir dir;
    const std::string existing = dir.file("pool.xml");
    const std::string missing = dir.file("new.xml");
    writeBytes(existing, kOld);
    // The parameter picks the step that fails for both calls below, one with a file to keep and
    // one with none.
    gFailing = GetParam();
    setWriteFaultHook(failOne);
    EXPECT_FALSE(replaceFileContent(existing, kNew));
    EXPECT_FALSE(replaceFileContent(missing, kNew));
    setWriteFaultHook(nullptr);
    EXPECT_EQ(readBytes(existing), kOld);
    EXPECT_FALSE(exists(missing));
    // Only pool.xml may remain; a temporary file left by either failed call would raise the count
    // to 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

INSTANTIATE_TEST_SUITE_P(Steps, Replace,
                         ::testing::Values(WriteStep::Open, WriteStep::Write, WriteStep::Flush, WriteStep::Close,
                                           WriteStep::Replace));

TEST(ReplaceFile, CreatesReplacesAndRefusesAFolder) {
    TempDir dir;
    // A long name: the temporary name must not grow with it.
    const std::string path = dir.file(std::string(251, 'p'));
    // The first call creates the file, the second replaces it. At 251 characters, a temporary name
    // made by adding five more would pass the common limit of 255.
    ASSERT_TRUE(replaceFileContent(path, kOld));
    ASSERT_TRUE(replaceFileContent(path, kNew));
    EXPECT_EQ(readBytes(path), kNew);
    const std::string folder = dir.file("folder.xml");
    fs::create_directory(testing::fromPathText(folder));
    EXPECT_FALSE(replaceFileContent(folder, kNew));
    EXPECT_FALSE(replaceFileContent(dir.file("no/such.xml"), kNew));
    EXPECT_FALSE(replaceFileContent("", kNew));
    // The long-named file and folder.xml make 2, so the refused calls left nothing behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

#ifndef _WIN32
TEST(ReplaceFile, KeepsModeAndLinks) {
    TempDir dir;
    const std::string real = dir.file("real.xml");
    const std::string link = dir.file("link.xml");
    writeBytes(real, kOld);
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    fs::create_symlink("real.xml", link);
    // Replacing the link itself would make link.xml a plain file and leave kOld in real.xml.
    ASSERT_TRUE(replaceFileContent(link, kNew));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readBytes(real), kNew);
    EXPECT_EQ(modeOf(real), 0640U);
}

TEST(ReplaceFile, ReadOnlyFolderLeavesTargetAsItWas) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root ignores the folder's mode";
    }
    TempDir dir;
    const std::string path = dir.file("pool.xml");
    writeBytes(path, kOld);
    // Without the write bit no entry can be added or renamed here, yet pool.xml itself stays
    // writable, so a fallback that overwrote it would be caught.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(replaceFileContent(path, kNew));
    // Deleting pool.xml needs the folder's write bit again; the check above is an EXPECT, so this
    // line runs even when it fails.
    fs::permissions(dir.path(), fs::perms::owner_all);
    EXPECT_EQ(readBytes(path), kOld);
}
#endif

}  // namespace
}  // namespace tessivar
