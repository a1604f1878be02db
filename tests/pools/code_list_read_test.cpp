/*
 * Checks the reading of stock lists in block, plain text and CSV form, from the choice of kind by
 * file name to the message shown to the user. Most tests hand bytes straight to readCodeList and
 * compare status, stocks, bad lines and encoding; the last one reads the example files from disk.
 * Two rules run through them: one unreadable item refuses the whole list, so no stocks come back
 * with it, and bad items keep their line number in the file.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pool_test_support.h"
#include "pools/code_list.h"
#include "pools/code_list_messages.h"
#include "support/temp_dir.h"

namespace tessivar {
namespace {

constexpr auto kSh = Market::Sh;
constexpr auto kSz = Market::Sz;
constexpr auto kBj = Market::Bj;
constexpr auto kBlk = CodeListKind::Blk;
constexpr auto kTxt = CodeListKind::Txt;
constexpr auto kCsv = CodeListKind::Csv;

// Lets a braced list stand inside EXPECT_EQ. The preprocessor splits macro arguments at commas
// that are not in parentheses, and braces do not protect them; the parentheses of this call do.
std::vector<ListedStock> stocks(std::initializer_list<ListedStock> list) {
    return list;
}

TEST(CodeListKind, FollowsTheExtensionInAnyCase) {
    // Only what follows the last dot of the file name counts: list.csv.bak is no list, and the
    // .blk in D:\x.blk\list belongs to a folder. The backslash must therefore part folders on
    // every platform the test runs on.
    const struct {
        const char* path;
        CodeListKind kind;
    } cases[] = {
        {"zxg.blk", kBlk},
        {"export.EBK", kBlk},
        {"D:\\T0002\\blocknew\\ZXG.BLK", kBlk},
        {"list.Txt", kTxt},
        {"a.b.csv", kCsv},
        {"pools.xml", CodeListKind::None},
        {"list.csv.bak", CodeListKind::None},
        {"D:\\x.blk\\list", CodeListKind::None},
        {"blk", CodeListKind::None},
        {"list.", CodeListKind::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(codeListKind(c.path), c.kind) << c.path;
    }
}

// The option takes letters alone. The digit 1 is refused here although it means Shanghai in front
// of a code, as in 1600000.
TEST(MarketFromOption, TakesTheThreeMarketsInAnyCase) {
    EXPECT_EQ(marketFromOption("sh"), kSh);
    EXPECT_EQ(marketFromOption("SZ"), kSz);
    EXPECT_EQ(marketFromOption("Bj"), kBj);
    EXPECT_EQ(marketFromOption("hk"), std::nullopt);
    EXPECT_EQ(marketFromOption("1"), std::nullopt);
}

struct ItemCase {
    const char* item;
    // Empty means that the caller gave no market, so a bare code falls back to the numbering.
    std::optional<Market> listMarket;
    std::optional<ListedStock> stock;  // nothing: refused
};

// Every form a plain-text list may spell a stock in, and what the numbering of stocks tells.
TEST(CodeListItems, ReadAsTheirMarketAndCode) {
    // The item's own market comes first, then the list's, then the numbering. So 000001 is
    // Shenzhen on its own and Shanghai with the list's market kSh, while SZ000001 stays Shenzhen
    // either way. In seven digits the first is the market (0 Shenzhen, 1 Shanghai, 2 Beijing) and
    // six are the code: 1000001 is 000001 in Shanghai. The numbering is narrow: 920001 is placed,
    // 921000 is not. The items that are no code at all are given kSh, to show that a list market
    // does not rescue them.
    const ItemCase cases[] = {
        {"600000", {}, ListedStock{kSh, "600000"}},
        {"SH600000", {}, ListedStock{kSh, "600000"}},
        {"sh600000", {}, ListedStock{kSh, "600000"}},
        {"Sz000001", {}, ListedStock{kSz, "000001"}},
        {"600000.SH", {}, ListedStock{kSh, "600000"}},
        {"000001.sz", {}, ListedStock{kSz, "000001"}},
        {"830799.BJ", {}, ListedStock{kBj, "830799"}},
        {"1600000", {}, ListedStock{kSh, "600000"}},
        {"0000001", {}, ListedStock{kSz, "000001"}},
        {"1000001", {}, ListedStock{kSh, "000001"}},
        {"2830799", {}, ListedStock{kBj, "830799"}},
        // 通达信's market#code and 东方财富's secid: their digit is the market, whatever the numbering says.
        {"1#600000", {}, ListedStock{kSh, "600000"}},
        {"0#000001", kSh, ListedStock{kSz, "000001"}},
        {"2#920001", {}, ListedStock{kBj, "920001"}},
        {"1.600519", {}, ListedStock{kSh, "600519"}},
        {"0.000001", {}, ListedStock{kSz, "000001"}},
        {"1.000001", {}, ListedStock{kSh, "000001"}},
        // The numbering, prefix by prefix.
        {"601318", {}, ListedStock{kSh, "601318"}},
        {"603259", {}, ListedStock{kSh, "603259"}},
        {"605499", {}, ListedStock{kSh, "605499"}},
        {"688981", {}, ListedStock{kSh, "688981"}},
        {"689009", {}, ListedStock{kSh, "689009"}},
        {"900901", {}, ListedStock{kSh, "900901"}},
        {"880001", {}, ListedStock{kSh, "880001"}},
        {"881155", {}, ListedStock{kSh, "881155"}},
        {"000001", {}, ListedStock{kSz, "000001"}},
        {"001979", {}, ListedStock{kSz, "001979"}},
        {"002594", {}, ListedStock{kSz, "002594"}},
        {"003816", {}, ListedStock{kSz, "003816"}},
        {"300750", {}, ListedStock{kSz, "300750"}},
        {"301269", {}, ListedStock{kSz, "301269"}},
        {"200011", {}, ListedStock{kSz, "200011"}},
        {"430047", {}, ListedStock{kBj, "430047"}},
        {"832566", {}, ListedStock{kBj, "832566"}},
        {"871981", {}, ListedStock{kBj, "871981"}},
        {"920001", {}, ListedStock{kBj, "920001"}},
        // Codes the numbering does not place: refused unless the list gives the market.
        {"510300", {}, std::nullopt},
        {"159915", {}, std::nullopt},
        {"921000", {}, std::nullopt},
        {"510300", kSh, ListedStock{kSh, "510300"}},
        {"159915", kSz, ListedStock{kSz, "159915"}},
        // The list's market holds for every bare code (a list of indices), the item's own market wins.
        {"000001", kSh, ListedStock{kSh, "000001"}},
        {"SZ000001", kSh, ListedStock{kSz, "000001"}},
        {"0000001", kSh, ListedStock{kSz, "000001"}},
        // No code at all, whatever the list's market.
        {"60000", kSh, std::nullopt},
        {"6000001", kSh, std::nullopt},
        {"3600000", kSh, std::nullopt},
        {"16000000", kSh, std::nullopt},
        {"HK00700", kSh, std::nullopt},
        {"HK600000", kSh, std::nullopt},
        {"SH60000A", kSh, std::nullopt},
        {"600000SH", kSh, std::nullopt},
        {"SH.600000", kSh, std::nullopt},
        {"600000.HK", kSh, std::nullopt},
        {"600000-SH", kSh, std::nullopt},
        {"31#AAPL00", kSh, std::nullopt},  // another market of 通达信's
        {"3#600000", kSh, std::nullopt},
        {"2.920001", kSh, std::nullopt},  // a secid for 北京 has no known number
        {"1#60000", kSh, std::nullopt},
        {"1:600000", kSh, std::nullopt},
        {"\xEF\xBC\x96\xEF\xBC\x90\xEF\xBC\x90\xEF\xBC\x90\xEF\xBC\x90\xEF\xBC\x90", kSh, std::nullopt},  // full width
    };
    for (const ItemCase& c : cases) {
        SCOPED_TRACE(c.item);
        // The item is the entire file, with no line end after it, so this also covers an item that
        // ends with the file.
        const CodeListRead read = readCodeList(c.item, kTxt, c.listMarket);
        if (c.stock) {
            EXPECT_EQ(read.status, CodeListReadStatus::Read);
            EXPECT_EQ(read.stocks, stocks({*c.stock}));
        } else {
            EXPECT_EQ(read.status, CodeListReadStatus::BadLines);
            EXPECT_TRUE(read.stocks.empty());
            // Stops the test before the next lines would index an empty vector.
            ASSERT_EQ(read.badLines.size(), 1u);
            EXPECT_EQ(read.badLines[0].line, 1);
            EXPECT_EQ(read.badLines[0].text, c.item);
        }
    }
}

TEST(TxtList, SplitsAtLineEndsCommasBlanksAndTabsInListOrder) {
    // Mixes CR LF, a lone LF, a lone CR, commas, blanks and tabs. Separators in a row, such as the
    // comma and blank after 600000 or the two commas after 1600519, must yield no empty item,
    // which would be reported as a bad one.
    const std::string list = "600000, 000001\r\n\r\n\tSH601318  300750\n1600519,,830799.BJ\r002594 \n";
    const CodeListRead read = readCodeList(list, kTxt);
    EXPECT_EQ(read.status, CodeListReadStatus::Read);
    EXPECT_EQ(read.stocks, stocks({{kSh, "600000"},
                                   {kSz, "000001"},
                                   {kSh, "601318"},
                                   {kSz, "300750"},
                                   {kSh, "600519"},
                                   {kBj, "830799"},
                                   {kSz, "002594"}}));
}

TEST(TxtList, KeepsDuplicatesAsTheListHasThem) {
    // Three spellings of one stock give three entries. The reader does not merge them, so code
    // that needs distinct stocks has to do so itself.
    const CodeListRead read = readCodeList("600000\nSH600000\n600000.SH\n", kTxt);
    EXPECT_EQ(read.stocks, stocks({{kSh, "600000"}, {kSh, "600000"}, {kSh, "600000"}}));
}

// Line numbers count every line end alike, blank lines too, so the user finds the line named.
TEST(TxtList, NamesEachUnreadableItemByItsLine) {
    const std::string list = "600000\r\n\r\nXYZ,000001\nABC 510300\r601318\n";
    const CodeListRead read = readCodeList(list, kTxt);
    EXPECT_EQ(read.status, CodeListReadStatus::BadLines);
    // 600000, 000001 and 601318 were readable, yet none is returned: a caller cannot take part of
    // a list by mistake.
    EXPECT_TRUE(read.stocks.empty());
    ASSERT_EQ(read.badLines.size(), 3u);
    EXPECT_EQ(read.badLineCount, 3u);
    EXPECT_EQ(read.badLines[0].line, 3);
    EXPECT_EQ(read.badLines[0].text, "XYZ");
    EXPECT_EQ(read.badLines[1].line, 4);
    EXPECT_EQ(read.badLines[1].text, "ABC");
    EXPECT_EQ(read.badLines[2].line, 4);
    // Six good digits, but the numbering does not place this code and no list market was given.
    EXPECT_EQ(read.badLines[2].text, "510300");
}

TEST(BlkList, ReadsTheBlockFormWithEitherLineEnd) {
    const struct {
        const char* name;
        // The byte order mark stands in a literal of its own because a hex escape takes in every
        // hex digit that follows; written together, the digits of 1600000 would become part of the
        // last escape.
        std::string bytes;
    } cases[] = {
        {"CR LF", "1600000\r\n0000001\r\n2830799\r\n"},
        {"LF, no line end at the end", "1600000\n0000001\n2830799"},
        {"blank lines and blanks around", "\r\n1600000\r\n\r\n  0000001\t\r\n \r\n2830799 \r\n\r\n"},
        {"a UTF-8 byte order mark",
         "\xEF\xBB\xBF"
         "1600000\r\n0000001\r\n2830799\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CodeListRead read = readCodeList(c.bytes, kBlk);
        EXPECT_EQ(read.status, CodeListReadStatus::Read);
        EXPECT_EQ(read.stocks, stocks({{kSh, "600000"}, {kSz, "000001"}, {kBj, "830799"}}));
    }
}

// A block line carries its market; the other forms of a text list are no block lines.
TEST(BlkList, RefusesEveryOtherForm) {
    // kSh is passed to show that the list's market has no say in a block list: the bare 600000 is
    // still refused. Of the others, 3 is no market digit and 16000000 has a digit too many.
    const CodeListRead read = readCodeList("1600000\r\n600000\r\nSH600000\r\n3600000\r\n16000000\r\n", kBlk, kSh);
    EXPECT_EQ(read.status, CodeListReadStatus::BadLines);
    EXPECT_TRUE(read.stocks.empty());
    ASSERT_EQ(read.badLines.size(), 4u);
    const char* texts[] = {"600000", "SH600000", "3600000", "16000000"};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(read.badLines[k].line, k + 2);
        EXPECT_EQ(read.badLines[k].text, texts[k]);
    }
}

TEST(CodeList, NamesTheFirstTenBadLinesAndCountsThemAll) {
    std::string list;
    // Each pass adds one line, so k is also the line number. The odd ones are bad: 1, 3, 5, 7, 9,
    // 11 and 13.
    for (int k = 1; k <= 13; ++k) {
        list += k % 2 == 0 ? "600000\r\n" : "bad" + std::to_string(k) + "\r\n";  // 7 bad lines, then more
    }
    // Five more bad lines make 12, two beyond the ten that are kept with their text.
    for (int k = 14; k <= 18; ++k) {
        list += "bad" + std::to_string(k) + "\r\n";
    }
    const CodeListRead read = readCodeList(list, kTxt);
    EXPECT_EQ(read.status, CodeListReadStatus::BadLines);
    EXPECT_EQ(read.badLineCount, 12u);
    ASSERT_EQ(read.badLines.size(), 10u);
    const int lines[] = {1, 3, 5, 7, 9, 11, 13, 14, 15, 16};
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(read.badLines[k].line, lines[k]);
        EXPECT_EQ(read.badLines[k].text, "bad" + std::to_string(lines[k]));
    }
}

// A long bad line is cut, but never inside a character, in either encoding.
TEST(CodeList, CutsALongBadLineAtACharacterBoundary) {
    // The leading A shifts the two-byte characters to odd offsets, so one of them fills bytes 59
    // and 60. A cut after 60 bytes would split it, and 59 are kept.
    const std::string gbkLine = "A" + [] {
        std::string s;
        for (int k = 0; k < 40; ++k) {
            s += "\xB4\xFA";  // 代
        }
        return s;
    }();
    // Here the three-byte characters start at offsets 1, 4, 7 and so on. The one at 58 would run
    // to byte 60, past a cut after 60 bytes, so 58 are kept.
    const std::string utf8Line = "A" + [] {
        std::string s;
        for (int k = 0; k < 30; ++k) {
            s += "代";
        }
        return s;
    }();
    const struct {
        const char* name;
        std::string line;
        CodeListTextEncoding encoding;
        // Length in bytes of the text that must remain. In the four-byte case two As and 28
        // two-byte characters fill 58 bytes, and the next character takes bytes 58 to 61. Read as
        // two pairs it would be split in the middle and 60 bytes kept.
        std::size_t kept;
    } cases[] = {
        {"GBK", gbkLine, CodeListTextEncoding::Gbk, 59},
        {"UTF-8", utf8Line, CodeListTextEncoding::Utf8, 58},
        {"a GB18030 four-byte character", "AA" + gbkLine.substr(1, 56) + "\x81\x30\x81\x30" + gbkLine.substr(1),
         CodeListTextEncoding::Gbk, 58},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CodeListRead read = readCodeList(c.line + "\r\n", kBlk);
        EXPECT_EQ(read.encoding, c.encoding);
        ASSERT_EQ(read.badLines.size(), 1u);
        // The flag tells a caller that the text is only the start of the line; the text itself
        // carries no mark of the cut.
        EXPECT_TRUE(read.badLines[0].cut);
        EXPECT_EQ(read.badLines[0].text, c.line.substr(0, c.kept));
    }
    // The counterpart: a line that fits must not be flagged.
    const CodeListRead shortLine = readCodeList("bad\r\n", kBlk);
    ASSERT_EQ(shortLine.badLines.size(), 1u);
    EXPECT_FALSE(shortLine.badLines[0].cut);
}

TEST(CodeList, GivesNoStocksForAListThatHoldsNone) {
    const struct {
        const char* name;
        // The UTF-16 texts are built with an explicit length of 6, as they hold zero bytes at
        // which a plain C string would end. Their literals are split so that the digit after an
        // escape is not read as part of it.
        std::string bytes;
        CodeListKind kind;
        // Blank lines and rows of empty cells are no bad lines, so such a list is NoStocks and not
        // BadLines. UTF-16 has a status of its own, which spares the user a report of unreadable
        // lines. The last case holds a good stock and is refused for its kind alone.
        CodeListReadStatus status;
    } cases[] = {
        {"empty blk", "", kBlk, CodeListReadStatus::NoStocks},
        {"blank txt", "\r\n \t\r\n,,\r\n", kTxt, CodeListReadStatus::NoStocks},
        {"csv with a header only", "code,name\r\n", kCsv, CodeListReadStatus::NoStocks},
        {"csv of empty rows", "code,name\r\n,\r\n\r\n", kCsv, CodeListReadStatus::NoStocks},
        {"UTF-16 little endian",
         std::string("\xFF\xFE"
                     "6\0"
                     "0\0",
                     6),
         kTxt, CodeListReadStatus::Utf16},
        {"UTF-16 big endian",
         std::string("\xFE\xFF\0"
                     "6\0"
                     "0",
                     6),
         kCsv, CodeListReadStatus::Utf16},
        {"no list kind", "600000\r\n", CodeListKind::None, CodeListReadStatus::UnknownKind},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CodeListRead read = readCodeList(c.bytes, c.kind);
        EXPECT_EQ(read.status, c.status);
        EXPECT_TRUE(read.stocks.empty());
    }
}

// A fake of the front ends' conversion: only the one GBK text the test uses converts.
bool fakeGbkToUtf8(std::string_view gbk, std::string& utf8) {
    // Compares the entire text, so the conversion succeeds only when the message passes a bad
    // line's text in one piece.
    if (gbk == "\xB4\xFA\xC2\xEB?") {
        utf8 = "代码?";
    } else if (gbk.find('\xB4') != std::string_view::npos) {
        // Stands for a conversion that fails: another text with this lead byte is not known to the
        // fake.
        return false;
    } else {
        // Passed on unchanged, which is right for ASCII, as its bytes are the same in GBK and
        // UTF-8.
        utf8 = std::string(gbk);
    }
    return true;
}

TEST(CodeListReadMessage, NamesTheLinesInUtf8) {
    const std::string gbkList = "1600000\r\n\xB4\xFA\xC2\xEB?\r\nX\tY\r\n";  // 代码?
    // Without a conversion, as in the second call, the four GBK bytes become one question mark
    // each, and the text's own question mark makes five. In the third, the complete 代 is kept and
    // the stray FF replaced, while the two bytes of a character cut short give two marks.
    EXPECT_EQ(codeListReadMessage(readCodeList(gbkList, kBlk), fakeGbkToUtf8),
              "代码列表中有 2 处无法识别为股票：第 2 行“代码?”，第 3 行“X Y”；请改正后再试");
    // Without a conversion a GBK text still shows its ASCII.
    EXPECT_EQ(codeListReadMessage(readCodeList(gbkList, kBlk), {}),
              "代码列表中有 2 处无法识别为股票：第 2 行“?????”，第 3 行“X Y”；请改正后再试");
    // A byte order mark says UTF-8, but the bytes after it need not be: the message stays UTF-8.
    EXPECT_EQ(codeListReadMessage(readCodeList("\xEF\xBB\xBF"
                                               "1600000\r\n代\xFF\r\n\xE4\xBB\r\n",
                                               kBlk),
                                  {}),
              "代码列表中有 2 处无法识别为股票：第 2 行“代?”，第 3 行“??”；请改正后再试");

    // One bad line more than the ten that are kept, the smallest list for which the message must
    // say that there are others.
    std::string many;
    for (int k = 0; k < 11; ++k) {
        many += "x\r\n";
    }
    const std::string message = codeListReadMessage(readCodeList(many, kTxt), {});
    EXPECT_NE(message.find("有 11 处"), std::string::npos) << message;
    // The tenth line is the last one named and 等 follows it; the count at the front still says 11.
    EXPECT_NE(message.find("第 10 行“x”等；"), std::string::npos) << message;
    EXPECT_EQ(message.find("第 11 行"), std::string::npos) << message;

    // A list that was read gives an empty message, so a caller can show the text whatever the
    // status and needs no case for success.
    EXPECT_EQ(codeListReadMessage(readCodeList("600000", kTxt), {}), "");
    EXPECT_EQ(codeListReadMessage(readCodeList("", kTxt), {}), messages::kCodeListNoStocks);
}

// examples/README.md describes exactly these lists.
TEST(ExampleLists, ReadAsTheStocksTheyHold) {
    // The stocks are in file order, which the comparison checks as well. In list.csv 000001 stands
    // twice, once for Shenzhen and once for the Shanghai index, so market and code together tell
    // the entries apart.
    const struct {
        const char* file;
        std::vector<ListedStock> stocks;
    } cases[] = {
        {"zxg.blk",
         {{kSh, "600519"}, {kSz, "000001"}, {kSz, "300750"}, {kSh, "688981"}, {kBj, "830799"}, {kSz, "000333"}}},
        {"list.csv", {{kSh, "600519"}, {kSz, "000001"}, {kSh, "000001"}, {kBj, "830799"}, {kSz, "300750"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string bytes = testing::readBytes(testing::examplePath(c.file));
        // The kind comes from the file's own name, so the example also passes through the choice
        // by extension.
        const CodeListRead read = readCodeList(bytes, codeListKind(c.file));
        EXPECT_EQ(read.status, CodeListReadStatus::Read);
        EXPECT_EQ(read.stocks, c.stocks);
        EXPECT_EQ(read.encoding, codeListKind(c.file) == kCsv ? CodeListTextEncoding::Gbk : CodeListTextEncoding::Utf8);
        // The reader takes a bare LF as well, so the stocks above would still match if an editor
        // or a checkout had changed the line ends; this loop is what notices. Testing i > 0 first
        // keeps a line feed at byte 0 from reading before the start.
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\n') {
                ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare line feed at byte " << i;
            }
        }
    }
}

}  // namespace
}  // namespace tessivar
