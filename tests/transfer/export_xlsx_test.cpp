// The export of a pool as an Excel workbook, read back as a spreadsheet program reads it: codes that
// keep their zeros, numbers that are numbers, heads and names, the same bytes for the same pool, and the
// checked steps of every export.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "platform/file_io.h"
#include "platform/history.h"
#include "platform/text.h"
#include "support/temp_dir.h"
#include "support/xlsx_reader.h"
#include "transfer/export_pool.h"
#include "transfer/export_xlsx.h"

namespace tessivar {
namespace {

namespace fs = std::filesystem;
using testing::fromPathText;
using testing::readBytes;
using testing::TempDir;
using testing::XlsxReader;

const std::string kGbkStock = "\xC6\xBD\xB0\xB2\xD2\xF8\xD0\xD0";  // 平安银行
const std::vector<EntryRecord> kEntries = {
    {{"setcode", "0"}, {"code", "000001"}, {"indate", "20240102"}, {"intime", "093000"}, {"inprice", "12.50"}},
    {{"setcode", "1"}, {"code", "600000"}, {"now", "-1.5"}, {"volume", "123456789012"}, {"rise", kGbkStock}},
};
constexpr std::string_view kPool = "<root><cells><cell id=\"1\" text=\"a\"/></cells></root>";

bool gbkAsUtf8(std::string_view text, std::string& utf8) {
    return gbkToUtf8(text, utf8);
}

std::map<std::string, XlsxReader::Cell> cellsByRef(const XlsxReader& book) {
    std::map<std::string, XlsxReader::Cell> cells;
    for (XlsxReader::Cell& cell : book.cells()) {
        cells[cell.ref] = cell;
    }
    return cells;
}

class FixedNames : public StockNames {
public:
    [[nodiscard]] const std::string* find(char market, std::string_view code) const override {
        const auto it = names_.find(std::string(1, market) + std::string(code));
        return it == names_.end() ? nullptr : &it->second;
    }
    [[nodiscard]] bool empty() const override { return names_.empty(); }

private:
    std::map<std::string, std::string> names_ = {{"0000001", kGbkStock}};
};

struct Folder {
    TempDir dir;
    std::string pool = dir.write("pools.xml", kPool);

    Folder() {
        // 2024-01-02 03:04:05 UTC, the time the workbook must carry.
        fs::last_write_time(fromPathText(pool), fs::file_time_type::clock::from_sys(
                                                    std::chrono::sys_seconds(std::chrono::seconds(1704164645))));
    }
    [[nodiscard]] ExportOutcome exportTo(const std::string& out) const {
        return exportPoolTo({PoolFormat::Tdx, pool, "1", "a", out}, kEntries, gbkAsUtf8);
    }
};

TEST(ExportXlsx, CodesStayTextNumbersAreNumbersAndTheHeadsAreBoldAndFrozen) {
    Folder f;
    const std::string out = f.dir.file("out.xlsx");
    ASSERT_EQ(f.exportTo(out).result, ExportResult::Done);
    XlsxReader book;
    ASSERT_TRUE(book.open(readBytes(out)));

    struct Expected {
        const char* ref;
        bool text;
        const char* value;
    };
    const std::map<std::string, XlsxReader::Cell> cells = cellsByRef(book);
    for (const Expected& e : std::vector<Expected>{
             {"A1", true, "setcode"},
             {"B1", true, "code"},
             {"I1", true, "volume"},
             {"A2", false, "0"},
             {"B2", true, "000001"},         // a code keeps its zeros
             {"C2", false, "20240102"},      // a date the pool writes as digits is a number
             {"D2", true, "093000"},         // a leading zero is no plain number, in any column
             {"E2", false, "12.5"},          // the number, not its spelling
             {"B3", true, "600000"},         // a code is text even without a zero
             {"G3", false, "-1.5"},          // a negative number
             {"I3", false, "123456789012"},  // beyond what General shows in full
             {"H3", true, "\xE5\xB9\xB3\xE5\xAE\x89\xE9\x93\xB6\xE8\xA1\x8C"},  // GBK converted
         }) {
        SCOPED_TRACE(e.ref);
        const auto it = cells.find(e.ref);
        ASSERT_NE(it, cells.end());
        EXPECT_EQ(it->second.text, e.text);
        EXPECT_EQ(it->second.value, e.value);
    }
    // Missing values are no cells at all.
    EXPECT_FALSE(cells.contains("F2"));
    for (const char* head : {"A1", "I1"}) {
        EXPECT_TRUE(book.bold(cells.at(head).style)) << head;
    }
    EXPECT_FALSE(book.bold(cells.at("B2").style));
    // No name table: no name column.
    EXPECT_FALSE(cells.contains("J1"));

    const std::string* workbook = book.part("xl/workbook.xml");
    ASSERT_NE(workbook, nullptr);
    EXPECT_NE(workbook->find("<sheet name=\"\xE8\x82\xA1\xE7\xA5\xA8\""), std::string::npos);  // 股票
    EXPECT_EQ(workbook->find("<sheet ", workbook->find("<sheet ") + 1), std::string::npos);    // and no other
    const std::string* sheet = book.part("xl/worksheets/sheet1.xml");
    ASSERT_NE(sheet, nullptr);
    EXPECT_NE(sheet->find("ySplit=\"1\""), std::string::npos);
    EXPECT_NE(sheet->find("state=\"frozen\""), std::string::npos);
    // Fitted widths: the volume's twelve digits get a wider column than the one-digit market.
    const std::size_t cols = sheet->find("<cols>");
    ASSERT_NE(cols, std::string::npos);
    std::vector<double> widths;
    for (std::size_t at = sheet->find("<col ", cols); at != std::string::npos; at = sheet->find("<col ", at + 1)) {
        widths.push_back(std::stod(XlsxReader::attribute(sheet->substr(at, sheet->find('>', at) - at), "width")));
    }
    ASSERT_EQ(widths.size(), 9U);
    EXPECT_GT(widths[8], widths[0]);
}

TEST(ExportXlsx, TheSamePoolGivesTheSameBytesDatedByThePoolFile) {
    Folder f;
    const std::string first = f.dir.file("first.xlsx");
    const std::string second = f.dir.file("second.xlsx");
    ASSERT_EQ(f.exportTo(first).result, ExportResult::Done);
    ASSERT_EQ(f.exportTo(second).result, ExportResult::Done);
    EXPECT_EQ(readBytes(first), readBytes(second));
    XlsxReader book;
    ASSERT_TRUE(book.open(readBytes(first)));
    const std::string* core = book.part("docProps/core.xml");
    ASSERT_NE(core, nullptr);
    EXPECT_NE(core->find(">2024-01-02T03:04:05Z</dcterms:created>"), std::string::npos) << *core;
}

TEST(ExportXlsx, KnownNamesComeLastUnderTheirHead) {
    TempDir dir;
    const std::string file = dir.file("named.xlsx");
    const FixedNames names;
    const RecordValues entries(kEntries);
    ASSERT_TRUE(writeXlsxWorkbook(file, {PoolFormat::Tdx, &entries, &names, 1}, gbkAsUtf8));
    XlsxReader book;
    ASSERT_TRUE(book.open(readBytes(file)));
    const std::map<std::string, XlsxReader::Cell> cells = cellsByRef(book);
    ASSERT_TRUE(cells.contains("J1"));
    EXPECT_EQ(cells.at("J1").value, "\xE5\x90\x8D\xE7\xA7\xB0");  // 名称
    ASSERT_TRUE(cells.contains("J2"));
    EXPECT_EQ(cells.at("J2").value, "\xE5\xB9\xB3\xE5\xAE\x89\xE9\x93\xB6\xE8\xA1\x8C");
    EXPECT_FALSE(cells.contains("J3"));  // a stock the table does not know has no name
}

TEST(ExportXlsx, PlainNumbersAreThoseThatReadBackAsTheirValue) {
    struct Case {
        const char* value;
        bool number;
    };
    for (const Case& c : std::vector<Case>{{"0", true},
                                           {"7", true},
                                           {"-3", true},
                                           {"0.25", true},
                                           {"12.50", true},
                                           {"123456789012345", true},
                                           {"1234567890123456", false},  // a double no longer holds it exactly
                                           {"000001", false},
                                           {"01.5", false},
                                           {"", false},
                                           {"-", false},
                                           {"1.", false},
                                           {".5", false},
                                           {"1e5", false},
                                           {"+1", false},
                                           {" 1", false},
                                           {"1,000", false},
                                           {"SH600000", false}}) {
        EXPECT_EQ(isPlainNumber(c.value), c.number) << c.value;
    }
}

// What a folder holds besides the lock and the history every export may leave.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(testing::pathText(entry.path().filename()));
    }
    names.erase(".tessivar.lock");
    names.erase(".tessivar-history");
    return names;
}

// The names a trader gives, Chinese and outside GBK, reach the file system as spelled, also in the folder
// libxlsxwriter writes into; its temporary is gone afterwards.
TEST(ExportXlsx, ChineseAndNonGbkNamesAreWrittenAsSpelled) {
    Folder f;
    for (const char* name : {"\xE8\x82\xA1\xE7\xA5\xA8/\xE8\x82\xA1\xE7\xA5\xA8.xlsx",             // 股票/股票.xlsx
                             "\xED\x95\x9C\xEA\xB5\xAD\xF0\x9F\x93\x88/\xF0\x9F\x93\x88.xlsx"}) {  // 한국📈/📈.xlsx
        SCOPED_TRACE(name);
        const fs::path path = fromPathText(f.dir.file(name));
        fs::create_directories(path.parent_path());
        ASSERT_EQ(f.exportTo(f.dir.file(name)).result, ExportResult::Done);
        XlsxReader book;
        EXPECT_TRUE(book.open(readBytes(f.dir.file(name))));
        EXPECT_EQ(namesIn(path.parent_path()), std::set<std::string>{testing::pathText(path.filename())});
    }
}

// A workbook goes through the steps of every export: what stands at the name is kept as a version, and
// what may not be replaced is left as it was, with no temporary beside it.
TEST(ExportXlsx, TheExportsChecksHoldForAWorkbook) {
    Folder f;
    const std::string out = f.dir.write("kept.xlsx", "an older workbook");
    const std::string leftover = newTemporaryBeside(out);  // what a killed export's workbook leaves
    ASSERT_FALSE(leftover.empty());
    ASSERT_EQ(f.exportTo(out).result, ExportResult::Done);
    EXPECT_FALSE(pathExists(leftover));
    std::vector<HistoryVersion> versions = fileHistory(out);
    ASSERT_EQ(versions.size(), 1U);
    EXPECT_EQ(readBytes(versions[0].path), "an older workbook");

    struct Case {
        const char* name;
        std::function<std::string(Folder&)> arrange;
        ExportResult expected;
    };
    const std::vector<Case> cases = {
        {"a folder at the name",
         [](Folder& g) {
             fs::create_directory(fromPathText(g.dir.file("d.xlsx")));
             return g.dir.file("d.xlsx");
         },
         ExportResult::NotAFile},
        {"the pool file under a workbook's name",
         [](Folder& g) {
             fs::create_hard_link(fromPathText(g.pool), fromPathText(g.dir.file("p.xlsx")));
             return g.dir.file("p.xlsx");
         },
         ExportResult::OntoPoolFile},
        {"a folder that is not there", [](Folder& g) { return g.dir.file("none/o.xlsx"); }, ExportResult::NotSaved},
#ifndef _WIN32
        {"a FIFO at the name",
         [](Folder& g) {
             ::mkfifo(g.dir.file("f.xlsx").c_str(), 0600);
             return g.dir.file("f.xlsx");
         },
         ExportResult::NotAFile},
        {"a read-only workbook",
         [](Folder& g) {
             const std::string ro = g.dir.write("ro.xlsx", "read only");
             ::chmod(ro.c_str(), 0444);
             return ro;
         },
         ExportResult::ReadOnlyOrHeld},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder g;
        const std::string target = c.arrange(g);
        const std::set<std::string> before = namesIn(g.dir.path());
        std::string bytes;
        const bool hadFile = readRegularEntry(target, bytes) == ReadStatus::Ok;
        EXPECT_EQ(g.exportTo(target).result, c.expected);
        EXPECT_EQ(namesIn(g.dir.path()), before);
        if (hadFile) {
            EXPECT_EQ(readBytes(target), bytes);
        }
    }
}

}  // namespace
}  // namespace tessivar
