// The stock window's table as the trader reads it: heads, markets and names, the order after a click on a
// head, the filter box, typing in the list, the copy, a preview's changed cells, and the window's keys.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"
#include "transfer/transfer_plan.h"
#include "ui/fake_controls.h"
#include "ui/pool_files.h"
#include "ui/stock_rows.h"
#include "ui/stock_view.h"
#include "ui/stock_window.h"
#include "ui/texts.h"

namespace tessivar::testing {
namespace {

using ui::StockListing;
using ui::StockRows;
namespace texts = ui::texts;

const std::string kGbk平安银行 = "\xC6\xBD\xB0\xB2\xD2\xF8\xD0\xD0";
const std::string kGbk上证指数 = "\xC9\xCF\xD6\xA4\xD6\xB8\xCA\xFD";
const std::string kGbk贵州茅台 = "\xB9\xF3\xD6\xDD\xC3\xA9\xCC\xA8";

// Names by market digit and code, as a 通达信 install's tables give them.
class FakeNames : public StockNames {
public:
    explicit FakeNames(std::map<std::string, std::string> names) : names_(std::move(names)) {}
    [[nodiscard]] const std::string* find(char market, std::string_view code) const override {
        auto it = names_.find(std::string(1, market) + std::string(code));
        return it == names_.end() ? nullptr : &it->second;
    }
    [[nodiscard]] bool empty() const override { return names_.empty(); }

private:
    std::map<std::string, std::string> names_;
};

std::shared_ptr<const StockNames> someNames() {
    return std::make_shared<FakeNames>(std::map<std::string, std::string>{
        {"0000001", kGbk平安银行}, {"1000001", kGbk上证指数}, {"1600519", kGbk贵州茅台}});
}

// Test texts: the three names' GBK bytes and their UTF-8, both ways; anything else as it is.
ui::StockTexts someTexts() {
    static const std::pair<std::string, std::string> known[] = {{kGbk平安银行, "平安银行"},
                                                                {kGbk上证指数, "上证指数"},
                                                                {kGbk贵州茅台, "贵州茅台"},
                                                                {"\xC6\xBD", "平"},
                                                                {"\xC3\xA9\xCC\xA8", "茅台"}};
    ui::StockTexts t;
    t.toUtf8 = [](std::string_view gbk, std::string& utf8) {
        for (const auto& [g, u] : known) {
            if (gbk == g) {
                utf8 = u;
                return true;
            }
        }
        return false;
    };
    // A text with a character outside GBK (here: anything with the byte F0) does not convert.
    t.toFileText = [](const std::string& utf8, std::string& gbk) {
        for (const auto& [g, u] : known) {
            if (utf8 == u) {
                gbk = g;
                return true;
            }
        }
        // What does not convert gives nothing, which as a filter would keep every row.
        const bool converts = utf8.find('\xF0') == std::string::npos;
        gbk = converts ? utf8 : std::string();
        return converts;
    };
    return t;
}

// Rows of setcode, code, now.
StockListing listing(const std::vector<std::vector<std::string>>& rows,
                     std::shared_ptr<const StockNames> names = nullptr) {
    const std::vector<std::string> columns = {"setcode", "code", "now"};
    StockListing l;
    std::vector<EntryRecord> entries;
    for (const std::vector<std::string>& row : rows) {
        EntryRecord& entry = entries.emplace_back();
        for (std::size_t c = 0; c < row.size(); ++c) {
            entry.push_back({columns[c], row[c]});
        }
    }
    ui::fillRows(PoolFormat::Tdx, entries, l);
    l.columns = columns;
    l.summary = "共 " + std::to_string(rows.size()) + " 支";
    l.names = std::move(names);
    return l;
}

std::vector<std::string> column(const StockRows& rows, std::size_t c) {
    std::vector<std::string> values;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        values.emplace_back(rows.cell(i, c));
    }
    return values;
}

std::vector<std::string> heads(const StockRows& rows) {
    std::vector<std::string> h;
    for (const ui::StockColumn& c : rows.columns()) {
        h.push_back(c.head + (c.tip.empty() ? "" : "/" + c.tip));
    }
    return h;
}

TEST(StockRows, HeadsAreChineseWhereTheFieldIsPlainCodeAndNameFirstTheFieldInTheTooltip) {
    TempDir dir;
    const std::string path = dir.write("p.xml", tdxFile({tdxPool("1", kName自选, {"600519"})}));
    StockListing tdx;
    ASSERT_TRUE(ui::listPoolFromFile(PoolFormat::Tdx, path, "@1/@1/@1/@2", tdx));
    const std::vector<std::string> tdxHeads = {"代码/code",       "市场/setcode",   "加入日期/indate",
                                               "加入时间/intime", "加入价/inprice", "收益/income",
                                               "现价/now",        "涨幅/rise",      "成交量/volume"};
    EXPECT_EQ(heads(StockRows(std::move(tdx))), tdxHeads);

    StockListing named = listing({{"1", "600519"}}, someNames());
    named.columns.push_back("extra");  // a field with no plain meaning keeps its name
    EXPECT_EQ(heads(StockRows(std::move(named))),
              (std::vector<std::string>{"代码/code", "名称", "市场/setcode", "现价/now", "extra/extra"}));

    StockListing dzh;
    ui::fillRows(PoolFormat::Dzh, {{{"label", "SH600519"}}}, dzh);
    dzh.names = someNames();
    StockRows dzhRows(std::move(dzh), someTexts());
    EXPECT_EQ(heads(dzhRows), (std::vector<std::string>{"代码/label", "名称", "p/p", "t/t"}));
    EXPECT_EQ(dzhRows.cell(0, 1), "贵州茅台");

    // No names from the install: no name column at all.
    StockListing empty = listing({{"1", "600519"}}, std::make_shared<FakeNames>(std::map<std::string, std::string>{}));
    EXPECT_EQ(StockRows(std::move(empty)).columns().size(), 3u);
}

TEST(StockRows, MarketsShowByNameAndNamesGoByMarketAndCodeTogether) {
    StockRows rows(
        listing({{"1", "000001"}, {"0", "000001"}, {"2", "830799"}, {"7", "600519"}, {"", "600519"}}, someNames()),
        someTexts());
    EXPECT_EQ(column(rows, 0), (std::vector<std::string>{"000001", "000001", "830799", "600519", "600519"}));
    EXPECT_EQ(column(rows, 1), (std::vector<std::string>{"上证指数", "平安银行", "", "", ""}));
    EXPECT_EQ(column(rows, 2), (std::vector<std::string>{"上海", "深圳", "北京", "7", ""}));
}

TEST(StockRows, ClicksOnColumnHeadsSortAndASecondClickReverses) {
    // The market field tells the rows apart; code, price: numbers of other lengths, equal values, an empty value.
    const std::vector<std::vector<std::string>> pool = {{"a", "600000", "10"},
                                                        {"b", "000001", "9"},
                                                        {"c", "600000", ""},
                                                        {"d", "300750", "9.5"},
                                                        {"e", "000001", "100"}};
    struct Case {
        const char* name;
        std::vector<std::size_t> clicks;
        std::vector<std::string> order;
        bool descending;
    };
    const Case cases[] = {
        {"as the file holds them", {}, {"a", "b", "c", "d", "e"}, false},
        // Equal codes keep the file's order, in either direction.
        {"by code", {0}, {"b", "e", "d", "a", "c"}, false},
        {"by code, reversed", {0, 0}, {"a", "c", "d", "b", "e"}, true},
        {"by code three times", {0, 0, 0}, {"b", "e", "d", "a", "c"}, false},
        // By value: 9 before 9.5 before 10 before 100; the empty value first.
        {"by price", {2}, {"c", "b", "d", "a", "e"}, false},
        {"another column starts ascending", {0, 0, 2}, {"c", "b", "d", "a", "e"}, false},
        {"texts byte for byte", {1, 1}, {"e", "d", "c", "b", "a"}, true},
        {"a column past the last", {7}, {"a", "b", "c", "d", "e"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StockRows rows(listing(pool));
        for (std::size_t clicked : c.clicks) {
            rows.sortBy(clicked);
        }
        EXPECT_EQ(column(rows, 1), c.order);
        EXPECT_EQ(rows.descending(), c.descending);
    }
}

TEST(StockRows, TheFilterMatchesCodesByDigitsAndNamesByTextAndTheSummarySaysHowMany) {
    const std::vector<std::vector<std::string>> pool = {
        {"1", "000001"}, {"0", "000001"}, {"1", "600519"}, {"0", "300750"}};
    struct Case {
        const char* name;
        std::string filter;
        std::vector<std::string> names;  // of the rows kept
        std::string summary;
    };
    const Case cases[] = {
        {"no filter", "", {"上证指数", "平安银行", "贵州茅台", ""}, "共 4 支"},
        {"blanks only", "  ", {"上证指数", "平安银行", "贵州茅台", ""}, "共 4 支"},
        {"digits: codes that start with them", "0000", {"上证指数", "平安银行"}, "共 4 支，符合 2 支"},
        {"digits inside a code do not match", "519", {}, "共 4 支，符合 0 支"},
        {"a name's part", " 茅台 ", {"贵州茅台"}, "共 4 支，符合 1 支"},
        {"a name's first character", "平", {"平安银行"}, "共 4 支，符合 1 支"},
        {"text found in no name", "xyz", {}, "共 4 支，符合 0 支"},
        {"a character no name can hold", "\xF0\x9F\x98\x80", {}, "共 4 支，符合 0 支"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StockRows rows(listing(pool, someNames()), someTexts());
        rows.setFilter(c.filter);
        EXPECT_EQ(column(rows, 1), c.names);
        EXPECT_EQ(rows.summary(), c.summary);
        EXPECT_EQ(rows.total(), 4u);
    }

    // GBK: the bytes of a trail byte and the next lead byte are no character of the name.
    auto names = std::make_shared<FakeNames>(std::map<std::string, std::string>{{"1600000", "\xB0\xC6\xBD\xB0"}});
    StockRows across(listing({{"1", "600000"}}, names), someTexts());
    across.setFilter("平");  // \xC6\xBD, found only across the two characters
    EXPECT_EQ(across.size(), 0u);

    // A sort keeps the filter; the filter keeps the sort.
    StockRows rows(listing(pool, someNames()), someTexts());
    rows.setFilter("0");
    rows.sortBy(2);
    EXPECT_EQ(column(rows, 2), (std::vector<std::string>{"深圳", "上海"}));
}

TEST(StockRows, TypingInTheListFindsTheFirstCodeShownThatStartsWithIt) {
    StockRows rows(listing({{"1", "600519"}, {"0", "000001"}, {"1", "600000"}, {"0", "300750"}}));
    EXPECT_EQ(rows.findCode("6"), 0);
    EXPECT_EQ(rows.findCode("6000"), 2);
    EXPECT_EQ(rows.findCode("30"), 3);
    EXPECT_EQ(rows.findCode("9"), -1);
    EXPECT_EQ(rows.findCode(""), -1);
    rows.sortBy(0);  // 000001, 300750, 600000, 600519
    EXPECT_EQ(rows.findCode("6"), 2);
}

TEST(StockRows, CopyGivesTheHeadsThenTheSelectedRowsAsShown) {
    StockRows rows(
        listing({{"1", "600519", "1800"}, {"0", "000001", "\xC6\xBD"}, {"1", "600000", "a\tb\r\nc"}}, someNames()),
        someTexts());
    rows.sortBy(0);  // 000001, 600000, 600519
    EXPECT_EQ(rows.copyText({2, 0}),
              "代码\t名称\t市场\t现价\r\n"
              "600519\t贵州茅台\t上海\t1800\r\n"
              "000001\t平安银行\t深圳\t平\r\n");
    // A TAB or line end inside a value would split it across cells where it is pasted.
    EXPECT_EQ(rows.copyText({1}), "代码\t名称\t市场\t现价\r\n600000\t\t上海\ta b  c\r\n");
    EXPECT_EQ(rows.copyText({}), "");
    EXPECT_EQ(rows.copyText({9}), "");

    // A value that does not convert is copied as it is.
    StockRows odd(listing({{"1", "600000", "\xB9"}}));
    EXPECT_EQ(odd.copyText({0}), "代码\t市场\t现价\r\n600000\t上海\t\xB9\r\n");
}

TEST(StockRows, APreviewMarksTheChangedCellsWithTheValueTheyReplace) {
    auto e = [](std::string code, std::string now, std::string setcode = "1") {
        return EntryRecord{{"setcode", std::move(setcode)}, {"code", std::move(code)}, {"now", std::move(now)}};
    };
    // 600000 changes its price, the second 600519 its price too (the k-th of a key goes with the k-th),
    // 000001 is added and 300750 removed.
    const std::vector<EntryRecord> before = {e("600000", "9.5"), e("600519", "1"), e("600519", "2"),
                                             e("300750", "5", "0")};
    const std::vector<EntryRecord> after = {e("600000", "10"), e("600519", "1"), e("600519", "3"), e("000001", "")};
    TransferPlan plan;
    comparePoolEntries(PoolFormat::Tdx, before, after, plan);
    StockListing l;
    ui::fillPreviewRows(PoolFormat::Tdx, plan, l);
    ui::notePreviousEntries(PoolFormat::Tdx, before, l);
    EXPECT_EQ(ui::changedRows(l), 2u);
    StockRows rows(std::move(l));
    EXPECT_EQ(heads(rows).front(), texts::kMarkColumn);
    EXPECT_EQ(column(rows, 0), (std::vector<std::string>{"改变", "", "改变", "移除", "新增"}));

    const std::size_t now = 7;  // 变化 代码 市场 加入日期 加入时间 加入价 收益 现价
    ASSERT_EQ(rows.columns()[now].head, "现价");
    struct Case {
        std::size_t row, column;
        bool changed;
        std::string before;
    };
    const Case cases[] = {
        {0, now, true, "9.5"}, {0, 1, false, ""},    // the code and the market stay
        {0, 0, false, ""},     {1, now, false, ""},  // the mark itself; a kept row
        {2, now, true, "2"},   {3, now, false, ""},  // a removed row, an added row
        {4, now, false, ""},   {9, now, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << c.row << " column " << c.column);
        std::string was;
        EXPECT_EQ(rows.changedCell(c.row, c.column, was), c.changed);
        if (c.changed) {
            EXPECT_EQ(was, c.before);
        }
    }
    // The copy of a preview holds the marks' column.
    EXPECT_EQ(rows.copyText({0}),
              "变化\t代码\t市场\t加入日期\t加入时间\t加入价\t收益\t现价\t涨幅\t成交量\r\n"
              "改变\t600000\t上海\t\t\t\t\t10\t\t\r\n");
}

// The window's handlers over an in-memory double of its controls.
struct FakeStockWindow {
    explicit FakeStockWindow(StockListing l) : rows(std::move(l), someTexts()) { window.onOpened(); }

    FakeLabel summary{""};
    std::string filter;
    int filterFocused = 0;
    int closed = 0;
    std::vector<std::size_t> shownRows;
    std::vector<std::size_t> selected;
    std::vector<std::string> copied;
    ui::StockWindowControls controls{
        .summary = summary,
        .filterText = [this] { return filter; },
        .setFilterText = [this](const std::string& text) { filter = text; },
        .focusFilter = [this] { ++filterFocused; },
        .showRows = [this](std::size_t n) { shownRows.push_back(n); },
        .selectedRows = [this] { return selected; },
        .copy = [this](const std::string& text) { copied.push_back(text); },
        .close = [this] { ++closed; },
        .selectRows = {},
        .pasteText = {},
        .askCodes = {},
        .askSave = {},
        .tell = {},
    };
    StockRows rows;
    ui::StockWindow window{controls, rows};

    void type(const std::string& text) {
        filter = text;
        window.onFilterChanged();
    }
};

TEST(StockWindowKeys, EscClearsTheFilterFirstAndClosesTheWindowSecond) {
    FakeStockWindow w(listing({{"1", "600519"}, {"0", "000001"}}, someNames()));
    EXPECT_EQ(w.summary.caption(), "共 2 支");
    w.type("6");
    EXPECT_EQ(w.summary.caption(), "共 2 支，符合 1 支");
    EXPECT_EQ(w.shownRows, std::vector<std::size_t>{1});

    using ui::StockFocus;
    using ui::StockKey;
    for (StockFocus focus : {StockFocus::Filter, StockFocus::List}) {
        w.type("6");
        EXPECT_TRUE(w.window.onKey(StockKey::Escape, focus));
        EXPECT_EQ(w.filter, "");
        EXPECT_EQ(w.summary.caption(), "共 2 支");
        EXPECT_EQ(w.shownRows.back(), 2u);
        EXPECT_EQ(w.closed, 0);
    }
    EXPECT_TRUE(w.window.onKey(StockKey::Escape, StockFocus::List));
    EXPECT_EQ(w.closed, 1);
}

TEST(StockWindowKeys, KeysActWhereTheFocusIs) {
    FakeStockWindow w(listing({{"1", "600519"}, {"0", "000001"}}, someNames()));
    using ui::StockFocus;
    using ui::StockKey;
    EXPECT_TRUE(w.window.onKey(StockKey::Find, StockFocus::List));
    EXPECT_EQ(w.filterFocused, 1);

    w.selected = {1};
    // Ctrl+C in the filter box is the box's own (its text), in the list the rows'.
    EXPECT_FALSE(w.window.onKey(StockKey::Copy, StockFocus::Filter));
    EXPECT_TRUE(w.copied.empty());
    EXPECT_TRUE(w.window.onKey(StockKey::Copy, StockFocus::List));
    EXPECT_EQ(w.copied, std::vector<std::string>{"代码\t名称\t市场\t现价\r\n000001\t平安银行\t深圳\t\r\n"});
    w.selected.clear();
    w.window.onKey(StockKey::Copy, StockFocus::List);
    EXPECT_EQ(w.copied.size(), 1u);  // nothing selected: the clipboard keeps what it holds

    // A click on a head sorts and the list shows the rows anew; typing finds in that order.
    w.window.onHeadClicked(0);
    EXPECT_EQ(w.rows.cell(0, 0), "000001");
    EXPECT_EQ(w.shownRows.back(), 2u);
    EXPECT_EQ(w.window.onTyped("6"), 1);
}

}  // namespace
}  // namespace tessivar::testing
