/*
 * Checks that a stock pool written as a blk, txt or csv code list reads back as the same stocks.
 * Entries go through writeCodeList, whose bytes are compared or fed to readCodeList, and
 * listEntries turns the stocks read into entries again. A write refused for its entries gives no
 * bytes but lists those at fault, which codeListWriteMessage puts into words. The csv tests add
 * the conversion of GBK values and the guard for cells a spreadsheet would take for formulas.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pool_test_support.h"
#include "pools/code_list.h"
#include "pools/code_list_messages.h"
#include "pools/code_list_parts.h"
#include "pools/pool_entries.h"
#include "xml/xml_tree.h"

namespace tessivar {
namespace {

constexpr auto kTdx = PoolFormat::Tdx;
constexpr auto kDzh = PoolFormat::Dzh;
constexpr auto kBlk = CodeListKind::Blk;
constexpr auto kTxt = CodeListKind::Txt;
constexpr auto kCsv = CodeListKind::Csv;

const std::string kBom = "\xEF\xBB\xBF";

EntryRecord tdx(const std::string& setcode, const std::string& code) {
    return {{"setcode", setcode}, {"code", code}};
}
EntryRecord dzh(const std::string& label) {
    return {{"label", label}};
}

// The checks are EXPECT because an ASSERT macro returns without a value, which a function with a
// result cannot do. A failed load therefore still returns a list, and the caller has to check it.
std::vector<EntryRecord> examplePool(const char* file, PoolFormat format, const char* poolPath) {
    XmlTree tree;
    EXPECT_TRUE(tree.load(testing::examplePath(file)));
    std::vector<EntryRecord> entries;
    EXPECT_TRUE(readPoolEntries(tree, poolPath, format, entries));
    return entries;
}

// The stocks that entries of a pool stand for, as an import of the written list must give them back.
std::vector<ListedStock> stocksOf(PoolFormat format, const std::vector<EntryRecord>& entries) {
    std::vector<ListedStock> stocks;
    for (const EntryRecord& entry : entries) {
        std::optional<ListedStock> stock = entryStock(format, entry);
        EXPECT_TRUE(stock.has_value());
        // Reading an empty optional is undefined, so an entry without a stock is left out once its
        // failure is recorded.
        if (stock) {
            stocks.push_back(*stock);
        }
    }
    return stocks;
}

TEST(CodeListRoundTrip, PoolEntriesComeBackAsTheSameStocksInEveryKind) {
    const struct {
        const char* file;
        PoolFormat format;
        const char* pool;
    } pools[] = {
        {"tdx-status-pools.xml", kTdx, "@1/@1/@2/@2"},  // with a header child
        {"tdx-status-pools.xml", kTdx, "@1/@1/@2/@4"},  // SH 000001 beside SZ stocks, a BJ stock
        {"dzh-status-pools.xml", kDzh, "@1/@2/@3"},
    };
    for (const auto& pool : pools) {
        const std::vector<EntryRecord> entries = examplePool(pool.file, pool.format, pool.pool);
        ASSERT_FALSE(entries.empty());
        for (CodeListKind kind : {kBlk, kTxt, kCsv}) {
            SCOPED_TRACE(std::string(pool.pool) + " kind " + std::to_string(static_cast<int>(kind)));
            const CodeListWrite written = writeCodeList(entries, kind, pool.format);
            ASSERT_EQ(written.status, CodeListWriteStatus::Written);
            const CodeListRead read = readCodeList(written.bytes, kind);
            ASSERT_EQ(read.status, CodeListReadStatus::Read);
            EXPECT_EQ(read.stocks, stocksOf(pool.format, entries));
            // As a source pool, each entry keeps its key.
            const std::vector<EntryRecord> made = listEntries(pool.format, read.stocks);
            // The loop indexes both lists with the same k, so their lengths must agree before it
            // starts. Keys are compared, not whole records, because listEntries fills in the
            // market and code alone.
            ASSERT_EQ(made.size(), entries.size());
            for (std::size_t k = 0; k < made.size(); ++k) {
                EXPECT_EQ(entryKey(pool.format, made[k]), entryKey(pool.format, entries[k])) << k;
            }
        }
    }
}

// An exported list of one format imports into the other: the market travels, not the spelling.
TEST(CodeListRoundTrip, CarriesTheMarketAcrossFormats) {
    // 000001 comes twice, so the code alone cannot tell the two stocks apart: setcode 1 must come
    // out as SH000001 and setcode 0 as SZ000001.
    const std::vector<EntryRecord> tdxEntries = {tdx("1", "000001"), tdx("0", "000001"), tdx("2", "830799")};
    const CodeListWrite written = writeCodeList(tdxEntries, kTxt, kTdx);
    ASSERT_EQ(written.status, CodeListWriteStatus::Written);
    const CodeListRead read = readCodeList(written.bytes, kTxt);
    EXPECT_EQ(listEntries(kDzh, read.stocks),
              (std::vector<EntryRecord>{dzh("SH000001"), dzh("SZ000001"), dzh("BJ830799")}));
}

TEST(ListEntries, MakeOnlyTheIdentityAttributes) {
    const std::vector<ListedStock> stocks = {{Market::Sh, "600000"}, {Market::Bj, "830799"}};
    EXPECT_EQ(listEntries(kTdx, stocks), (std::vector<EntryRecord>{tdx("1", "600000"), tdx("2", "830799")}));
    EXPECT_EQ(listEntries(kDzh, stocks), (std::vector<EntryRecord>{dzh("SH600000"), dzh("BJ830799")}));
    EXPECT_TRUE(listEntries(static_cast<PoolFormat>(0), stocks).empty());
}

// Blk puts CR LF before each code and none after the last, with the market as a digit: setcode 1
// and 600519 give 1600519. Txt ends each line with CR LF and spells the market out, as in
// SH600519.
TEST(WriteCodeList, WritesEachKindInItsOwnLayout) {
    const std::vector<EntryRecord> tdxEntries = {tdx("1", "600519"), tdx("0", "000001"), tdx("2", "830799")};
    // Three spellings of a label must end up in the one form of the list: sz000001 as SZ000001 in
    // txt, and 830799.BJ as BJ830799.
    const std::vector<EntryRecord> dzhEntries = {dzh("SH600519"), dzh("sz000001"), dzh("830799.BJ")};
    const struct {
        const char* name;
        // In the two cases that give {} the reference binds to a temporary, which brace
        // initialisation of the array keeps alive as long as the array itself.
        const std::vector<EntryRecord>& entries;
        PoolFormat format;
        CodeListKind kind;
        std::string bytes;
    } cases[] = {
        {"tdx blk", tdxEntries, kTdx, kBlk, "\r\n1600519\r\n0000001\r\n2830799"},
        {"dzh blk", dzhEntries, kDzh, kBlk, "\r\n1600519\r\n0000001\r\n2830799"},
        {"tdx txt", tdxEntries, kTdx, kTxt, "SH600519\r\nSZ000001\r\nBJ830799\r\n"},
        {"dzh txt", dzhEntries, kDzh, kTxt, "SH600519\r\nSZ000001\r\nBJ830799\r\n"},
        {"empty blk", {}, kTdx, kBlk, ""},
        {"empty csv: the header alone", {}, kDzh, kCsv, kBom + "p,t,label\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CodeListWrite written = writeCodeList(c.entries, c.kind, c.format);
        EXPECT_EQ(written.status, CodeListWriteStatus::Written);
        EXPECT_EQ(written.bytes, c.bytes);
    }
}

// A fake of the front ends' conversion: 浦发 converts, a broken GBK text does not.
bool fakeGbkToUtf8(std::string_view gbk, std::string& utf8) {
    // Everything else is refused, plain ASCII included, so the tests that pass this function hold
    // only if the writer does not fail a value such as 1712.50 over it.
    if (gbk == "\xC6\xD6\xB7\xA2") {
        utf8 = "浦发";
        return true;
    }
    return false;
}

// Columns follow the field list, not the order in the entry: setcode comes first although the
// first entry starts with code, extra has no column, and fields an entry lacks stay empty between
// their commas. A value with a comma or a quote is quoted with its inner quotes doubled, and so is
// one with a leading blank, as " 12" shows.
TEST(WriteCodeList, WritesACsvOfTheFieldListWithItsValues) {
    const std::vector<EntryRecord> entries = {
        {{"code", "600519"}, {"setcode", "1"}, {"now", "1712.50"}, {"extra", "dropped"}, {"indate", "20240315"}},
        {{"setcode", "0"}, {"code", "000001"}, {"rise", "a,\"b\""}, {"volume", " 12"}, {"income", "\xC6\xD6\xB7\xA2"}},
    };
    const CodeListWrite written = writeCodeList(entries, kCsv, kTdx, fakeGbkToUtf8);
    ASSERT_EQ(written.status, CodeListWriteStatus::Written);
    EXPECT_EQ(written.bytes, kBom +
                                 "setcode,code,indate,intime,inprice,income,now,rise,volume\r\n"
                                 "1,600519,20240315,,,,1712.50,,\r\n"
                                 "0,000001,,,,浦发,,\"a,\"\"b\"\"\",\" 12\"\r\n");
    // Read back, the setcode column gives the market.
    const CodeListRead read = readCodeList(written.bytes, kCsv);
    EXPECT_EQ(read.stocks, (std::vector<ListedStock>{{Market::Sh, "600519"}, {Market::Sz, "000001"}}));
}

// A spreadsheet runs a cell that begins like a formula: such values get a leading ', plain numbers
// (also signed ones) stay numbers, and a reader takes off just the ' the writer added.
TEST(CsvGuard, KeepsASpreadsheetFromRunningAValueAndReadsItBackAsItWas) {
    // A value is guarded when it begins with =, +, -, @, TAB or CR, unless it is a sign followed
    // by a plain number. Plain means digits with at most one point that has digits on both sides,
    // so -5 and +3.25 pass while -.5, -5. and -1.5e3 are guarded; 5. needs no guard because it
    // begins with a digit.
    const struct {
        std::string value;
        std::string written;
    } cases[] = {
        {"=1+1", "'=1+1"},
        {"+86 10 1234", "'+86 10 1234"},
        {"-ST", "'-ST"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"\rx", "'\rx"},
        {"-", "'-"},
        {"-1.5e3", "'-1.5e3"},
        {"-.5", "'-.5"},
        {"5.", "5."},
        {"-5.", "'-5."},
        {"+", "'+"},
        // Plain numbers, signed or not, stay numbers.
        {"-5", "-5"},
        {"+3.25", "+3.25"},
        {"600000", "600000"},
        {"1712.50", "1712.50"},
        // A value that already begins with ' before a formula gets one more: the reader takes off one.
        {"'=x", "''=x"},
        {"''@x", "'''@x"},
        {"'abc", "'abc"},
        {"'-5", "'-5"},
        {"'", "'"},
        {"", ""},
        {"a=b", "a=b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(code_list::csvGuarded(c.value), c.written);
        // Unguarding takes off one ' and only where the rest would have needed a guard: ''=x gives
        // back '=x, while '-5 and 'abc keep theirs because -5 and abc are written bare.
        EXPECT_EQ(code_list::csvUnguarded(c.written), c.value);
    }
}

TEST(CsvGuard, AGuardedFileStillReadsAsItsStocks) {
    const std::vector<EntryRecord> entries = {
        {{"setcode", "1"}, {"code", "600519"}, {"income", "=HYPERLINK(\"http://x\",\"y\")"}, {"rise", "-2.5"}},
        {{"setcode", "0"}, {"code", "000001"}, {"income", "\tpad"}, {"rise", "+1"}, {"volume", "@x"}},
    };
    const CodeListWrite written = writeCodeList(entries, kCsv, kTdx);
    ASSERT_EQ(written.status, CodeListWriteStatus::Written);
    // The guard is put on before the csv quoting, so the ' stands inside the quotes and the
    // formula's own quotes are doubled. The guarded TAB value needs no quotes, and -2.5 and +1 go
    // out as they are.
    EXPECT_EQ(written.bytes, kBom +
                                 "setcode,code,indate,intime,inprice,income,now,rise,volume\r\n"
                                 "1,600519,,,,\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",,-2.5,\r\n"
                                 "0,000001,,,,'\tpad,,+1,'@x\r\n");
    const CodeListRead read = readCodeList(written.bytes, kCsv);
    EXPECT_EQ(read.status, CodeListReadStatus::Read);
    EXPECT_EQ(read.stocks, (std::vector<ListedStock>{{Market::Sh, "600519"}, {Market::Sz, "000001"}}));
}

TEST(WriteCodeList, WritesValuesAsGivenWithoutAConversion) {
    const CodeListWrite written = writeCodeList({{{"label", "SH600000"}, {"t", "\xC6\xD6"}}}, kCsv, kDzh);
    ASSERT_EQ(written.status, CodeListWriteStatus::Written);
    EXPECT_EQ(written.bytes, kBom + "p,t,label\r\n,\xC6\xD6,SH600000\r\n");
}

// One value that fails to convert discards the whole file, the good first entry included.
// Positions count from 1, so the second entry is 2, and for kDzh key2 holds the label.
TEST(WriteCodeList, ProducesNothingWhenAValueDoesNotConvert) {
    const std::vector<EntryRecord> entries = {dzh("SH600000"), {{"label", "SZ000001"}, {"t", "\xFF\xFF"}}};
    const CodeListWrite written = writeCodeList(entries, kCsv, kDzh, fakeGbkToUtf8);
    EXPECT_EQ(written.status, CodeListWriteStatus::NotConverted);
    EXPECT_TRUE(written.bytes.empty());
    ASSERT_EQ(written.entries.size(), 1u);
    EXPECT_EQ(written.entries[0].position, 2);
    EXPECT_EQ(written.entries[0].key.key2, "SZ000001");
}

struct UnknownMarketCase {
    const char* name;
    PoolFormat format;
    EntryRecord entry;
};

// Every kind refuses the whole pool, naming the entries, so that what is written always reads back.
TEST(WriteCodeList, RefusesEntriesWhoseMarketCannotBeTold) {
    // Setcode is matched as text: 01 is not taken for 1, and S with H600000 is refused although
    // the two joined would look like SH600000. Nor is the market guessed from the number, so the
    // bare label 600000 fails.
    const UnknownMarketCase cases[] = {
        {"tdx setcode 3", kTdx, tdx("3", "600000")},
        {"tdx setcode 01", kTdx, tdx("01", "600000")},
        {"tdx setcode S, code H600000", kTdx, tdx("S", "H600000")},
        {"tdx empty setcode", kTdx, tdx("", "600000")},
        {"tdx no setcode", kTdx, {{"code", "600000"}}},
        {"tdx five digits", kTdx, tdx("1", "60000")},
        {"tdx no attributes", kTdx, {}},
        {"dzh foreign market", kDzh, dzh("HK00700")},
        {"dzh label without its market", kDzh, dzh("600000")},
        {"dzh no label", kDzh, {{"p", "1.0"}}},
    };
    for (const UnknownMarketCase& c : cases) {
        for (CodeListKind kind : {kBlk, kTxt, kCsv}) {
            SCOPED_TRACE(std::string(c.name) + " kind " + std::to_string(static_cast<int>(kind)));
            const std::vector<EntryRecord> good = {c.format == kTdx ? tdx("1", "600000") : dzh("SH600000")};
            std::vector<EntryRecord> entries = good;
            // The bad entry stands between two equal good ones: position 2 and a list of one show
            // that the writer names just the bad one and does not object to the repeated stock.
            entries.push_back(c.entry);
            entries.push_back(good.front());
            const CodeListWrite written = writeCodeList(entries, kind, c.format);
            EXPECT_EQ(written.status, CodeListWriteStatus::UnknownMarket);
            EXPECT_TRUE(written.bytes.empty());
            ASSERT_EQ(written.entries.size(), 1u);
            EXPECT_EQ(written.entries[0].position, 2);
            EXPECT_EQ(written.entries[0].key, entryKey(c.format, c.entry));
        }
    }
}

TEST(WriteCodeList, NamesTheFirstTenUnwritableEntries) {
    std::vector<EntryRecord> entries;
    for (int k = 1; k <= 12; ++k) {
        entries.push_back(dzh("HK" + std::to_string(k)));
    }
    const CodeListWrite written = writeCodeList(entries, kBlk, kDzh);
    // entryCount keeps the full number while the list stops at ten, so the true total is not lost.
    // Index 9 is position 10, the label HK10.
    EXPECT_EQ(written.entryCount, 12u);
    ASSERT_EQ(written.entries.size(), 10u);
    EXPECT_EQ(written.entries[9].position, 10);
    EXPECT_EQ(written.entries[9].key.key2, "HK10");
}

TEST(WriteCodeList, RefusesAnUnknownKindOrFormat) {
    EXPECT_EQ(writeCodeList({tdx("1", "600000")}, CodeListKind::None, kTdx).status, CodeListWriteStatus::UnknownKind);
    EXPECT_EQ(writeCodeList({tdx("1", "600000")}, kBlk, static_cast<PoolFormat>(3)).status,
              CodeListWriteStatus::UnknownFormat);
}

TEST(CodeListWriteMessage, NamesTheEntriesByPositionAndKey) {
    const CodeListWrite tdxWrite = writeCodeList({tdx("1", "600000"), tdx("9", "600001")}, kTxt, kTdx);
    // The key parts are joined with a blank, setcode 9 and code 600001 giving 9 600001, while a
    // kDzh key is the label alone. The writable first entry is not counted but still takes up
    // position 1.
    EXPECT_EQ(codeListWriteMessage(tdxWrite, kTdx, {}), "有 1 支股票无法确定市场和代码，未导出：第 2 支“9 600001”");
    const CodeListWrite dzhWrite = writeCodeList({dzh("HK00700")}, kTxt, kDzh);
    EXPECT_EQ(codeListWriteMessage(dzhWrite, kDzh, {}), "有 1 支股票无法确定市场和代码，未导出：第 1 支“HK00700”");
    EXPECT_EQ(codeListWriteMessage(writeCodeList({dzh("SH600000")}, kTxt, kDzh), kDzh, {}), "");
}

}  // namespace
}  // namespace tessivar
