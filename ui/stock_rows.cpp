/*
 * Turns a stock listing into the table a window shows: columns, sorted and filtered rows, cell
 * texts, marks and text to copy. Two index lists carry it: order_ holds every listing row in sort
 * order, shown_ those the filter lets through, and a view row is a position in shown_. sortBy()
 * and relist() rebuild order_, setFilter() sets only the filter, and all three end in
 * applyFilter(), which makes shown_ anew. Sorting, filtering and comparing use the values as the
 * listing holds them; conversion to UTF-8 comes last, for display.
 */
#include "ui/stock_rows.h"

#include <algorithm>
#include <charconv>
#include <numeric>
#include <system_error>
#include <utility>

#include "ui/texts.h"

namespace tessivar::ui {

namespace {

// Both views point at string literals, so the tables below own no text.
struct Head {
    std::string_view field;
    std::string_view head;
};
// The fields whose meaning their name makes plain; the others are shown by their own name.
constexpr Head kTdxHeads[] = {{"setcode", "市场"},    {"code", "代码"},      {"indate", "加入日期"},
                              {"intime", "加入时间"}, {"inprice", "加入价"}, {"now", "现价"},
                              {"rise", "涨幅"},       {"volume", "成交量"},  {"income", "收益"}};
constexpr Head kDzhHeads[] = {{"label", "代码"}};

// A plain decimal number ("600000", "9.5", "-0.25"), as the price and count fields hold them.
bool asNumber(std::string_view s, double& value) {
    // Longer texts count as text, not as numbers, when sorted.
    if (s.empty() || s.size() > 40) {
        return false;
    }
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, value, std::chars_format::fixed);
    // The whole text must be used up: the fixed format takes no exponent, so "1e5" stops at the e
    // and "12a" at the a, and both sort as texts.
    return ec == std::errc() && p == end;
}

// Negative, zero or positive; a total order: empty values first, then numbers by value, then other texts
// byte for byte. Numbers of equal value (000001 and 1) fall back to their bytes.
int compareValues(std::string_view a, std::string_view b) {
    // The rank decides first, so "" comes before "9.5", "9.5" before "10" (by value, not bytes),
    // and "10" before "abc". The value is written for a number and used only when both sides are
    // numbers.
    auto rank = [](std::string_view s, double& v) { return s.empty() ? 0 : asNumber(s, v) ? 1 : 2; };
    double x = 0;
    double y = 0;
    int ra = rank(a, x);
    int rb = rank(b, y);
    if (ra != rb) {
        return ra < rb ? -1 : 1;
    }
    if (ra == 1 && x != y) {
        return x < y ? -1 : 1;
    }
    return a.compare(b);
}

bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string trimmed(const std::string& s) {
    const std::size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// Whether text holds part at a character's start: in GBK a trail byte and the next lead byte can look
// like a character of their own.
bool holdsText(std::string_view text, std::string_view part) {
    std::size_t at = 0;
    while (at + part.size() <= text.size()) {
        if (text.compare(at, part.size(), part) == 0) {
            return true;
        }
        const auto byte = static_cast<unsigned char>(text[at]);
        // A lead byte takes its trail byte with it; a lone one at the end counts as one byte. In
        // B0 A1 B0 A2 the steps are 0 and 2, so a search for A1 B0 does not match across the two
        // characters.
        at += byte >= 0x81 && byte <= 0xFE && at + 1 < text.size() ? 2 : 1;
    }
    return false;
}

// A 大智慧 label's market digit and code: SH600000 is 上海's 600000. The digits are 通达信's, under which
// the install's name tables file their names: 0 深圳, 1 上海, 2 北京.
char labelMarket(std::string_view label) {
    if (label.size() < 2) {
        return 0;
    }
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    const char a = upper(label[0]);
    const char b = upper(label[1]);
    if (a == 'S' && b == 'H') {
        return '1';
    }
    if (a == 'S' && b == 'Z') {
        return '0';
    }
    if (a == 'B' && b == 'J') {
        return '2';
    }
    // The NUL character, not the digit '0', which is 深圳: callers compare with 0 to tell a label
    // without a known prefix.
    return 0;
}

}  // namespace

std::string columnHead(PoolFormat format, std::string_view field) {
    // A generic lambda, as the two tables are arrays of different lengths and so of different
    // types.
    const auto find = [field](const auto& heads) -> std::string {
        for (const Head& h : heads) {
            if (h.field == field) {
                return std::string(h.head);
            }
        }
        return std::string(field);
    };
    return format == PoolFormat::Dzh ? find(kDzhHeads) : find(kTdxHeads);
}

std::string marketName(std::string_view setcode) {
    if (setcode == "1") {
        return "上海";
    }
    if (setcode == "0") {
        return "深圳";
    }
    if (setcode == "2") {
        return "北京";
    }
    // An unknown setcode is shown as it stands.
    return std::string(setcode);
}

// The row count comes from the member because the parameter has been moved from by then; this
// needs listing_ declared before order_ in the class.
StockRows::StockRows(StockListing listing, StockTexts texts)
    : listing_(std::move(listing)), texts_(std::move(texts)), order_(listing_.rows()) {
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    shown_ = order_;
    makeColumns();
}

// Derives the columns and the two field indexes from listing_, so it must run again whenever the
// listing's fields, names or marks change.
void StockRows::makeColumns() {
    columns_.clear();
    const std::vector<std::string>& fields = listing_.columns;
    const bool dzh = listing_.format == PoolFormat::Dzh;
    auto fieldIndex = [&](std::string_view name) {
        // A field that is missing gives fields.size(), an index no column has; the code below and
        // code() test for it.
        return static_cast<std::size_t>(std::find(fields.begin(), fields.end(), name) - fields.begin());
    };
    codeField_ = fieldIndex(dzh ? "label" : "code");
    // 大智慧 entries carry the market inside the label, so here the index matches no column and
    // shownValue() translates none as a market.
    marketField_ = dzh ? fields.size() : fieldIndex("setcode");
    if (!listing_.marks.empty()) {
        columns_.push_back({StockColumn::Kind::Mark, 0, std::string(texts::kMarkColumn), {}});
    }
    auto addField = [&](std::size_t i) {
        columns_.push_back({StockColumn::Kind::Field, i, columnHead(listing_.format, fields[i]), fields[i]});
    };
    // Code and name first, as every stock program shows them.
    if (codeField_ < fields.size()) {
        addField(codeField_);
    }
    if (listing_.names && !listing_.names->empty()) {
        columns_.push_back({StockColumn::Kind::Name, 0, std::string(texts::kNameColumn), {}});
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i != codeField_) {
            addField(i);
        }
    }
}

// Lets change edit the listing in place, then rebuilds all that was derived from it. The sort is
// dropped and rows return to listing order, while the filter stays and is applied to the new rows.
void StockRows::relist(const std::function<void(StockListing& listing)>& change) {
    change(listing_);
    order_.resize(listing_.rows());
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    makeColumns();
    // applyFilter() refills this cache only when its size differs from the row count, so without
    // clearing it a change that keeps the count would leave the old names in use.
    rowNames_.clear();
    // Columns may have shifted, for instance when a mark column appears, so the old index could
    // mean another column.
    sortColumn_ = -1;
    descending_ = false;
    applyFilter();
}

std::string StockRows::code(std::size_t row) const {
    if (codeField_ >= listing_.columns.size()) {
        return {};
    }
    std::string value = listing_.cell(row, codeField_);
    // Only a known prefix is cut: SH600000 gives 600000, while a label labelMarket() does not know
    // stays whole.
    if (listing_.format == PoolFormat::Dzh && labelMarket(value) != 0) {
        value.erase(0, 2);
    }
    return value;
}

const std::string* StockRows::name(std::size_t row) const {
    if (!listing_.names) {
        return nullptr;
    }
    char market = 0;
    if (listing_.format == PoolFormat::Dzh) {
        market = labelMarket(listing_.cell(row, codeField_));
    } else if (const std::string setcode = listing_.cell(row, marketField_); setcode.size() == 1) {
        market = setcode[0];
    }
    // The name tables are keyed by market and code together, so a row whose market is not a single
    // character gets no name.
    return market == 0 ? nullptr : listing_.names->find(market, code(row));
}

std::string StockRows::rawValue(std::size_t row, const StockColumn& column) const {
    switch (column.kind) {
        case StockColumn::Kind::Field:
            return listing_.cell(row, column.field);
        case StockColumn::Kind::Name: {
            const std::string* n = name(row);
            return n ? *n : std::string();
        }
        case StockColumn::Kind::Mark:
            break;
    }
    return {};
}

std::string StockRows::shownValue(const StockColumn& column, const std::string& raw) const {
    if (column.kind == StockColumn::Kind::Field && column.field == marketField_) {
        return marketName(raw);
    }
    // Codes, dates and prices are ASCII, which reads the same in UTF-8.
    std::string utf8;
    // Without a converter, or when it fails, the bytes are shown unconverted rather than an empty
    // cell.
    if (ascii(raw) || !texts_.toUtf8 || !texts_.toUtf8(raw, utf8)) {
        return raw;
    }
    return utf8;
}

std::string StockRows::cell(std::size_t viewRow, std::size_t column) const {
    if (viewRow >= shown_.size() || column >= columns_.size()) {
        return {};
    }
    const StockColumn& c = columns_[column];
    if (c.kind == StockColumn::Kind::Mark) {
        switch (mark(viewRow)) {
            case RowMark::Added:
                return std::string(texts::kMarkAdded);
            case RowMark::Removed:
                return std::string(texts::kMarkRemoved);
            case RowMark::Changed:
                return std::string(texts::kMarkChanged);
            case RowMark::Moved:
                return std::string(texts::kMarkMoved);
            case RowMark::None:
                break;
        }
        return {};
    }
    return shownValue(c, rawValue(shown_[viewRow], c));
}

RowMark StockRows::mark(std::size_t viewRow) const {
    // marks may be empty or shorter than the rows; a row beyond its end is unmarked.
    if (viewRow >= shown_.size() || shown_[viewRow] >= listing_.marks.size()) {
        return RowMark::None;
    }
    return listing_.marks[shown_[viewRow]];
}

bool StockRows::changedCell(std::size_t viewRow, std::size_t column, std::string& before) const {
    if (mark(viewRow) != RowMark::Changed || column >= columns_.size() ||
        columns_[column].kind != StockColumn::Kind::Field) {
        return false;
    }
    const std::size_t row = shown_[viewRow];
    // previousOf leads from a row to its earlier entry in previous; an index past the end of
    // either means there is nothing to compare with.
    if (row >= listing_.previousOf.size() || listing_.previousOf[row] >= listing_.previous.size()) {
        return false;
    }
    const StockColumn& c = columns_[column];
    const std::string* old = entryValue(listing_.previous[listing_.previousOf[row]], listing_.columns[c.field]);
    // A field the earlier entry lacked counts as empty, so a field that is new but empty is no
    // change. before is written only when the result is true.
    const std::string was = old ? *old : std::string();
    if (was == rawValue(row, c)) {
        return false;
    }
    before = shownValue(c, was);
    return true;
}

void StockRows::sortBy(std::size_t column) {
    if (column >= columns_.size() || columns_[column].kind == StockColumn::Kind::Mark) {
        return;
    }
    // The first call on a column sorts upwards and the next call on the same one flips it; another
    // column starts upwards again.
    descending_ = sortColumn_ == static_cast<int>(column) && !descending_;
    sortColumn_ = static_cast<int>(column);
    // From the file order each time, so that equal values keep it whichever way the column runs.
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    // Each row's value read once, not once per comparison.
    std::vector<std::string> values(order_.size());
    for (std::size_t row = 0; row < values.size(); ++row) {
        values[row] = rawValue(row, columns_[column]);
    }
    const bool down = descending_;
    std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
        const int c = compareValues(values[a], values[b]);
        // Downwards tests c > 0 instead of negating the upward test, which would put equal values
        // before each other and break the strict ordering stable_sort requires.
        return down ? c > 0 : c < 0;
    });
    applyFilter();
}

void StockRows::setFilter(const std::string& text) {
    std::string wanted = trimmed(text);
    // Digits alone search codes by their beginning; other text is looked for anywhere in the
    // names.
    filterByCode_ = allDigits(wanted);
    matchesNone_ = false;
    if (!filterByCode_ && !wanted.empty() && texts_.toFileText) {
        std::string fileText;
        // Names are compared in the file's encoding, so the typed text is converted once here.
        // Text that cannot be converted shows no rows, instead of leaving an empty filter that
        // would show them all.
        matchesNone_ = !texts_.toFileText(wanted, fileText);
        wanted = std::move(fileText);
    }
    filter_ = std::move(wanted);
    applyFilter();
}

void StockRows::applyFilter() {
    shown_.clear();
    if (matchesNone_) {
        return;
    }
    if (filter_.empty()) {
        shown_ = order_;
        return;
    }
    // Names are looked up once, at the first name filter, and reused for each further one until
    // relist() clears them.
    if (!filterByCode_ && rowNames_.size() != listing_.rows()) {
        rowNames_.resize(listing_.rows());
        for (std::size_t row = 0; row < rowNames_.size(); ++row) {
            rowNames_[row] = name(row);
        }
    }
    // Walking order_ keeps the filtered rows in the current sort order.
    for (std::size_t row : order_) {
        if (filterByCode_) {
            if (code(row).starts_with(filter_)) {
                shown_.push_back(row);
            }
        } else if (const std::string* n = rowNames_[row]; n && holdsText(*n, filter_)) {
            shown_.push_back(row);
        }
    }
}

// Gives the view row of the first shown stock whose code begins with typed, or -1; rows the filter
// hides are not found.
long StockRows::findCode(std::string_view typed) const {
    if (typed.empty()) {
        return -1;
    }
    for (std::size_t i = 0; i < shown_.size(); ++i) {
        if (code(shown_[i]).starts_with(typed)) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

std::string StockRows::summary() const {
    if (!filtering()) {
        return listing_.summary;
    }
    return listing_.summary + std::string(texts::kFilterMatchPrefix) + std::to_string(shown_.size()) +
           std::string(texts::kFilterMatchSuffix);
}

std::string StockRows::copyText(const std::vector<std::size_t>& viewRows) const {
    std::string out;
    auto add = [&out](std::string value, bool first) {
        // A TAB or line end inside a value would split it across cells or rows where it is pasted.
        std::replace_if(
            value.begin(), value.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
        if (!first) {
            out += '\t';
        }
        out += value;
    };
    bool any = false;
    for (std::size_t viewRow : viewRows) {
        if (viewRow >= shown_.size()) {
            continue;
        }
        // The heading line waits for the first valid row, so a selection with none gives an empty
        // text rather than headings alone.
        if (!any) {
            for (std::size_t c = 0; c < columns_.size(); ++c) {
                add(columns_[c].head, c == 0);
            }
            out += "\r\n";
            any = true;
        }
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            add(cell(viewRow, c), c == 0);
        }
        out += "\r\n";
    }
    return out;
}

}  // namespace tessivar::ui
