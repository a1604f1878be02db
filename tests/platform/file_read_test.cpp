// Reading only regular files, knowing files by identity, the names of temporary files and the lock
// of a folder's transfers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/file_io.h"
#include "platform/file_io_common.h"
#include "support/temp_dir.h"

namespace tessivar {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::writeBytes;

TEST(FileSeam, ExistsAndFolder) {
    TempDir dir;
    const std::string path = dir.file("f.xml");
    EXPECT_FALSE(pathExists(path));
    writeBytes(path, "x");
    EXPECT_TRUE(pathExists(path));
    EXPECT_FALSE(isDirectory(path));
    EXPECT_TRUE(pathExists(testing::pathText(dir.path())));
    EXPECT_TRUE(isDirectory(testing::pathText(dir.path())));
    EXPECT_FALSE(pathExists(""));
    // A failed read must leave the caller's text alone, and a successful one replaces it: "kept"
    // survives the missing file and then becomes "x".
    std::string bytes = "kept";
    EXPECT_FALSE(readWholeFile(dir.file("missing"), bytes));
    EXPECT_EQ(bytes, "kept");
    EXPECT_TRUE(readWholeFile(path, bytes));
    EXPECT_EQ(bytes, "x");
}

// The cases are built when the tests are registered, before any temporary folder exists. Each one
// therefore carries a function that sets up its file later, inside the running test.
struct ReadCase {
    const char* name;
    std::function<std::string(const TempDir&)> arrange;  // gives the path to read
    ReadStatus expected;
    std::string_view bytes;  // when Ok
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReadCase. Without it, a failure would print the raw bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadRegular : public ::testing::TestWithParam<ReadCase> {};

// Anything but a regular file is refused at once: a FIFO or a device would block or never end.
TEST_P(ReadRegular, RefusesAllButRegularFiles) {
    const ReadCase& c = GetParam();
    TempDir dir;
    const std::string path = c.arrange(dir);
    std::string bytes = "kept";
    FileSnapshot snapshot;
    // This marker size lets the else branch notice a refused read that still wrote to the
    // snapshot.
    snapshot.size = 77;
    EXPECT_EQ(readRegularFile(path, bytes, &snapshot), c.expected);
    if (c.expected == ReadStatus::Ok) {
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(snapshot.size, c.bytes.size());
        FileIdentity identity;
        ASSERT_TRUE(fileIdentity(path, identity));
        // The identity taken during the read must equal the one asked for by path afterwards, so
        // that a stored snapshot can be compared with whatever stands at the path later.
        EXPECT_EQ(snapshot.identity, identity);
    } else {
        EXPECT_EQ(bytes, "kept");
        EXPECT_EQ(snapshot.size, 77U);
    }
}

std::string plainFile(const TempDir& dir, std::string_view bytes) {
    const std::string path = dir.file("f.xml");
    writeBytes(path, bytes);
    return path;
}

std::vector<ReadCase> readCases() {
    // A text-mode read on Windows would turn \r\n into \n and stop at \x1A, so these bytes come
    // through whole only in binary mode. The explicit length 6 counts each escape as one byte.
    std::vector<ReadCase> cases{
        ReadCase{"Regular", [](const TempDir& d) { return plainFile(d, "a\r\n\x1A\xD7\xB4"); }, ReadStatus::Ok,
                 std::string_view("a\r\n\x1A\xD7\xB4", 6)},
        ReadCase{"Empty", [](const TempDir& d) { return plainFile(d, ""); }, ReadStatus::Ok, ""},
        ReadCase{"Missing", [](const TempDir& d) { return d.file("none.xml"); }, ReadStatus::Missing, ""},
        ReadCase{"EmptyPath", [](const TempDir&) { return std::string(); }, ReadStatus::Missing, ""},
        ReadCase{"MissingFolder", [](const TempDir& d) { return d.file("no/f.xml"); }, ReadStatus::Missing, ""},
        ReadCase{"Folder", [](const TempDir& d) { return testing::pathText(d.path()); }, ReadStatus::NotRegular, ""}};
#ifndef _WIN32
    // Links are judged by what they lead to: one to a folder is refused and one to a file is read.
    // The 300-character name is beyond the usual limit of 255 for one component, so it is
    // Unreadable and not Missing.
    cases.insert(
        cases.end(),
        {ReadCase{"Fifo",
                  [](const TempDir& d) {
                      const std::string path = d.file("fifo.xml");
                      // Nobody opens the other end, so a plain blocking open for reading would
                      // wait forever.
                      EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
                      return path;
                  },
                  ReadStatus::NotRegular, ""},
         ReadCase{"EndlessDevice", [](const TempDir&) { return std::string("/dev/zero"); }, ReadStatus::NotRegular, ""},
         ReadCase{"LinkToFolder",
                  [](const TempDir& d) {
                      fs::create_directory(d.path() / "sub");
                      fs::create_directory_symlink(d.path() / "sub", d.path() / "link.xml");
                      return d.file("link.xml");
                  },
                  ReadStatus::NotRegular, ""},
         ReadCase{"LinkToFile",
                  [](const TempDir& d) {
                      plainFile(d, "via link");
                      fs::create_symlink(d.path() / "f.xml", d.path() / "link.xml");
                      return d.file("link.xml");
                  },
                  ReadStatus::Ok, "via link"},
         ReadCase{"NameTooLongForTheSystem", [](const TempDir& d) { return d.file(std::string(300, 'n')); },
                  ReadStatus::Unreadable, ""},
         ReadCase{"PathTooLongForTheSystem",
                  [](const TempDir& d) {
                      // Each step adds 201 characters until the path has at least 5000, past the
                      // 4096 that Linux allows. Every added component stays at 200, within its own
                      // limit, so only the total length is at fault. None of these folders is
                      // created, yet the answer must not be Missing.
                      std::string path = testing::pathText(d.path());
                      while (path.size() < 5000) {
                          path += "/" + std::string(200, 'd');
                      }
                      return path;
                  },
                  ReadStatus::Unreadable, ""}});
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReadRegular, ::testing::ValuesIn(readCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The size a file had when it was opened is only a hint: a file that grew or shrank since, or one
// whose size the system does not know, is read to its real end, across the reader's buffer, and a read
// that fails half way is a failure, not a short text.
TEST(ReadGrowing, ReadsToTheRealEndWhateverTheHint) {
    // In the short-read case, a reader that offers at least 777 bytes of room each time gets 193
    // full pieces, 149961 bytes, then one of 40, and then 0 for the end. A short piece must
    // therefore not be taken for the end.
    const struct {
        const char* name;
        std::uint64_t hint;
        std::size_t size;
        std::size_t piece;  // the most one read gives
        bool failsAfterFirst;
    } cases[] = {
        {"empty", 0, 0, 4096, false},
        {"exact", 70000, 70000, 1 << 20, false},
        {"grew past the buffer", 100, 200000, 1 << 20, false},
        {"shrank", 200000, 100, 1 << 20, false},
        {"size unknown, short reads", 0, 150001, 777, false},
        {"read fails", 150000, 150000, 1000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string content(c.size, '\0');
        for (std::size_t i = 0; i < content.size(); ++i) {
            // The i / 251 term shifts the pattern every 251 bytes, so that it does not simply
            // repeat every 26. Byte 251 is 'q', where the unshifted pattern would have 'p'.
            // Misplaced or repeated blocks are thus likely to show in the comparison.
            content[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
        }
        std::size_t at = 0;
        // The old text must be replaced and not appended to, and in the empty case it has to
        // vanish altogether.
        std::string data = "left over";
        // The callback stands in for the system's read: it returns the number of bytes given, 0 at
        // the end and -1 on failure.
        const bool read = detail::readGrowing(c.hint, data, [&](char* into, std::size_t room) -> std::int64_t {
            // The first call succeeds with up to 1000 bytes and the second fails, so the reader
            // already holds part of the text when the error arrives.
            if (c.failsAfterFirst && at > 0) {
                return -1;
            }
            // The smallest of the three wins: never more than the room offered, the piece size or
            // what is left. At the end the last one is 0, which is the end signal.
            const std::size_t n = std::min({room, c.piece, content.size() - at});
            content.copy(into, n, at);
            at += n;
            return static_cast<std::int64_t>(n);
        });
        // After a failure only the result is checked, and the content of data is left open.
        EXPECT_EQ(read, !c.failsAfterFirst);
        if (read) {
            EXPECT_EQ(data, content);
        }
    }
}

struct SpellingCase {
    const char* name;
    // The second spelling of dir/a.xml (or of another file), made after a.xml and b.xml exist.
    std::function<std::string(const TempDir&)> other;
    bool same;
};

void PrintTo(const SpellingCase& c, std::ostream* os) {
    *os << c.name;
}

class Identity : public ::testing::TestWithParam<SpellingCase> {};

// Both orders are compared, because the answer must not depend on which path comes first. This
// matters most when one of them is missing or empty.
TEST_P(Identity, KnowsAFileHoweverItIsSpelled) {
    const SpellingCase& c = GetParam();
    TempDir dir;
    writeBytes(dir.file("a.xml"), "a");
    writeBytes(dir.file("b.xml"), "a");  // same bytes, another file
    const std::string a = dir.file("a.xml");
    const std::string other = c.other(dir);
    EXPECT_EQ(sameFile(a, other), c.same);
    EXPECT_EQ(sameFile(other, a), c.same);
}

std::vector<SpellingCase> spellingCases() {
    std::vector<SpellingCase> cases{
        SpellingCase{"SameText", [](const TempDir& d) { return d.file("a.xml"); }, true},
        SpellingCase{"DotSegment", [](const TempDir& d) { return testing::pathText(d.path() / "." / "a.xml"); }, true},
        SpellingCase{"ParentSegment",
                     [](const TempDir& d) {
                         // The folder has to exist, since POSIX systems look up sub before they
                         // follow the ".." behind it.
                         fs::create_directory(d.path() / "sub");
                         return testing::pathText(d.path() / "sub" / ".." / "a.xml");
                     },
                     true},
        SpellingCase{"AnotherFileWithTheSameBytes", [](const TempDir& d) { return d.file("b.xml"); }, false},
        SpellingCase{"Missing", [](const TempDir& d) { return d.file("c.xml"); }, false},
        SpellingCase{"Empty", [](const TempDir&) { return std::string(); }, false}};
#ifndef _WIN32
    cases.insert(cases.end(), {SpellingCase{"SymbolicLink",
                                            [](const TempDir& d) {
                                                // The relative link text is resolved from the folder
                                                // that holds the link, so it reaches a.xml whatever
                                                // the working folder is.
                                                fs::create_symlink("a.xml", d.path() / "l.xml");
                                                return d.file("l.xml");
                                            },
                                            true},
                               SpellingCase{"HardLink",
                                            [](const TempDir& d) {
                                                // A hard link is a second name for the same file
                                                // with no original to resolve to, so comparing
                                                // resolved paths would not be enough here.
                                                fs::create_hard_link(d.path() / "a.xml", d.path() / "h.xml");
                                                return d.file("h.xml");
                                            },
                                            true}});
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Spellings, Identity, ::testing::ValuesIn(spellingCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Paths, RelativeSpellingsBecomeAbsoluteAndLinksResolve) {
    TempDir dir;
    writeBytes(dir.file("a.xml"), "a");
    const fs::path here = fs::current_path();
    // The working folder belongs to the whole process. The results are therefore collected first
    // and the folder is put back before any check, which also proves that the paths hold after it
    // has changed.
    fs::current_path(dir.path());
    const std::string bare = absolutePath("a.xml");
    const std::string dotted = absolutePath("./a.xml");
    const std::string resolvedBare = resolvedPath("a.xml");
    const std::string missing = resolvedPath("none.xml");
    fs::current_path(here);

    EXPECT_TRUE(fs::path(testing::fromPathText(bare)).is_absolute()) << bare;
    EXPECT_TRUE(sameFile(bare, dir.file("a.xml")));
    EXPECT_TRUE(sameFile(dotted, dir.file("a.xml")));
    EXPECT_TRUE(sameFile(resolvedBare, dir.file("a.xml")));
    EXPECT_TRUE(fs::path(testing::fromPathText(missing)).is_absolute()) << missing;
    // An empty path stays empty and does not turn into the current folder.
    EXPECT_EQ(absolutePath(""), "");
    EXPECT_EQ(resolvedPath(""), "");
#ifndef _WIN32
    fs::create_symlink("a.xml", dir.path() / "l.xml");
    // The expected value goes through canonical as well, because the temporary folder may itself
    // be reached through a link, and then dir.file("a.xml") would differ from the resolved text.
    EXPECT_EQ(resolvedPath(dir.file("l.xml")), testing::pathText(fs::canonical(dir.path() / "a.xml")));
#endif
}

TEST(TemporaryNames, ShortOfFixedLengthAndKnownAgain) {
    // With ".bak" this name comes to 255 characters, the usual limit. A temporary name built by
    // adding to it would not fit, hence the fixed short length.
    const std::string longName(251, 'x');
    const std::string a = detail::temporaryName("t.xml", detail::kNewText, 1, 0);
    // Small and large numbers, and a short and a long target name, must give names of equal
    // length.
    const std::string b = detail::temporaryName(longName, detail::kNewBackup, 4000000000UL, 15);
    EXPECT_EQ(a.size(), b.size());
    EXPECT_LE(a.size(), 32U);
    EXPECT_NE(a, detail::temporaryName("t.xml", detail::kNewText, 1, 0)) << "two saves never share a name";

    // One variable serves both calls, so the second check passes only if the kind is written
    // again. The calls with nullptr below show that asking for it is optional.
    char kind = 0;
    EXPECT_TRUE(detail::isTemporaryFor(a, "t.xml", &kind));
    EXPECT_EQ(kind, detail::kNewText);
    EXPECT_TRUE(detail::isTemporaryFor(b, longName, &kind));
    EXPECT_EQ(kind, detail::kNewBackup);
    EXPECT_TRUE(detail::isTemporaryFor(a, "T.XML", nullptr)) << "Windows finds names blind to case";
    EXPECT_FALSE(detail::isTemporaryFor(a, "u.xml", nullptr));
    // The target is not its own temporary file, and one extra character at the end is enough for a
    // name not to match.
    EXPECT_FALSE(detail::isTemporaryFor("t.xml", "t.xml", nullptr));
    EXPECT_FALSE(detail::isTemporaryFor(a + "x", "t.xml", nullptr));

    // The limit lies between the two: 251 + 4 is 255 and fits, while 252 + 4 is 256 and does not.
    EXPECT_TRUE(detail::nameLeavesRoomForBak(std::string(251, 'n')));
    EXPECT_FALSE(detail::nameLeavesRoomForBak(std::string(252, 'n')));
}

TEST(FolderLock, OneHolderPerFolderAtATime) {
    TempDir dir;
    fs::create_directory(dir.path() / "other");
    FolderLock first;
    ASSERT_EQ(first.acquire(dir.file("a.xml")), FolderLock::Status::Held);
    EXPECT_TRUE(first.held());

    FolderLock second;
    EXPECT_EQ(second.acquire(dir.file("b.xml")), FolderLock::Status::Busy) << "any target of the same folder";
    EXPECT_FALSE(second.held());
    FolderLock elsewhere;
    // The lock does not reach into subfolders, so a folder inside the locked one can still be
    // taken.
    EXPECT_EQ(elsewhere.acquire(dir.file("other/a.xml")), FolderLock::Status::Held);

    // The lock must pass to the new object without being let go on the way, or the attempt on the
    // next line would succeed.
    FolderLock moved = std::move(first);
    EXPECT_EQ(second.acquire(dir.file("a.xml")), FolderLock::Status::Busy) << "a move keeps the lock";
    moved.release();
    EXPECT_EQ(second.acquire(dir.file("a.xml")), FolderLock::Status::Held) << "the file left on disk is no lock";
    EXPECT_TRUE(fs::exists(dir.path() / std::string(detail::kLockName)));

    FolderLock nowhere;
    // A folder that does not exist gives Failed and not Busy, so a caller can tell an impossible
    // lock from one that may become free later.
    EXPECT_EQ(nowhere.acquire(dir.file("missing/a.xml")), FolderLock::Status::Failed);
    EXPECT_EQ(nowhere.acquire(""), FolderLock::Status::Failed);
}

#ifndef _WIN32
TEST(FolderLock, HeldAgainstAnotherProcess) {
    TempDir dir;
    FolderLock lock;
    ASSERT_EQ(lock.acquire(dir.file("a.xml")), FolderLock::Status::Held);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child answers through its exit code, since a test failure recorded in its own copy of
    // memory would never reach the parent. _exit runs no destructors, so the child does not clean
    // up the folder that the parent is still using.
    if (child == 0) {
        FolderLock theirs;
        // The descriptor inherited through fork shares the lock, so close it first as exec would.
        lock.release();
        ::_exit(theirs.acquire(dir.file("b.xml")) == FolderLock::Status::Busy ? 0 : 1);
    }
    int status = 0;
    // The parent holds its lock until the child has ended, so the Busy answer can come only from
    // the parent's hold.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WEXITSTATUS means something only after a normal exit, so WIFEXITED is tested first and a
    // child killed by a signal fails the test.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
#endif

}  // namespace
}  // namespace tessivar
