/*
 * Reads a CSV text as a list of stocks and guards single CSV values against being run as formulas
 * by a spreadsheet. CsvReader cuts the text into records, readCsvList takes the columns from the
 * first record that is not blank, and readRow turns each later record into a stock or leaves it to
 * be noted as a bad line. Text is compared in the list's own encoding, so that encoding is handed
 * down through the header and market checks. The guard put on by csvGuarded is taken off again
 * inside CsvReader, so the later steps see plain values.
 */
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pools/code_list.h"
#include "pools/code_list_parts.h"

namespace tessivar::code_list {
namespace {

// The Chinese header names and market names, as UTF-8 and as GBK spell them.
struct Spelling {
    // Both forms are kept as bytes, so that a header or a market cell can be compared without
    // converting the list.
    std::string_view utf8;
    std::string_view gbk;
};

constexpr Spelling kCodeHeaders[] = {
    {"代码", "\xB4\xFA\xC2\xEB"},
    {"证券代码", "\xD6\xA4\xC8\xAF\xB4\xFA\xC2\xEB"},
    {"股票代码", "\xB9\xC9\xC6\xB1\xB4\xFA\xC2\xEB"},
};
constexpr std::string_view kCodeHeadersAscii[] = {"code", "label", "symbol"};
constexpr Spelling kMarketHeader = {"市场", "\xCA\xD0\xB3\xA1"};
constexpr std::string_view kMarketHeadersAscii[] = {"setcode", "market"};

struct MarketName {
    Spelling name;
    Market market;
};
constexpr MarketName kMarketNames[] = {
    {{"深", "\xC9\xEE"}, Market::Sz},           {{"沪", "\xBB\xA6"}, Market::Sh},
    {{"京", "\xBE\xA9"}, Market::Bj},           {{"深圳", "\xC9\xEE\xDB\xDA"}, Market::Sz},
    {{"上海", "\xC9\xCF\xBA\xA3"}, Market::Sh}, {{"北京", "\xB1\xB1\xBE\xA9"}, Market::Bj},
};

bool isSpelled(std::string_view text, const Spelling& spelling, CodeListTextEncoding encoding) {
    return text == (encoding == CodeListTextEncoding::Utf8 ? spelling.utf8 : spelling.gbk);
}

struct CsvField {
    std::string text;
    bool quoted = false;
};

struct CsvRecord {
    std::vector<CsvField> fields;
    // Points into the text given to CsvReader and is valid only as long as that text is.
    std::string_view raw;  // as the file has it, without the line end
    int line = 0;          // where it starts
    bool malformed = false;
};

// Splits a CSV text into records: fields apart at ",", quotes around a field that holds "," or a line end,
// "" for a quote inside them. Blanks around an unquoted field are not part of it.
class CsvReader {
public:
    explicit CsvReader(std::string_view text) : text_(text) {}

    // Replaces whatever record held and returns false once the text is used up. A comma is
    // followed by another field even at the end of a line, so "a," gives two fields, the second
    // empty. A line end that closes the text gives no extra record.
    bool next(CsvRecord& record) {
        if (pos_ >= text_.size()) {
            return false;
        }
        record = CsvRecord{};
        record.line = line_;
        const std::size_t start = pos_;
        std::size_t end = pos_;
        for (;;) {
            CsvField field;
            readField(field, record.malformed);
            // The guard comes off quoted and unquoted fields alike. The value is a view into
            // field.text itself, hence the separate string before assigning.
            if (const std::string_view value = csvUnguarded(field.text); value.size() != field.text.size()) {
                field.text = std::string(value);
            }
            record.fields.push_back(std::move(field));
            if (pos_ < text_.size() && text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            end = pos_;
            skipLineEnd();
            break;
        }
        record.raw = text_.substr(start, end - start);
        return true;
    }

private:
    bool atLineEnd() const { return pos_ >= text_.size() || text_[pos_] == '\r' || text_[pos_] == '\n'; }

    // Steps over one line end at pos_, counting it.
    bool skipLineEnd() {
        if (pos_ >= text_.size()) {
            return false;
        }
        // CR LF is stepped over as one line end, and a lone CR or LF counts as one too, so line
        // numbers hold for each style.
        if (text_[pos_] == '\r') {
            ++pos_;
            if (pos_ < text_.size() && text_[pos_] == '\n') {
                ++pos_;
            }
        } else if (text_[pos_] == '\n') {
            ++pos_;
        } else {
            return false;
        }
        ++line_;
        return true;
    }

    void skipBlanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) {
            ++pos_;
        }
    }

    // Blanks are skipped at first only to look for an opening quote; without one the reading
    // starts again from start. On return pos_ stands at a comma, a line end or the end of the
    // text, which next relies on. The flag malformed is set but not cleared here, because the
    // fields of a record share it.
    void readField(CsvField& field, bool& malformed) {
        const std::size_t start = pos_;
        skipBlanks();
        if (pos_ >= text_.size() || text_[pos_] != '"') {
            pos_ = start;
            while (pos_ < text_.size() && text_[pos_] != ',' && !atLineEnd()) {
                ++pos_;
            }
            field.text = std::string(trimBlanks(text_.substr(start, pos_ - start)));
            return;
        }
        field.quoted = true;
        ++pos_;
        for (;;) {
            // An open quote has taken in the rest of the text by now, so this becomes the last
            // record, noted under the line it began on.
            if (pos_ >= text_.size()) {
                malformed = true;  // no closing quote
                return;
            }
            const char c = text_[pos_];
            if (c == '"') {
                // A doubled quote stands for one: "a""b" gives the value a"b.
                if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
                    field.text += '"';
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                break;
            }
            if (c == '\r' || c == '\n') {
                const std::size_t before = pos_;
                skipLineEnd();
                field.text.append(text_.substr(before, pos_ - before));
                continue;
            }
            field.text += c;
            ++pos_;
        }
        skipBlanks();
        if (pos_ < text_.size() && text_[pos_] != ',' && !atLineEnd()) {
            malformed = true;  // text after the closing quote
            // Moves on to the next comma or line end, so that the fields and records behind the
            // bad one are still split.
            while (pos_ < text_.size() && text_[pos_] != ',' && !atLineEnd()) {
                ++pos_;
            }
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

// A line of bare commas is blank, but a quoted empty field is content, so a line holding only ""
// is not. A malformed record is not blank either and therefore gets noted.
bool isBlankRecord(const CsvRecord& record) {
    for (const CsvField& field : record.fields) {
        if (!field.text.empty() || field.quoted) {
            return false;
        }
    }
    return !record.malformed;
}

bool isCodeHeader(std::string_view name, CodeListTextEncoding encoding) {
    for (std::string_view ascii : kCodeHeadersAscii) {
        if (equalsIgnoringCase(name, ascii)) {
            return true;
        }
    }
    for (const Spelling& spelling : kCodeHeaders) {
        if (isSpelled(name, spelling, encoding)) {
            return true;
        }
    }
    return false;
}

bool isMarketHeader(std::string_view name, CodeListTextEncoding encoding) {
    for (std::string_view ascii : kMarketHeadersAscii) {
        if (equalsIgnoringCase(name, ascii)) {
            return true;
        }
    }
    return isSpelled(name, kMarketHeader, encoding);
}

// A market cell: 0/1/2, SZ/SH/BJ in any case, 深/沪/京, 深圳/上海/北京. Empty: no market given.
bool readMarketCell(std::string_view cell, CodeListTextEncoding encoding, std::optional<Market>& market) {
    cell = trimBlanks(cell);
    market.reset();
    if (cell.empty()) {
        return true;
    }
    if (cell == "0" || equalsIgnoringCase(cell, "sz")) {
        market = Market::Sz;
    } else if (cell == "1" || equalsIgnoringCase(cell, "sh")) {
        market = Market::Sh;
    } else if (cell == "2" || equalsIgnoringCase(cell, "bj")) {
        market = Market::Bj;
    }
    // These names hold no ASCII characters, so the loop cannot overturn a match made above.
    for (const MarketName& name : kMarketNames) {
        if (isSpelled(cell, name.name, encoding)) {
            market = name.market;
        }
    }
    return market.has_value();
}

struct Columns {
    std::size_t code = 0;
    std::optional<std::size_t> market;
};

// The first name of each kind wins. A header of name,market,code gives market 1 and code 2.
// Without a code name, named is false and code stays at 0, the first column.
Columns findColumns(const CsvRecord& header, CodeListTextEncoding encoding, bool& named) {
    Columns columns;
    named = false;
    for (std::size_t c = 0; c < header.fields.size(); ++c) {
        const std::string_view name = trimBlanks(header.fields[c].text);
        if (!named && isCodeHeader(name, encoding)) {
            columns.code = c;
            named = true;
        } else if (!columns.market && isMarketHeader(name, encoding)) {
            columns.market = c;
        }
    }
    return columns;
}

std::optional<ListedStock> readRow(const CsvRecord& record, const Columns& columns, CodeListTextEncoding encoding,
                                   std::optional<Market> listMarket) {
    if (record.malformed || columns.code >= record.fields.size()) {
        return std::nullopt;
    }
    std::optional<Item> item = readItem(trimBlanks(record.fields[columns.code].text));
    if (!item) {
        return std::nullopt;
    }
    // A row too short to reach the market column is read as giving no market; only a missing code
    // cell makes it fail.
    if (columns.market && *columns.market < record.fields.size()) {
        std::optional<Market> cellMarket;
        if (!readMarketCell(record.fields[*columns.market].text, encoding, cellMarket)) {
            return std::nullopt;
        }
        if (cellMarket) {
            // SH600000 beside a cell of 0 contradicts itself and is refused, while a cell of 1
            // agrees. A bare 600000 takes the cell's market before resolveItem sees it, so the
            // cell comes ahead of the market given for the whole list.
            if (item->market && item->market != cellMarket) {
                return std::nullopt;  // the row says two markets
            }
            item->market = cellMarket;
        }
    }
    return resolveItem(*item, listMarket);
}

// ^[+-]?[0-9]+(\.[0-9]+)?$
bool isPlainNumber(std::string_view text) {
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        text.remove_prefix(1);
    }
    // Takes the leading digits off text and tells whether there were any. It changes text itself,
    // so the calls must follow the pattern: -1.5 has .5 left after the first call and nothing
    // after the second.
    const auto digits = [&text]() {
        std::size_t n = 0;
        while (n < text.size() && isDigit(text[n])) {
            ++n;
        }
        text.remove_prefix(n);
        return n > 0;
    };
    if (!digits()) {
        return false;
    }
    if (text.empty()) {
        return true;
    }
    if (text.front() != '.') {
        return false;
    }
    text.remove_prefix(1);
    return digits() && text.empty();
}

// What a spreadsheet would run: a formula's first character on a value that is no plain number. The
// quotes in front are looked past, so that a value that already begins with ' is guarded too and the
// reader can tell every guarded field from one written as it was.
bool runsAsFormula(std::string_view value) {
    // Both =A1 and '=A1 count as formulas, and so does -1+2, while -1.5 is a plain number and does
    // not. An empty value or one made of quotes alone has no character to judge and returns false.
    const std::size_t start = value.find_first_not_of('\'');
    if (start == std::string_view::npos) {
        return false;
    }
    const std::string_view rest = value.substr(start);
    const char c = rest.front();
    return (c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r') && !isPlainNumber(rest);
}

}  // namespace

bool csvNeedsGuard(std::string_view value) {
    return runsAsFormula(value);
}

// Adds exactly one quote, which csvUnguarded takes off, so values survive the round trip: =A1
// becomes '=A1, and a value that was '=A1 already becomes ''=A1.
std::string csvGuarded(std::string_view value) {
    return runsAsFormula(value) ? "'" + std::string(value) : std::string(value);
}

// Drops the quote only where csvGuarded would have put it: 'abc keeps its own. The result is a
// view into field, which must outlive it.
std::string_view csvUnguarded(std::string_view field) {
    return field.starts_with('\'') && runsAsFormula(field.substr(1)) ? field.substr(1) : field;
}

bool isKnownCsvHead(std::string_view name, CodeListTextEncoding encoding) {
    name = trimBlanks(name);
    return isCodeHeader(name, encoding) || isMarketHeader(name, encoding);
}

// Fills the stocks, the bad lines and the encoding, and leaves status at its default. A bad row
// does not end the reading, so later ones are noted as well.
CodeListRead readCsvList(const ListText& text, std::optional<Market> listMarket) {
    CodeListRead read;
    read.encoding = text.encoding;
    CsvReader reader(text.body);
    CsvRecord record;
    bool haveHeader = false;
    Columns columns;
    while (reader.next(record)) {
        if (isBlankRecord(record)) {
            continue;
        }
        if (!haveHeader) {
            haveHeader = true;
            // haveHeader is already set, so after a broken first line the next one is read as a
            // row with the default columns: the code in the first and no market.
            if (record.malformed) {
                noteBadLine(read, record.line, record.raw);
                continue;
            }
            bool named = false;
            columns = findColumns(record, text.encoding, named);
            // A first line that names no code column but starts with a stock is data: a list saved without
            // a header must not lose its first stock.
            const bool data =
                !named && !record.fields.empty() && readItem(trimBlanks(record.fields.front().text)).has_value();
            // For a first line of 600000,1 the first field reads as a stock, so the line goes on
            // to readRow, with its code in column 0 and no market column. Another first line is
            // skipped as a header, even when it names no code column.
            if (!data) {
                continue;
            }
        }
        if (std::optional<ListedStock> stock = readRow(record, columns, text.encoding, listMarket)) {
            read.stocks.push_back(std::move(*stock));
        } else {
            noteBadLine(read, record.line, record.raw);
        }
    }
    return read;
}

}  // namespace tessivar::code_list
