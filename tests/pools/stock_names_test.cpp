#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pools/stock_names.h"
#include "support/name_tables.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace tessivar {
namespace {

using testing::kGbkPingAn;
using testing::kGbkPuFa;
using testing::kGbkShIndex;
using testing::NameRecord;
using testing::nameTable;
using testing::TableLayout;
using testing::TempDir;
using testing::writeNameTable;

constexpr auto k360 = TableLayout::Record360;
constexpr auto k314 = TableLayout::Record314;

std::string nameOf(const std::shared_ptr<const StockNames>& names, char market, const std::string& code) {
    const std::string* name = names ? names->find(market, code) : nullptr;
    return name == nullptr ? "<none>" : *name;
}

// Keyed by the code alone, 000001 would be one stock in both markets; each market's table in either layout.
TEST(StockNames, AreLookedUpByMarketAndCodeInBothLayouts) {
    TempDir dir;
    writeNameTable(dir.path(), "shs.tnf", nameTable(k360, {{"000001", kGbkShIndex}, {"600000", kGbkPuFa}}));
    writeNameTable(dir.path(), "szm.tnf", nameTable(k314, {{"000001", kGbkPingAn}}));
    writeNameTable(dir.path(), "bjs.tnf", nameTable(k360, {{"920001", "\xB1\xB1\xD6\xA4"}}));
    const auto names = readStockNames(dir.file(""));
    EXPECT_EQ(nameOf(names, '1', "000001"), kGbkShIndex);
    EXPECT_EQ(nameOf(names, '0', "000001"), kGbkPingAn);
    EXPECT_EQ(nameOf(names, '1', "600000"), kGbkPuFa);
    EXPECT_EQ(nameOf(names, '2', "920001"), "\xB1\xB1\xD6\xA4");
    EXPECT_EQ(nameOf(names, '0', "600000"), "<none>");
    EXPECT_EQ(nameOf(names, '2', "000001"), "<none>");
    EXPECT_EQ(nameOf(names, '3', "000001"), "<none>");
    EXPECT_EQ(nameOf(names, '1', "00001"), "<none>");
}

// The name field's end: a NUL, the field's full width, a character the field cut in two, blanks after it.
TEST(StockNames, TakeTheNameFieldUpToItsEndAndKeepInnerBlanks) {
    const std::string full360 = "\xC9\xCF" + std::string(30, 'A');  // exactly 32 bytes
    const std::string cut360 = std::string(31, 'B') + "\xC9\xCF";   // the field ends after 0xC9
    const std::string long314 = std::string(48, 'C') + "DEFG";      // longer than its 49 bytes
    const std::string vanke = "\xCD\xF2\x20\x20\xBF\xC6\xA3\xC1";   // 万  科Ａ
    TempDir dir;
    writeNameTable(dir.path(), "shs.tnf",
                   nameTable(k360, {{"600001", full360}, {"600002", cut360}, {"600003", vanke + "   "}}));
    writeNameTable(dir.path(), "szm.tnf", nameTable(k314, {{"000002", vanke}, {"000003", long314}}));
    const auto names = readStockNames(dir.file(""));
    EXPECT_EQ(nameOf(names, '1', "600001"), full360);
    EXPECT_EQ(nameOf(names, '1', "600002"), std::string(31, 'B'));
    EXPECT_EQ(nameOf(names, '1', "600003"), vanke);
    EXPECT_EQ(nameOf(names, '0', "000002"), vanke);
    EXPECT_EQ(nameOf(names, '0', "000003"), std::string(48, 'C') + "D");
}

// Records that are no stock are passed over, and the records after them still count.
TEST(StockNames, PassOverRecordsWithoutASixDigitCodeOrAName) {
    TempDir dir;
    writeNameTable(dir.path(), "shs.tnf",
                   nameTable(k360, {{"60000X", "bad"},
                                    {"", "empty code"},
                                    {"600004", ""},
                                    {"600005", "   "},
                                    {"600006", "a\x01z"},
                                    {"600000", kGbkPuFa},
                                    {"600000", "second record of one code"}}));
    const auto names = readStockNames(dir.file(""));
    for (const char* code : {"60000X", "600004", "600005", "600006"}) {
        EXPECT_EQ(nameOf(names, '1', code), "<none>") << code;
    }
    EXPECT_EQ(nameOf(names, '1', "600000"), kGbkPuFa);
}

struct ChoiceCase {
    const char* what;
    std::string s;  // shs.tnf; empty: none
    std::string m;  // shm.tnf; empty: none
    int mNewerBy;   // seconds shm.tnf is newer than shs.tnf
    std::string expected;
};

// Both layouts can lie in one folder: the newer wins, the 360-byte one when both are as new, and a table
// whose size fits no whole records, or that gives no name, leaves the other to speak.
TEST(StockNames, ChooseBetweenTheTwoTablesOfOneMarket) {
    const std::string s = nameTable(k360, {{"600000", "S"}});
    const std::string m = nameTable(k314, {{"600000", "M"}, {"600001", "only in M"}});
    const ChoiceCase cases[] = {
        {"as new: the 360-byte table", s, m, 0, "S"},
        {"314 newer", s, m, 100, "M"},
        {"360 newer", s, m, -100, "S"},
        {"360 truncated", s.substr(0, s.size() - 1), m, -100, "M"},
        {"360 one byte too long", s + "x", m, -100, "M"},
        {"360 with no named record", nameTable(k360, {{"60000X", "S"}}), m, -100, "M"},
        {"314 truncated", s, m.substr(0, m.size() - 7), 100, "S"},
        {"only 314", "", m, 0, "M"},
        {"a 314-byte table under the 360 name", m, "", 0, "<none>"},
        {"header only", std::string(50, '\0'), "", 0, "<none>"},
        {"shorter than the header", std::string(10, '\0'), "", 0, "<none>"},
    };
    for (const ChoiceCase& c : cases) {
        TempDir dir;
        std::vector<std::string> written;
        if (!c.s.empty()) {
            written.push_back(writeNameTable(dir.path(), "shs.tnf", c.s));
        }
        if (!c.m.empty()) {
            written.push_back(writeNameTable(dir.path(), "shm.tnf", c.m));
        }
        const auto now = std::filesystem::file_time_type::clock::now();
        if (written.size() == 2) {
            std::filesystem::last_write_time(testing::fromPathText(written[0]), now);
            std::filesystem::last_write_time(testing::fromPathText(written[1]), now + std::chrono::seconds(c.mNewerBy));
        }
        EXPECT_EQ(nameOf(readStockNames(dir.file("")), '1', "600000"), c.expected) << c.what;
    }
}

// Under Linux the folders and files may be spelled in any case; Windows would find them all. The
// install's own name may be Chinese.
TEST(StockNames, FindTheTablesInAnyLetterCase) {
    TempDir dir;
    const std::string install = "通达信(测试)";
    writeNameTable(dir.path() / testing::fromPathText(install), "SHS.TNF", nameTable(k360, {{"600000", kGbkPuFa}}),
                   "t0002/HQ_Cache");
    EXPECT_EQ(nameOf(readStockNames(dir.file(install)), '1', "600000"), kGbkPuFa);
    EXPECT_EQ(nameOf(stockNamesFor(dir.file(install + "/t0002/pool/pool.xml")), '1', "600000"), kGbkPuFa);
}

// No tables, or no usable one: no names and no failure, nothing waited for.
TEST(StockNames, WithoutUsableTablesGiveNoNames) {
    TempDir noCache;
    std::filesystem::create_directories(noCache.path() / "T0002" / "pool");
    EXPECT_EQ(stockNamesFor(noCache.file("T0002/pool/pool.xml")), nullptr);

    TempDir folderInstead;
    std::filesystem::create_directories(folderInstead.path() / "T0002" / "hq_cache" / "shs.tnf");
    EXPECT_TRUE(readStockNames(folderInstead.file(""))->empty());

    TempDir cacheIsAFile;
    testing::writeBytes(cacheIsAFile.file("T0002"), "");
    EXPECT_TRUE(readStockNames(cacheIsAFile.file(""))->empty());

#ifndef _WIN32
    TempDir fifo;
    std::filesystem::create_directories(fifo.path() / "T0002" / "hq_cache");
    ASSERT_EQ(::mkfifo(fifo.file("T0002/hq_cache/shs.tnf").c_str(), 0600), 0);
    writeNameTable(fifo.path(), "szs.tnf", nameTable(k360, {{"000001", kGbkPingAn}}));
    EXPECT_EQ(nameOf(readStockNames(fifo.file("")), '0', "000001"), kGbkPingAn);
#endif
}

struct InstallCase {
    const char* what;
    std::string path;     // inside the test's folder
    std::string install;  // inside the test's folder; "-": none
};

// The folder holding T0002 that holds the file, the T0002 nearest the file when two are nested.
TEST(TdxInstall, IsTheFolderHoldingTheT0002ThatHoldsThePath) {
    const InstallCase cases[] = {
        {"a pool", "tdx/T0002/pool/pool.xml", "tdx"},
        {"a block", "tdx/T0002/blocknew/zxg.blk", "tdx"},
        {"right inside T0002", "tdx/T0002/x.xml", "tdx"},
        {"any letter case", "tdx/t0002/pool/pool.xml", "tdx"},
        {"the nearer of two", "a/T0002/b/T0002/pool.xml", "a/T0002/b"},
        {"outside any", "tdx/pool/pool.xml", "-"},
        {"a file named T0002", "tdx/T0002", "-"},
        {"a name that only starts like it", "tdx/T00021/pool.xml", "-"},
        {"left again by ..", "tdx/T0002/../pool.xml", "-"},
        {"reached by ..", "tdx/other/../T0002/pool.xml", "tdx"},
        {"Chinese and parentheses", "通达信金融终端(测试)/T0002/pool/pool.xml", "通达信金融终端(测试)"},
    };
    TempDir dir;
    for (const InstallCase& c : cases) {
        const std::string expected =
            c.install == "-" ? std::string()
                             : testing::pathText((dir.path() / testing::fromPathText(c.install)).make_preferred());
        EXPECT_EQ(tdxInstallOf(dir.file(c.path)), expected) << c.what;
    }
    EXPECT_EQ(tdxInstallOf(""), "");
}

#ifndef _WIN32
// A pool reached through a link belongs to the install the link leads into.
TEST(TdxInstall, FollowsALinkToThePoolFile) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "tdx" / "T0002" / "pool");
    testing::writeBytes(dir.file("tdx/T0002/pool/pool.xml"), "x");
    std::filesystem::create_symlink(dir.path() / "tdx" / "T0002" / "pool" / "pool.xml", dir.path() / "link.xml");
    EXPECT_EQ(tdxInstallOf(dir.file("link.xml")), testing::pathText(std::filesystem::canonical(dir.path() / "tdx")));
}
#endif

// Read once per install, whichever thread asks first, and kept for the run even when the tables go.
TEST(StockNames, AreReadOncePerInstallAndKept) {
    TempDir dir;
    const std::string table = writeNameTable(dir.path(), "shs.tnf", nameTable(k360, {{"600000", kGbkPuFa}}));
    std::vector<std::shared_ptr<const StockNames>> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const std::string pool = dir.file(i % 2 == 0 ? "T0002/pool/pool.xml" : "T0002/blocknew/zxg.blk");
        threads.emplace_back([&seen, i, pool] { seen[i] = stockNamesFor(pool); });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    ASSERT_NE(seen[0], nullptr);
    for (const auto& names : seen) {
        EXPECT_EQ(names, seen[0]);
    }
    std::filesystem::remove(testing::fromPathText(table));
    EXPECT_EQ(stockNamesFor(dir.file("T0002/pool/other.xml")), seen[0]);
    EXPECT_EQ(nameOf(seen[0], '1', "600000"), kGbkPuFa);
}

}  // namespace
}  // namespace tessivar
