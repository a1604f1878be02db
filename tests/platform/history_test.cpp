// The history beside a changed file: the version of the text before, the journal's record, retention,
// and what stands in the way (a damaged journal, links and FIFOs planted in the history's place).

#include "platform/history.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/file_io.h"
#include "support/recorded_change.h"
#include "support/temp_dir.h"

namespace tessivar {
namespace {

namespace fs = std::filesystem;
using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

// A file the tool changes, and the way it changes it: read, then a recorded commit.
struct Changed {
    // The members are initialised in the order they are declared: dir has to exist before path and
    // history ask it for names, and history before journal is built from it.
    TempDir dir;
    std::string path = dir.file("t.xml");
    std::string history = dir.file(".tessivar-history");
    std::string journal = history + "/journal.jsonl";

    // Writes the first text directly, not through a commit, so a fresh Changed has neither a
    // history folder nor a .bak, and its first change has to make both.
    explicit Changed(std::string_view first = "<r>0</r>") { writeBytes(path, first); }

    // Every call records the same fixed fields apart from the action. The regex of the first
    // journal test spells these values out, so a value altered here must be altered there too.
    CommitStatus change(std::string_view newText, std::string action = "transfer") const {
        ChangeRecord record;
        record.action = std::move(action);
        record.mode = "append";
        record.poolId = "12";
        record.poolText = "短线观察";
        record.sourceFile = "s.xml";
        record.sourcePoolId = "11";
        record.sourcePoolText = "自选股";
        record.before = 4;
        record.after = 8;
        return testing::commitAsRead(path, newText, std::move(record));
    }

    // The names in the history folder, sorted by the set, so that two calls compare equal exactly
    // when no entry came, went or was renamed in between. Contents are not compared.
    [[nodiscard]] std::set<std::string> inHistory() const {
        std::set<std::string> names;
        std::error_code ec;
        // With the error code passed in, a folder that is missing or cannot be opened gives the
        // end iterator instead of throwing, so the result is then an empty set.
        for (const auto& entry : fs::directory_iterator(testing::fromPathText(history), ec)) {
            names.insert(testing::pathText(entry.path().filename()));
        }
        return names;
    }
    // Splits at newlines without counting an empty line after the last one: "a\nb\n" gives "a" at
    // 0 and "b" at 2, then at reaches 4, the size, and the loop ends. A last line without its
    // newline still counts, and an empty journal gives no lines.
    [[nodiscard]] std::vector<std::string> journalLines() const {
        std::vector<std::string> lines;
        const std::string text = readBytes(journal);
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            // Without a further newline end is npos, and the count end - at is far too large;
            // substr cuts it to what is left, so the unfinished line comes back whole.
            lines.push_back(text.substr(at, end - at));
            at = end == std::string::npos ? text.size() : end + 1;
        }
        return lines;
    }
};

// For a single digit the text is 8 bytes long, which the size checks on versions rely on; from 10
// on it is 9.
std::string text(int n) {
    return "<r>" + std::to_string(n) + "</r>";
}

TEST(HistoryJournal, RecordsEveryFieldOfTheChangeInOneLine) {
    Changed file;
    ASSERT_EQ(file.change("<r>new text</r>"), CommitStatus::Done);
    const std::vector<std::string> lines = file.journalLines();
    ASSERT_EQ(lines.size(), 1U);
    const std::string& line = lines[0];
    // The keys the history command shows, then what undo needs to know the change again.
    const std::regex shape(
        R"(\{"time":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d","file":"t\.xml","action":"transfer",)"
        R"("mode":"append","pool":\{"id":"12","text":"短线观察"\},"source":\{"file":"s\.xml",)"
        R"("pool":\{"id":"11","text":"自选股"\}\},"before":4,"after":8,"size":8,"versionName":"[0-9a-f]{16}",)"
        R"("sizeBefore":8,"hashBefore":"[0-9a-f]{16}","sizeAfter":15,"hashAfter":"[0-9a-f]{16}"\})");
    // regex_match has to cover the whole line, so a key that is added, missing or moved fails
    // here. The sizes follow from the texts: "<r>0</r>" has 8 bytes and "<r>new text</r>" has 3 +
    // 8 + 4 = 15.
    EXPECT_TRUE(std::regex_match(line, shape)) << line;

    ChangeRecord last;
    ASSERT_TRUE(lastChange(file.path, last));
    // The journal holds hashes and sizes but not the texts, so the test computes the hashes again
    // from the two texts it knows.
    EXPECT_EQ(last.hashBefore, textHash("<r>0</r>"));
    EXPECT_EQ(last.hashAfter, textHash("<r>new text</r>"));
    EXPECT_EQ(last.sizeAfter, 15U);
    EXPECT_EQ(last.poolText, "短线观察");
    EXPECT_EQ(last.sourcePoolText, "自选股");
    EXPECT_NE(textHash("<r>0</r>"), textHash("<r>1</r>")) << "a hash that ignores the text tells no change";
}

TEST(HistoryJournal, TextsThatNeedEscapingReadBackAsWritten) {
    Changed file;
    ChangeRecord record;
    record.action = "transfer";
    // One character for each kind of escaping: a quote, a backslash, a tab, a control byte with no
    // short escape, and a three-byte UTF-8 character that has to survive as it is.
    record.poolText = "a\"b\\c\td\x01\xE2\x82\xAC";
    // Neither 0xC1 nor 0xFF can occur anywhere in UTF-8, so the two are replaced one by one and
    // not as a pair: two bytes become two U+FFFD of three bytes each.
    record.sourceFile = std::string("dir\xC1\xFF/s.xml");  // a path that is no UTF-8
    ASSERT_EQ(testing::commitAsRead(file.path, "<r/>", record), CommitStatus::Done);
    ChangeRecord last;
    ASSERT_TRUE(lastChange(file.path, last));
    EXPECT_EQ(last.poolText, record.poolText);
    EXPECT_EQ(last.sourceFile, "dir\xEF\xBF\xBD\xEF\xBF\xBD/s.xml") << "each stray byte a U+FFFD, the line still ours";
    EXPECT_EQ(last.before, -1) << "no count stays no count";
}

TEST(HistoryJournal, ARecordThatWouldNotReadBackIsNeverWrittenSoTheJournalStaysOurs) {
    Changed file;
    ASSERT_EQ(file.change(text(1)), CommitStatus::Done);
    ChangeRecord leading;
    leading.action = "undo";
    leading.versionName = "../../t.xml";
    // The version name climbs out of the history folder. The record is refused as a whole and no
    // line is written, which the count of two lines below confirms.
    EXPECT_EQ(recordChange(file.path, leading), HistoryStatus::Failed);
    ChangeRecord spelled;
    spelled.action = "undo";
    spelled.file = file.path;  // a whole path where the name belongs
    // Here the record is repaired, not refused: the file's own name is written in place of the
    // whole path, as last.file shows at the end.
    EXPECT_EQ(recordChange(file.path, spelled), HistoryStatus::Done);
    EXPECT_EQ(file.journalLines().size(), 2U);
    // Two records but one version: the undo record names no version, so only the first change has
    // one to list.
    EXPECT_EQ(fileHistory(file.path).size(), 1U) << "a journal set aside would list nothing";
    ChangeRecord last;
    ASSERT_TRUE(lastChange(file.path, last));
    EXPECT_EQ(last.file, "t.xml");
}

TEST(HistoryTime, IsLocalWithItsOffsetToTheSecond) {
    // Only the form is checked, because the time and the offset depend on the machine that runs
    // the test.
    EXPECT_TRUE(std::regex_match(localTimeNow(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)")))
        << localTimeNow();
}

TEST(HistoryVersions, HoldEachTextBeforeItsChangeNewestFirstAndNeverChangeAfterwards) {
    Changed file(text(0));
    for (int n = 1; n <= 4; ++n) {
        ASSERT_EQ(file.change(text(n)), CommitStatus::Done);
    }
    // After the four changes the file holds text(4) and the versions hold text(3) down to text(0).
    const std::vector<HistoryVersion> versions = fileHistory(file.path);
    ASSERT_EQ(versions.size(), 4U);
    for (std::size_t k = 0; k < versions.size(); ++k) {
        // Numbers start at 1 while k starts at 0: k = 0 is number 1 with text(3), and k = 3 is
        // number 4 with text(0).
        EXPECT_EQ(versions[k].number, static_cast<int>(k) + 1);
        // Version 1 holds the text from before the newest change.
        EXPECT_EQ(readBytes(versions[k].path), text(3 - static_cast<int>(k)));
        EXPECT_EQ(versions[k].size, text(0).size());
    }
    EXPECT_EQ(readBytes(file.path), text(4));
    // The .bak and version 1 both hold the text from before the newest change; the .bak has no
    // older ones.
    EXPECT_EQ(readBytes(file.path + ".bak"), text(3));
}

TEST(HistoryVersions, AreLinksOfTheOldFileWhereItHasNoOtherName) {
    Changed file;
    FileIdentity old;
    // The identity has to be taken before the change, since afterwards the path names the new file
    // and the old one is reachable only through its version and the .bak.
    ASSERT_TRUE(fileIdentity(file.path, old));
    ASSERT_EQ(file.change(text(1)), CommitStatus::Done);
    const std::vector<HistoryVersion> versions = fileHistory(file.path);
    ASSERT_EQ(versions.size(), 1U);
    FileIdentity version;
    FileIdentity bak;
    ASSERT_TRUE(fileIdentity(versions[0].path, version));
    ASSERT_TRUE(fileIdentity(file.path + ".bak", bak));
    EXPECT_EQ(version, old) << "a copy costs time and room a link does not";
    EXPECT_EQ(bak, old) << "the version's link must not turn the .bak into a copy";
}

TEST(HistoryVersions, AreCopiesWhereTheOldFileHasAnotherNameThatCouldStillWriteIt) {
    Changed file;
    const std::string other = file.dir.file("elsewhere.xml");
    // The second name is what forces a copy. If the version were a link, it would share its bytes
    // with elsewhere.xml, and the write below would alter it as well.
    ASSERT_TRUE(linkFile(file.path, other));
    ASSERT_EQ(file.change(text(1)), CommitStatus::Done);
    // Written in place through the other name, as a program saving over its file does.
    writeBytes(other, "<r>written later</r>");
    const std::vector<HistoryVersion> versions = fileHistory(file.path);
    ASSERT_EQ(versions.size(), 1U);
    EXPECT_EQ(readBytes(versions[0].path), "<r>0</r>");
}

#ifndef _WIN32
TEST(HistoryVersions, ACopyKeepsTheModeOfTheFileItCopies) {
    Changed file;
    const std::string other = file.dir.file("elsewhere.xml");
    // 0600 is narrower than the 0644 a new file gets under the common umask 022, so a copy made
    // with default permissions would fail the check at the end.
    ASSERT_EQ(::chmod(file.path.c_str(), 0600), 0);
    // The link has to exist before the change: without a second name the version would be a link
    // of the old file and would have its mode without any copying.
    ASSERT_EQ(::link(file.path.c_str(), other.c_str()), 0);
    ASSERT_EQ(file.change(text(1)), CommitStatus::Done);
    const std::vector<HistoryVersion> versions = fileHistory(file.path);
    ASSERT_EQ(versions.size(), 1U);
    struct stat st {};
    ASSERT_EQ(::stat(versions[0].path.c_str(), &st), 0);
    // The mask removes the file type bits, which st_mode holds beside the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600U) << "a private file's text must not become readable to all";
}
#endif

TEST(HistoryRetention, KeepsTheNewestFiftyOfAFile) {
    Changed file(text(0));
    for (int n = 1; n <= 52; ++n) {
        ASSERT_EQ(file.change(text(n)), CommitStatus::Done);
    }
    const std::vector<HistoryVersion> versions = fileHistory(file.path);
    // The 52 changes make versions of text(0) to text(51). Keeping the newest 50 drops text(0) and
    // text(1), so the list runs from text(51) back to text(2).
    ASSERT_EQ(versions.size(), kVersionsKeptPerFile);
    EXPECT_EQ(readBytes(versions.front().path), text(51));
    EXPECT_EQ(readBytes(versions.back().path), text(2)) << "the oldest go first";
    // 50 versions, the journal; the two dropped are gone from the folder, not only from the list.
    EXPECT_EQ(file.inHistory().size(), kVersionsKeptPerFile + 1);
    EXPECT_EQ(file.journalLines().size(), 52U) << "records stay; only versions go";
}

// Records of versions planted as links of one large sparse file: each name counts its full size.
struct BigVersions {
    Changed file;
    // Lies beside the history folder and not in it, so the counts of names there do not include
    // it.
    std::string big = file.dir.file("big");

    BigVersions() {
        // resize_file works only on a file that exists, so an empty one is created and closed
        // first.
        std::ofstream(testing::fromPathText(big)).close();
        fs::resize_file(testing::fromPathText(big), 100ULL << 20);
        // No change runs here to make the history folder, and record needs it there before it can
        // plant a link. A constructor cannot use ASSERT, which returns, hence EXPECT.
        EXPECT_EQ(makeHiddenFolder(file.history), FolderStatus::Ready);
    }
    // Plants one version and records it as a change of the named file, which itself is never
    // created. The ASSERTs return from this helper only, so after a failure the calling test still
    // goes on.
    void record(const std::string& versionName, const std::string& of = "other.xml") const {
        // The link comes first because recordChange is the call that applies the bound: the
        // version has to be in the folder by then for its size to count.
        ASSERT_TRUE(linkFile(big, file.history + "/" + versionName));
        ChangeRecord r;
        r.action = "transfer";
        r.versionName = versionName;
        r.sizeBefore = 100ULL << 20;
        ASSERT_EQ(recordChange(file.dir.file(of), r), HistoryStatus::Done);
    }
};

TEST(HistoryRetention, KeepsAtMost256MiBPerFolderCountingLinkedVersionsEach) {
    BigVersions folder;
    folder.record("00000000000000a1");
    folder.record("00000000000000a2", "t.xml");
    // Two versions of 100 MiB make 200 MiB, within the bound, so both are still there together
    // with the journal: three names.
    EXPECT_EQ(folder.file.inHistory().size(), 3U);
    // The third brings the sum to 300 MiB. Dropping the oldest takes it back to 200 MiB, so a2
    // stays although it belongs to another file.
    folder.record("00000000000000a3");
    const std::set<std::string> left = folder.file.inHistory();
    EXPECT_EQ(left.count("00000000000000a1"), 0U) << "300 MiB of names must drop the oldest";
    EXPECT_EQ(left.count("00000000000000a2"), 1U) << "of any file";
    EXPECT_EQ(left.count("00000000000000a3"), 1U);
}

TEST(HistoryRetention, NeverDropsTheVersionJustMadeEvenWhenItAlonePassesTheBound) {
    BigVersions folder;
    folder.record("00000000000000a1");
    // All the names are links of one file, so a1 grows to 300 MiB as well. Each of the two is then
    // over the 256 MiB bound alone, and what decides is which one was just recorded.
    fs::resize_file(testing::fromPathText(folder.big), 300ULL << 20);
    folder.record("00000000000000a2");
    const std::set<std::string> left = folder.file.inHistory();
    EXPECT_EQ(left.count("00000000000000a2"), 1U);
    EXPECT_EQ(left.count("00000000000000a1"), 0U);
}

// A deleted block's stocks live only in the version its cfg's record names beside its own: the bound
// must not take it either.
TEST(HistoryRetention, NeverDropsTheFurtherFilesVersionsOfTheNewestRecord) {
    BigVersions folder;
    folder.record("00000000000000a1");
    folder.record("00000000000000a2");
    // From here a1, a2 and b1 each count 300 MiB, so the folder is over the bound even with b1
    // alone in it.
    fs::resize_file(testing::fromPathText(folder.big), 300ULL << 20);
    ASSERT_TRUE(linkFile(folder.big, folder.file.history + "/00000000000000b1"));
    ChangeRecord r;
    r.action = "block-delete";
    r.alsoFiles = {"TSV1.blk"};
    // The record's own versionName stays empty: b1 is named only in this list, so it survives only
    // if retention reads the list as well.
    r.alsoVersions = {"00000000000000b1"};
    ASSERT_EQ(recordChange(folder.file.dir.file("blocknew.cfg"), r), HistoryStatus::Done);
    const std::set<std::string> left = folder.file.inHistory();
    EXPECT_EQ(left.count("00000000000000b1"), 1U);
    EXPECT_EQ(left.count("00000000000000a1"), 0U);
}

TEST(HistoryJournal, ADamagedOrForeignJournalIsSetAsideAndTheChangeGoesOn) {
    // A whole record of ours that ends in its newline. It names no version, so where it is carried
    // over it adds a journal line but nothing to fileHistory.
    const std::string kept =
        "{\"time\":\"2026-12-24T10:00:00+08:00\",\"file\":\"t.xml\",\"action\":\"undo\","
        "\"versionName\":\"\",\"sizeBefore\":1,\"hashBefore\":\"0000000000000001\","
        "\"sizeAfter\":2,\"hashAfter\":\"0000000000000002\"}\n";
    struct Case {
        const char* what;
        std::string journal;
        std::size_t carried;  // records of ours that go on in the new journal
    };
    // Carrying over goes record by record: one damaged line sets the whole journal aside, yet a
    // sound line before or after it goes on. The last case is well-formed JSON and is refused for
    // its version name alone.
    const Case cases[] = {
        {"not JSON", "hello\n", 0},
        {"another program's JSON", "{\"name\":\"x\"}\n", 0},
        {"a last line cut short", kept + "{\"time\":\"2026", 1},
        {"a line cut short in the middle", "{\"ti\n" + kept, 1},
        {"a version name leading out of the folder",
         "{\"time\":\"t\",\"file\":\"t.xml\",\"action\":\"undo\","
         "\"versionName\":\"../../t.xml\",\"sizeBefore\":1,"
         "\"hashBefore\":\"0000000000000001\",\"sizeAfter\":2,"
         "\"hashAfter\":\"0000000000000002\"}\n",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Changed file;
        // The folder has to be there before the planted journal can be written into it.
        ASSERT_EQ(makeHiddenFolder(file.history), FolderStatus::Ready);
        writeBytes(file.journal, c.journal);
        ASSERT_EQ(file.change(text(1)), CommitStatus::Done);
        EXPECT_EQ(readBytes(file.path), text(1));
        std::string aside;
        // The name set aside has a tail the test does not know, so it is looked up by its prefix.
        for (const std::string& name : file.inHistory()) {
            if (name.starts_with("journal-set-aside-")) {
                aside = name;
            }
        }
        ASSERT_FALSE(aside.empty());
        EXPECT_EQ(readBytes(file.history + "/" + aside), c.journal) << "set aside byte for byte";
        // The carried records plus the one of this change: for the last line cut short that is 1 +
        // 1 = 2.
        EXPECT_EQ(file.journalLines().size(), c.carried + 1);
        EXPECT_EQ(fileHistory(file.path).size(), 1U);
    }
}

TEST(HistoryJournal, ALargeJournalDropsRecordsWhoseVersionsAreGoneButKeepsEachFilesNewest) {
    Changed file;
    ASSERT_EQ(file.change(text(1)), CommitStatus::Done);
    // The planted text starts with the real record of the first change, whose version is in the
    // folder, so that record has to outlive the compaction.
    std::string planted = readBytes(file.journal);
    // Years of changes of another file whose versions retention has long dropped.
    for (int n = 0; n < 3000; ++n) {
        planted +=
            "{\"time\":\"2020-01-01T00:00:00+08:00\",\"file\":\"old.xml\",\"action\":\"transfer\",\"mode\":"
            "\"append\",\"pool\":{\"id\":\"1\",\"text\":\"" +
            std::string(300, 'x') + "\"},\"before\":" + std::to_string(n) +
            ",\"versionName\":\"\",\"sizeBefore\":1,\"hashBefore\":\"0000000000000001\",\"sizeAfter\":2,"
            "\"hashAfter\":\"0000000000000002\"}\n";
    }
    writeBytes(file.journal, planted);
    // Makes sure the journal really is large: the padding alone gives 3000 times 300 = 900000
    // bytes, and the other keys carry it past 1048576.
    ASSERT_GT(planted.size(), 1U << 20);
    ASSERT_EQ(file.change(text(2)), CommitStatus::Done);
    // Three records are enough to pass the checks below: the two of t.xml, whose versions exist,
    // and the newest of old.xml. At roughly 500 bytes each they fit well under 4096.
    EXPECT_LT(readBytes(file.journal).size(), 4096U) << "a journal read by every change must not grow without end";
    EXPECT_EQ(fileHistory(file.path).size(), 2U) << "a record whose version is there stays";
    ChangeRecord newest;
    ASSERT_TRUE(lastChange(file.dir.file("old.xml"), newest));
    // The planted counts run from 0 to 2999 in the order of the lines, so 2999 marks the last one.
    EXPECT_EQ(newest.before, 2999) << "the undo of a file asks for its newest record";
    EXPECT_EQ(file.inHistory().count("journal-compact.tmp"), 0U);
}

TEST(HistoryPlaced, SomethingNotAFolderAtTheHistoryRefusesTheChangeAndWritesNothing) {
    Changed file;
    writeBytes(file.history, "a file of the user");
    EXPECT_EQ(file.change(text(1)), CommitStatus::Failed);
    EXPECT_EQ(readBytes(file.path), "<r>0</r>");
    EXPECT_EQ(readBytes(file.history), "a file of the user");
    // Without a .bak the refusal must have come before the backup was put in place, not halfway
    // through the commit.
    EXPECT_FALSE(pathExists(file.path + ".bak"));
}

#ifndef _WIN32
TEST(HistoryPlaced, ALinkOrFifoAtTheHistoryIsNeverWrittenThrough) {
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "FIFO" : "link to a folder");
        Changed file;
        TempDir elsewhere;
        if (fifo) {
            ASSERT_EQ(::mkfifo(file.history.c_str(), 0600), 0);
        } else {
            fs::create_directory_symlink(elsewhere.path(), file.history);
        }
        EXPECT_EQ(file.change(text(1)), CommitStatus::Failed);
        EXPECT_EQ(readBytes(file.path), "<r>0</r>");
        // Matters for the link: anything written through it would turn up in this folder. In the
        // FIFO round nothing leads there.
        EXPECT_TRUE(fs::is_empty(elsewhere.path()));
        EXPECT_TRUE(fs::is_symlink(file.history) || fs::is_fifo(file.history));
    }
}

TEST(HistoryPlaced, ALinkFifoOrFolderAtTheJournalIsSetAsideNeverWrittenThrough) {
    enum class Kind { LinkToFile, DanglingLink, Fifo, Folder };
    for (const Kind kind : {Kind::LinkToFile, Kind::DanglingLink, Kind::Fifo, Kind::Folder}) {
        // The trace shows the number of the kind: 0 for the link to a file up to 3 for the folder.
        SCOPED_TRACE(static_cast<int>(kind));
        Changed file;
        const std::string victim = file.dir.file("victim.txt");
        writeBytes(victim, "secret");
        ASSERT_EQ(makeHiddenFolder(file.history), FolderStatus::Ready);
        switch (kind) {
            case Kind::LinkToFile:
                fs::create_symlink(victim, file.journal);
                break;
            case Kind::DanglingLink:
                fs::create_symlink(file.dir.file("made-through-the-link"), file.journal);
                break;
            case Kind::Fifo:
                ASSERT_EQ(::mkfifo(file.journal.c_str(), 0600), 0);
                break;
            case Kind::Folder:
                fs::create_directory(file.journal);
                break;
        }
        // Unlike something wrong at the history folder's own name, which fails the change,
        // something wrong at the journal's name is moved out of the way and the change is done.
        ASSERT_EQ(file.change(text(1)), CommitStatus::Done);
        EXPECT_EQ(readBytes(victim), "secret");
        // Opening a dangling link for writing with creation allowed makes the file it points to,
        // so this name would exist if the journal had been opened through the link.
        EXPECT_FALSE(pathExists(file.dir.file("made-through-the-link")));
        // is_regular_file follows links, so a link to victim.txt would pass it; the second test
        // rules that out.
        EXPECT_TRUE(fs::is_regular_file(file.journal) && !fs::is_symlink(file.journal));
        EXPECT_EQ(fileHistory(file.path).size(), 1U);
    }
}
#endif

// The hook is global, so it has to be cleared even when an ASSERT leaves the test early; the
// destructor does that. Copying is deleted because the end of a copy would clear the hook while
// the original still needs it.
class HookGuard {
public:
    explicit HookGuard(WriteFaultHook hook) { setWriteFaultHook(hook); }
    ~HookGuard() { setWriteFaultHook(nullptr); }
    HookGuard(const HookGuard&) = delete;
    HookGuard& operator=(const HookGuard&) = delete;
};

// The hook is handed only the step, so the step that should fail reaches it through this variable,
// which each test sets before it installs the hook.
WriteStep gFailing = WriteStep::Open;
bool failAtStep(WriteStep step) {
    return step == gFailing;
}

class FailedStep : public ::testing::TestWithParam<WriteStep> {};

TEST_P(FailedStep, LeavesNoVersionAndNoRecord) {
    Changed file;
    // This change runs without the hook, so the failing one meets a history that already has a
    // version and a journal line, and both must come through unaltered.
    ASSERT_EQ(file.change(text(1)), CommitStatus::Done);
    const std::set<std::string> before = file.inHistory();
    const std::string journal = readBytes(file.journal);
    gFailing = GetParam();
    {
        const HookGuard guard(&failAtStep);
        EXPECT_NE(file.change(text(2)), CommitStatus::Done);
    }
    EXPECT_EQ(readBytes(file.path), text(1));
    EXPECT_EQ(file.inHistory(), before);
    EXPECT_EQ(readBytes(file.journal), journal);
}

TEST_P(FailedStep, OfAFirstChangeLeavesNoHistoryFolder) {
    Changed file;
    gFailing = GetParam();
    // The guard lasts to the end of the test here, as nothing after the change writes a file.
    const HookGuard guard(&failAtStep);
    EXPECT_NE(file.change(text(1)), CommitStatus::Done);
    EXPECT_FALSE(pathExists(file.history));
}

std::string stepName(const ::testing::TestParamInfo<WriteStep>& info) {
    // Indexed by the numeric value of the step, so the names have to stand in the order in which
    // WriteStep declares its values, and a new step needs its name at the same position. Names
    // must be unique and made of letters and digits for the test framework to accept them.
    static const char* const steps[] = {"Open",   "Write",       "Flush",   "Close",
                                        "Backup", "PlaceBackup", "Replace", "Version"};
    return steps[static_cast<int>(info.param)];
}

// Eight steps for two tests give sixteen cases. The order of this list only sets the order in
// which they run.
INSTANTIATE_TEST_SUITE_P(EveryStep, FailedStep,
                         ::testing::Values(WriteStep::Open, WriteStep::Write, WriteStep::Flush, WriteStep::Close,
                                           WriteStep::Backup, WriteStep::Version, WriteStep::PlaceBackup,
                                           WriteStep::Replace),
                         stepName);

TEST(HistoryChanged, AChangeRefusedBecauseTheFileChangedMeanwhileLeavesNoVersion) {
    Changed file;
    ASSERT_EQ(file.change(text(1)), CommitStatus::Done);
    std::string old;
    FileSnapshot loaded;
    ASSERT_EQ(readRegularFile(file.path, old, &loaded), ReadStatus::Ok);
    const std::set<std::string> before = file.inHistory();
    writeBytes(file.path, "<r>another program</r>");
    // Calls commitRecorded directly with the older snapshot: change reads the file again just
    // before it commits, so it would take the other program's text as its own and succeed.
    EXPECT_EQ(commitRecorded(file.path, text(2), old, loaded, ChangeRecord{}), CommitStatus::Changed);
    EXPECT_EQ(file.inHistory(), before);
    EXPECT_EQ(readBytes(file.path), "<r>another program</r>");
}

TEST(HistoryEntry, AVersionNamedAsTheTargetIsNeverChanged) {
    Changed file;
    ASSERT_EQ(file.change(text(1)), CommitStatus::Done);
    // at(0) throws when the list is empty, which fails the test instead of reading past the end.
    const std::string version = fileHistory(file.path).at(0).path;
    std::string old;
    FileSnapshot loaded;
    ASSERT_EQ(readRegularFile(version, old, &loaded), ReadStatus::Ok);
    // Any refusal will do. What counts is that the version keeps its bytes and that no second
    // history folder is made inside the first.
    EXPECT_NE(commitRecorded(version, text(2), old, loaded, ChangeRecord{}), CommitStatus::Done);
    EXPECT_EQ(readBytes(version), text(0));
    EXPECT_FALSE(pathExists(file.history + "/.tessivar-history"));
}

// Nothing is created in the folder, so the answers can come only from the paths. The fourth name
// merely starts like the history folder and is an ordinary file beside it.
TEST(HistoryEntry, NamesWhatLiesInAHistoryFolderOnly) {
    TempDir dir;
    EXPECT_TRUE(isHistoryEntry(dir.file(".tessivar-history/journal.jsonl")));
    EXPECT_TRUE(isHistoryEntry(dir.file(".tessivar-history/0123456789abcdef")));
    EXPECT_FALSE(isHistoryEntry(dir.file("t.xml")));
    EXPECT_FALSE(isHistoryEntry(dir.file(".tessivar-history.xml")));
    EXPECT_EQ(historyFolderOf(dir.file("t.xml")), dir.file(".tessivar-history"));
}

}  // namespace
}  // namespace tessivar
