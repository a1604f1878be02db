/*
 * Turns the bytes of a code list into stocks that each have a market, and maps stocks to and from
 * the entry fields of the Tdx and Dzh formats. readCodeList finds the encoding first, then gives
 * the body to the reader for its kind. The block and text readers walk the lines, parse items with
 * readItem, and either add a stock or call noteBadLine, which needs the encoding already set in
 * the result. A single bad item fails the whole read and leaves no stocks. entryStock parses entry
 * fields with the same readItem.
 */
#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pools/code_list.h"
#include "pools/code_list_parts.h"

namespace tessivar {
namespace code_list {

// Only a is lowered, so lowerB has to be lowercase already: "SH" matches "sh", but an "SH" passed
// as lowerB would match nothing. Bytes outside A to Z must be equal as they are.
bool equalsIgnoringCase(std::string_view a, std::string_view lowerB) {
    if (a.size() != lowerB.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerB[i]) {
            return false;
        }
    }
    return true;
}

// The result is a view into the same bytes, so it lives no longer than they do. Text of blanks
// alone comes back empty.
std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

namespace {

// True for an empty text too, so callers check the size first.
bool allDigits(std::string_view text) {
    for (char c : text) {
        if (!isDigit(c)) {
            return false;
        }
    }
    return true;
}

std::optional<Market> marketFromLetters(std::string_view letters) {
    if (equalsIgnoringCase(letters, "sh")) {
        return Market::Sh;
    }
    if (equalsIgnoringCase(letters, "sz")) {
        return Market::Sz;
    }
    if (equalsIgnoringCase(letters, "bj")) {
        return Market::Bj;
    }
    return std::nullopt;
}

std::optional<Market> marketFromDigit(char digit) {
    switch (digit) {
        case '0':
            return Market::Sz;
        case '1':
            return Market::Sh;
        case '2':
            return Market::Bj;
        default:
            return std::nullopt;
    }
}

}  // namespace

// The length alone picks the form, so no text can match two of them. "1600000" has seven digits:
// the leading 1 gives Sh and the code is "600000"; "7600000" has no market for its 7 and is
// refused. "600000.SH" has nine characters with the dot at index 6 and the letters from index 7.
// Only the six-digit form returns an item without a market. Blanks aren't trimmed here.
std::optional<Item> readItem(std::string_view text) {
    if (text.size() == 6 && allDigits(text)) {
        return Item{std::nullopt, std::string(text)};
    }
    if (text.size() == 7 && allDigits(text)) {
        if (auto market = marketFromDigit(text[0])) {
            return Item{market, std::string(text.substr(1))};
        }
        return std::nullopt;
    }
    if (text.size() == 8 && allDigits(text.substr(2))) {
        if (auto market = marketFromLetters(text.substr(0, 2))) {
            return Item{market, std::string(text.substr(2))};
        }
        return std::nullopt;
    }
    if (text.size() == 9 && text[6] == '.' && allDigits(text.substr(0, 6))) {
        if (auto market = marketFromLetters(text.substr(7))) {
            return Item{market, std::string(text.substr(0, 6))};
        }
    }
    return std::nullopt;
}

// No prefix in one table begins a prefix in another, so the order of the loops doesn't matter;
// keep it so when adding one. "000001" gives Sz, "920001" gives Bj, and "400001" matches nothing.
std::optional<Market> marketFromNumbering(std::string_view code) {
    static constexpr std::string_view kSh[] = {"600", "601", "603", "605", "688", "689", "900", "880", "881"};
    static constexpr std::string_view kSz[] = {"000", "001", "002", "003", "300", "301", "200"};
    static constexpr std::string_view kBj[] = {"43", "83", "87", "920"};
    for (std::string_view prefix : kSh) {
        if (code.starts_with(prefix)) {
            return Market::Sh;
        }
    }
    for (std::string_view prefix : kSz) {
        if (code.starts_with(prefix)) {
            return Market::Sz;
        }
    }
    for (std::string_view prefix : kBj) {
        if (code.starts_with(prefix)) {
            return Market::Bj;
        }
    }
    return std::nullopt;
}

// The order matters for codes that could belong to more than one market: a bare "000001" becomes
// Sh when the list says Sh, and Sz by its numbering when the list says nothing.
std::optional<ListedStock> resolveItem(const Item& item, std::optional<Market> listMarket) {
    std::optional<Market> market = item.market;
    if (!market) {
        market = listMarket;
    }
    if (!market) {
        market = marketFromNumbering(item.code);
    }
    if (!market) {
        return std::nullopt;
    }
    return ListedStock{*market, item.code};
}

// The first byte fixes the length and, for some values, narrower bounds for the second byte. E0 80
// 80 fails because 80 is below A0 (overlong), ED A0 80 because A0 is above 9F (a surrogate), and
// F4 90 80 80 because 90 is above 8F (past U+10FFFF). C0, C1 and lone continuation bytes start
// nothing.
std::size_t utf8Sequence(std::string_view bytes, std::size_t at) {
    const auto c = static_cast<unsigned char>(bytes[at]);
    if (c < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;  // bounds of the second byte, which rule out overlong forms and surrogates
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) {
            low = 0xA0;
        }
        if (c == 0xED) {
            high = 0x9F;
        }
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) {
            low = 0x90;
        }
        if (c == 0xF4) {
            high = 0x8F;
        }
    } else {
        return 0;
    }
    // A character cut off by the end of the text counts as none, and the loop below stays within
    // the bytes. The subtraction can't wrap, since at is less than the size.
    if (bytes.size() - at < length) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto t = static_cast<unsigned char>(bytes[at + k]);
        if (t < (k == 1 ? low : 0x80) || t > (k == 1 ? high : 0xBF)) {
            return 0;
        }
    }
    return length;
}

bool isUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t length = utf8Sequence(bytes, i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

// The body is a view into bytes, which must outlive the result. The byte order marks are tested
// before the contents, so a file that begins with the UTF-8 mark is UTF-8 whatever follows it.
ListText classifyListText(std::string_view bytes) {
    ListText text{bytes, CodeListTextEncoding::Gbk, false};
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        text.body = bytes.substr(3);
        text.encoding = CodeListTextEncoding::Utf8;
        return text;
    }
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        text.utf16 = true;
        return text;
    }
    // Plain ASCII and an empty file count as UTF-8 as well; Gbk remains only for bytes that aren't
    // well-formed UTF-8.
    if (isUtf8(bytes)) {
        text.encoding = CodeListTextEncoding::Utf8;
    }
    return text;
}

bool LineWalker::next(std::string_view& line) {
    if (done_ || rest_.empty()) {
        done_ = true;
        return false;
    }
    ++number_;
    const std::size_t end = rest_.find_first_of("\r\n");
    if (end == std::string_view::npos) {
        line = rest_;
        rest_ = {};
        return true;
    }
    line = rest_.substr(0, end);
    // CR LF is taken off as one end; as two it would add an empty line and put the later line
    // numbers out.
    const std::size_t eol = rest_[end] == '\r' && end + 1 < rest_.size() && rest_[end + 1] == '\n' ? 2 : 1;
    rest_.remove_prefix(end + eol);
    return true;
}

// read.encoding must be set before the call, because it decides where a long text may be cut.
void noteBadLine(CodeListRead& read, int line, std::string_view text) {
    ++read.badLineCount;
    if (read.badLines.size() >= kCodeListReportedLines) {
        return;
    }
    CodeListLine bad{line, {}, false};
    if (text.size() > kCodeListTextLimit) {
        // Cut before the first character that would not fit whole.
        const bool utf8 = read.encoding == CodeListTextEncoding::Utf8;
        std::size_t i = 0;
        while (i < text.size()) {
            const auto c = static_cast<unsigned char>(text[i]);
            std::size_t length = 1;
            if (utf8) {
                length = std::max<std::size_t>(utf8Sequence(text, i), 1);  // a stray byte stands alone
            } else if (c > 0x80) {
                length = i + 1 < text.size() && isDigit(text[i + 1]) ? 4 : 2;  // GB18030 has four-byte ones
            }
            // Stops before the limit rather than inside a character: when a two-byte one begins at
            // the last allowed byte, the text ends one byte short of the limit.
            if (i + length > kCodeListTextLimit) {
                break;
            }
            i += length;
        }
        text = text.substr(0, i);
        bad.cut = true;
    }
    bad.text = std::string(text);
    read.badLines.push_back(std::move(bad));
}

namespace {

// The block form only: a market digit and six digits a line, blank lines skipped.
void readBlkList(const ListText& text, CodeListRead& read) {
    LineWalker lines(text.body);
    std::string_view line;
    while (lines.next(line)) {
        const std::string_view item = trimBlanks(line);
        if (item.empty()) {
            continue;
        }
        std::optional<Item> block;
        // Other lengths must not reach readItem: it would accept "600000" without a market, and
        // the dereference of block->market below would then read an empty optional.
        if (item.size() == 7) {
            block = readItem(item);  // seven digits always carry their market
        }
        if (block) {
            read.stocks.push_back(ListedStock{*block->market, block->code});
        } else {
            noteBadLine(read, lines.number(), item);
        }
    }
}

bool isTxtSeparator(char c) {
    return c == ' ' || c == '\t' || c == ',';
}

// Items may share a line and mix their forms: "600000, SZ000001" gives two stocks. A bad item is
// noted under its line number and the walk goes on, so one read reports them all. Order and
// duplicates are kept.
void readTxtList(const ListText& text, std::optional<Market> listMarket, CodeListRead& read) {
    LineWalker lines(text.body);
    std::string_view line;
    while (lines.next(line)) {
        std::size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && isTxtSeparator(line[i])) {
                ++i;
            }
            std::size_t end = i;
            while (end < line.size() && !isTxtSeparator(line[end])) {
                ++end;
            }
            // Only separators were left on the line, so there is no item to read.
            if (end == i) {
                break;
            }
            const std::string_view token = line.substr(i, end - i);
            std::optional<ListedStock> stock;
            if (std::optional<Item> item = readItem(token)) {
                stock = resolveItem(*item, listMarket);
            }
            if (stock) {
                read.stocks.push_back(std::move(*stock));
            } else {
                noteBadLine(read, lines.number(), token);
            }
            i = end;
        }
    }
}

}  // namespace
}  // namespace code_list

// Only what follows the last dot counts, in any case: "a.b.TXT" is Txt. For "x.y/list" that is
// "y/list", which matches no kind.
CodeListKind codeListKind(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) {
        return CodeListKind::None;
    }
    const std::string_view extension = path.substr(dot + 1);
    if (code_list::equalsIgnoringCase(extension, "blk")) {
        return CodeListKind::Blk;
    }
    if (code_list::equalsIgnoringCase(extension, "txt")) {
        return CodeListKind::Txt;
    }
    if (code_list::equalsIgnoringCase(extension, "csv")) {
        return CodeListKind::Csv;
    }
    return CodeListKind::None;
}

std::optional<Market> marketFromOption(std::string_view text) {
    if (code_list::equalsIgnoringCase(text, "sh")) {
        return Market::Sh;
    }
    if (code_list::equalsIgnoringCase(text, "sz")) {
        return Market::Sz;
    }
    if (code_list::equalsIgnoringCase(text, "bj")) {
        return Market::Bj;
    }
    return std::nullopt;
}

std::string_view marketLetters(Market market) {
    switch (market) {
        case Market::Sh:
            return "SH";
        case Market::Bj:
            return "BJ";
        case Market::Sz:
            break;
    }
    return "SZ";
}

CodeListRead readCodeList(std::string_view bytes, CodeListKind kind, std::optional<Market> market) {
    using namespace code_list;
    if (kind == CodeListKind::None) {
        return CodeListRead{};
    }
    const ListText text = classifyListText(bytes);
    if (text.utf16) {
        CodeListRead read;
        read.status = CodeListReadStatus::Utf16;
        return read;
    }
    CodeListRead read;
    if (kind == CodeListKind::Csv) {
        read = readCsvList(text, market);
    } else {
        // Set before the readers run, since noteBadLine cuts by it and the message later decodes
        // the bad texts by it.
        read.encoding = text.encoding;
        if (kind == CodeListKind::Blk) {
            readBlkList(text, read);
        } else {
            readTxtList(text, market, read);
        }
    }
    // All or nothing: the stocks that did parse are dropped too, so a caller can't take part of a
    // list for the whole.
    if (read.badLineCount > 0) {
        read.status = CodeListReadStatus::BadLines;
        read.stocks.clear();
    } else {
        read.status = read.stocks.empty() ? CodeListReadStatus::NoStocks : CodeListReadStatus::Read;
    }
    return read;
}

// The reverse of entryStock, one record per stock in the same order. Formats other than these two
// give no records.
std::vector<EntryRecord> listEntries(PoolFormat format, const std::vector<ListedStock>& stocks) {
    std::vector<EntryRecord> entries;
    if (format != PoolFormat::Tdx && format != PoolFormat::Dzh) {
        return entries;
    }
    entries.reserve(stocks.size());
    for (const ListedStock& stock : stocks) {
        if (format == PoolFormat::Tdx) {
            // The digit is the numeric value of Market, so those values have to agree with
            // marketFromDigit: 0 Sz, 1 Sh, 2 Bj.
            entries.push_back({{"setcode", std::string(1, static_cast<char>('0' + static_cast<int>(stock.market)))},
                               {"code", stock.code}});
        } else {
            entries.push_back({{"label", std::string(marketLetters(stock.market)) + stock.code}});
        }
    }
    return entries;
}

std::optional<ListedStock> entryStock(PoolFormat format, const EntryRecord& record) {
    // The temporary lives until the inner call has returned; the record is its only entry, hence
    // index 0.
    return entryStock(format, RecordValues({record}), 0);
}

std::optional<ListedStock> entryStock(PoolFormat format, const EntryValues& entries, std::size_t k) {
    using namespace code_list;
    std::string_view setcode;
    std::string_view code;
    std::string_view label;
    std::optional<Item> item;
    if (format == PoolFormat::Tdx) {
        // setcode must be one digit before it is joined to the code. Otherwise "SH" with "600000"
        // would pass as the letter form, and an empty setcode with "1600000" as the block form.
        if (!entries.value(k, "setcode", setcode) || !entries.value(k, "code", code) || setcode.size() != 1 ||
            !isDigit(setcode.front())) {
            return std::nullopt;
        }
        item = readItem(std::string(setcode) + std::string(code));  // the block form: digit and six digits
    } else if (format == PoolFormat::Dzh) {
        if (!entries.value(k, "label", label)) {
            return std::nullopt;
        }
        item = readItem(label);
    }
    // An entry has to state its market itself: a label of "600000" alone gives nothing here, and
    // the numbering isn't consulted. A format that is neither Tdx nor Dzh ends here as well.
    if (!item || !item->market) {
        return std::nullopt;
    }
    return ListedStock{*item->market, item->code};
}

}  // namespace tessivar
