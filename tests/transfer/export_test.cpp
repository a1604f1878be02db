// The export of a pool as a list file: what it must never replace, and that what it does replace is
// kept as a version like every change.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "platform/file_io.h"
#include "platform/history.h"
#include "support/temp_dir.h"
#include "transfer/export_pool.h"

namespace tessivar {
namespace {

namespace fs = std::filesystem;
using testing::fromPathText;
using testing::pathText;
using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

// The stocks the tests in this file export, so each expected text further down follows from them.
// The record with setcode 1 and code 600000 becomes "1600000" in a .blk and "SH600000" in a .txt;
// setcode 0 with 000001 becomes "0000001" and "SZ000001". A changed record also changes kBlk, the
// .txt texts and the count of 2 in the message.
const std::vector<EntryRecord> kEntries = {{{"setcode", "1"}, {"code", "600000"}},
                                           {{"setcode", "0"}, {"code", "000001"}}};
// The whole .blk expected for kEntries: an empty first line, CRLF between lines and none after the
// last. Files are compared byte for byte, so a trailing line break would fail.
constexpr std::string_view kBlk = "\r\n1600000\r\n0000001";
constexpr std::string_view kPool = "<root><cells><cell id=\"1\" text=\"a\"/></cells></root>";

// The 120-byte record of blocknew.cfg: the name in 50 bytes, the .blk's stem in 70.
std::string catalogueRecord(std::string_view name, std::string_view stem) {
    // Filled to full length first, so each replace swaps as many bytes as it puts in and the stem
    // stays at offset 50. A name over 50 bytes would be partly overwritten by the stem, and a stem
    // over 70 would make the record longer than 120.
    std::string record(120, '\0');
    record.replace(0, name.size(), name);
    record.replace(50, stem.size(), stem);
    return record;
}

// Every entry of a folder tree with its kind and bytes, to show that nothing was written.
std::map<std::string, std::string> picture(const fs::path& root) {
    std::map<std::string, std::string> seen;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        // The status of the entry itself, not of what a link leads to. Otherwise a link replaced
        // by a file with the same bytes would look unchanged.
        const fs::file_type type = it->symlink_status().type();
        std::string what = std::to_string(static_cast<int>(type));
        // Only regular files are opened; reading a FIFO that nobody writes to would block the
        // test.
        if (type == fs::file_type::regular) {
            what += ":" + readBytes(pathText(it->path()));
        }
        if (type == fs::file_type::symlink) {
            what += ":" + fs::read_symlink(it->path()).string();
        }
        seen[pathText(it->path())] = what;
    }
    return seen;
}

struct Folder {
    // Must stay the first member: the initialisers of pool and bak write into dir, and members are
    // initialised in the order of their declaration.
    TempDir dir;
    std::string pool = dir.write("pools.xml", kPool);
    std::string bak = dir.write("pools.xml.bak", "<the undo copy/>");

    ExportOutcome exportTo(const std::string& out) const {
        return exportPoolTo({PoolFormat::Tdx, pool, "1", "a", out}, kEntries, {});
    }
    void link(const std::string& to, const std::string& name) const {
        fs::create_symlink(fromPathText(to), fromPathText(dir.file(name)));
    }
};

// Each case arranges a folder, takes its picture, exports, and compares a second picture with the
// first, so a refusal has to give the right result and also leave the tree as it was.
TEST(ExportPool, RefusesWhatItMustNotReplaceAndWritesNothing) {
    struct Case {
        const char* name;
        std::function<std::string(Folder&)> arrange;  // the list file to export to
        ExportResult expected;
    };
    // For cases where the name alone decides: the function it returns creates nothing and only
    // names a file in the folder.
    const auto plain = [](const char* name) { return [name](Folder& f) { return f.dir.file(name); }; };
    const Case cases[] = {
        {"the pool file under a second name",
         [](Folder& f) {
             // Both names are the same file, so comparing path texts cannot find this out; the
             // export has to recognise the file itself.
             fs::create_hard_link(fromPathText(f.pool), fromPathText(f.dir.file("p.csv")));
             return f.dir.file("p.csv");
         },
         ExportResult::OntoPoolFile},
#ifndef _WIN32
        {"a link to the pool file",
         [](Folder& f) {
             f.link(f.pool, "p.txt");
             return f.dir.file("p.txt");
         },
         ExportResult::OntoPoolFile},
        // Through such a link the CSV once replaced the undo copy, and the next undo put it in the pool file.
        {"a link to the pool's .bak",
         [](Folder& f) {
             f.link(f.bak, "b.csv");
             return f.dir.file("b.csv");
         },
         ExportResult::OntoOwnFile},
        {"a link to the pool's .undo",
         [](Folder& f) {
             f.dir.write("pools.xml.undo", "<an undo cut short/>");
             f.link(f.dir.file("pools.xml.undo"), "u.csv");
             return f.dir.file("u.csv");
         },
         ExportResult::OntoOwnFile},
        {"a link to the folder's lock",
         [](Folder& f) {
             f.dir.write(".tessivar.lock", "");
             f.link(f.dir.file(".tessivar.lock"), "l.txt");
             return f.dir.file("l.txt");
         },
         ExportResult::OntoOwnFile},
        {"a link to the journal",
         [](Folder& f) {
             // Made before the picture is taken, so the history folder and the journal's bytes
             // take part in the comparison.
             fs::create_directory(fromPathText(f.dir.file(".tessivar-history")));
             f.dir.write(".tessivar-history/journal.jsonl", "{}\n");
             f.link(f.dir.file(".tessivar-history/journal.jsonl"), "j.csv");
             return f.dir.file("j.csv");
         },
         ExportResult::OntoOwnFile},
        {"a link to a version",
         [](Folder& f) {
             fs::create_directory(fromPathText(f.dir.file(".tessivar-history")));
             f.dir.write(".tessivar-history/v0000001", "<an earlier text/>");
             f.link(f.dir.file(".tessivar-history/v0000001"), "v.blk");
             return f.dir.file("v.blk");
         },
         ExportResult::OntoOwnFile},
#endif
        {"a name inside the history folder",
         [](Folder& f) {
             // Nothing stands at x.csv; lying inside the history folder is enough for the refusal.
             fs::create_directory(fromPathText(f.dir.file(".tessivar-history")));
             return f.dir.file(".tessivar-history/x.csv");
         },
         ExportResult::OntoOwnFile},
        {"自选股", plain("zxg.blk"), ExportResult::OntoBlock},
        {"自选股 spelled in capitals", [](Folder& f) { return f.dir.write("ZXG.BLK", "1600519\r\n"); },
         ExportResult::OntoBlock},
        {"a block its folder's catalogue lists",
         [](Folder& f) {
             // The stem is listed in capitals while the file is in lower case, so the match must
             // ignore case. It is also in the second record, at offset 120 + 50 = 170, so reading
             // only the first would miss it.
             f.dir.write("blocknew.cfg", catalogueRecord("\xB6\xCC\xCF\xDF", "DX") + catalogueRecord("b", "ZX1A2B3"));
             return f.dir.write("zx1a2b3.blk", "0000002\r\n");
         },
         ExportResult::OntoBlock},
        {"a .blk beside a catalogue that does not read as records",
         [](Folder& f) {
             // 40 bytes are less than one 120-byte record, so the catalogue cannot show whether
             // mine.blk is a block, and the export refuses.
             f.dir.write("blocknew.cfg", std::string(40, 'x'));
             return f.dir.file("mine.blk");
         },
         ExportResult::OntoBlock},
        {"a read-only file",
         [](Folder& f) {
             const std::string out = f.dir.write("ro.txt", "SH600519\r\n");
             fs::permissions(fromPathText(out), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
             return out;
         },
         ExportResult::ReadOnlyOrHeld},
        {"a folder",
         [](Folder& f) {
             // The name ends in .csv, which the export could write, so the refusal comes from the
             // folder and not from the kind of name.
             fs::create_directory(fromPathText(f.dir.file("d.csv")));
             return f.dir.file("d.csv");
         },
         ExportResult::NotAFile},
#ifndef _WIN32
        {"a FIFO",
         [](Folder& f) {
             // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda must
             // return a string.
             EXPECT_EQ(::mkfifo(f.dir.file("f.txt").c_str(), 0600), 0);
             return f.dir.file("f.txt");
         },
         ExportResult::NotAFile},
        {"a FIFO at the folder's lock",
         [](Folder& f) {
             // The target name is fine here; the obstacle is the lock, which the export must
             // notice without waiting on the FIFO.
             EXPECT_EQ(::mkfifo(f.dir.file(".tessivar.lock").c_str(), 0600), 0);
             return f.dir.file("out.txt");
         },
         ExportResult::LockNotAFile},
#endif
        {"a file at the history folder's name",
         [](Folder& f) {
             f.dir.write(".tessivar-history", "not a folder");
             return f.dir.file("out.txt");
         },
         ExportResult::HistoryNotAFolder},
        {"a name that is no list", plain("out.xls"), ExportResult::UnknownKind},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so files, links and catalogues of one case cannot decide the
        // next.
        Folder f;
        const std::string out = c.arrange(f);
        const auto before = picture(f.dir.path());
        const ExportOutcome outcome = f.exportTo(out);
        EXPECT_EQ(outcome.result, c.expected);
        EXPECT_FALSE(exportMessage({PoolFormat::Tdx, f.pool, "1", "a", out}, outcome, {}).empty());
        auto after = picture(f.dir.path());
        after.erase(f.dir.file(".tessivar.lock"));  // the lock file may be made and stays
        auto expected = before;
        // Taken from both sides, because some cases create the lock themselves. Its kind and bytes
        // are therefore not compared.
        expected.erase(f.dir.file(".tessivar.lock"));
        // The history folder may be made by the export; what counts is that it holds nothing new.
        if (!before.contains(f.dir.file(".tessivar-history"))) {
            // Only the folder's own entry goes. A journal or version inside it has a key of its
            // own and would still make the maps differ.
            after.erase(f.dir.file(".tessivar-history"));
        }
        EXPECT_EQ(after, expected);
    }
}

TEST(ExportPool, AnotherBlockBesideTheCatalogueAndOtherListsAreWritten) {
    Folder f;
    // A catalogue of one whole record, so it can be read. other.blk is not in it; the two .txt
    // names share a stem with a block but are not .blk files, so they are written too.
    f.dir.write("blocknew.cfg", catalogueRecord("b", "ZX1A2B3"));
    for (const char* name : {"other.blk", "zxg.txt", "zx1a2b3.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(f.exportTo(f.dir.file(name)).result, ExportResult::Done);
    }
    EXPECT_EQ(readBytes(f.dir.file("other.blk")), kBlk);
}

TEST(ExportPool, TheTextReplacedIsKeptAsAVersionAndTheChangeRecorded) {
    Folder f;
    const std::string out = f.dir.write("out.blk", "1600519\r\n");
    ExportOutcome outcome = f.exportTo(out);
    ASSERT_EQ(outcome.result, ExportResult::Done);
    EXPECT_EQ(outcome.stocks, 2U);
    EXPECT_EQ(readBytes(out), kBlk);
    EXPECT_EQ(exportMessage({PoolFormat::Tdx, f.pool, "1", "a", out}, outcome, {}),
              "已将 a 导出到 out.blk，共 2 支股票");
    std::vector<HistoryVersion> versions = fileHistory(out);
    ASSERT_EQ(versions.size(), 1U);
    EXPECT_EQ(readBytes(versions[0].path), "1600519\r\n");
    ChangeRecord last;
    ASSERT_TRUE(lastChange(out, last));
    EXPECT_EQ(last.action, "export");

    // A second export keeps the first one's list.
    ASSERT_EQ(f.exportTo(out).result, ExportResult::Done);
    // The newest version comes first: [0] is the text the second export replaced, [1] the one from
    // before the first. The second export wrote the same bytes again and a version was kept all
    // the same.
    versions = fileHistory(out);
    ASSERT_EQ(versions.size(), 2U);
    EXPECT_EQ(readBytes(versions[0].path), kBlk);
    EXPECT_EQ(readBytes(versions[1].path), "1600519\r\n");

    // A new file has no text to keep, and its change is recorded all the same.
    const std::string fresh = f.dir.file("new.txt");
    ASSERT_EQ(f.exportTo(fresh).result, ExportResult::Done);
    // Unlike the .blk, each line of a .txt ends in CRLF, the last one included.
    EXPECT_EQ(readBytes(fresh), "SH600000\r\nSZ000001\r\n");
    EXPECT_TRUE(fileHistory(fresh).empty());
    // last still holds "export" from the earlier call, so this assertion is what shows that a
    // record for the new file was found.
    ASSERT_TRUE(lastChange(fresh, last));
    EXPECT_EQ(last.action, "export");
}

#ifndef _WIN32
// A link at the name is replaced; what it leads to is neither written nor copied into the history.
TEST(ExportPool, ALinkAtTheNameIsReplacedAndWhatItLeadsToNeverRead) {
    Folder f;
    const std::string secret = f.dir.write("secret", "another user's text");
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    f.link(secret, "out.txt");
    const std::string out = f.dir.file("out.txt");
    // Done, where links to the pool file or to the program's own files are refused: a link to some
    // other file is simply replaced.
    ASSERT_EQ(f.exportTo(out).result, ExportResult::Done);
    EXPECT_FALSE(fs::is_symlink(fromPathText(out)));
    EXPECT_EQ(readBytes(out), "SH600000\r\nSZ000001\r\n");
    EXPECT_EQ(readBytes(secret), "another user's text");
    // An empty history shows that the text behind the link was not taken as the version being
    // replaced.
    EXPECT_TRUE(fileHistory(out).empty());
}
#endif

}  // namespace
}  // namespace tessivar
