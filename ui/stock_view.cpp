#include "ui/stock_view.h"

#include <algorithm>
#include <charconv>
#include <numeric>
#include <string_view>
#include <system_error>
#include <utility>

#include "xml/xml_tree.h"

namespace tessivar::ui {

namespace {

// A plain decimal number ("600000", "9.5", "-0.25"), as the price and count fields hold them.
bool asNumber(std::string_view s, double& value) {
    if (s.empty() || s.size() > 40)
        return false;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, value, std::chars_format::fixed);
    return ec == std::errc() && p == end;
}

// Negative, zero or positive; a total order: empty values first, then numbers by value, then other texts
// byte for byte. Numbers of equal value (000001 and 1) fall back to their bytes.
int compareValues(std::string_view a, std::string_view b) {
    auto rank = [](std::string_view s, double& v) { return s.empty() ? 0 : asNumber(s, v) ? 1 : 2; };
    double x = 0;
    double y = 0;
    int ra = rank(a, x);
    int rb = rank(b, y);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    if (ra == 1 && x != y)
        return x < y ? -1 : 1;
    return a.compare(b);
}

const std::string& emptyText() {
    static const std::string empty;
    return empty;
}

}  // namespace

std::vector<std::string> fieldColumns(PoolFormat format) {
    std::vector<std::string> columns;
    const PoolFormatFacts* facts = poolFormatFacts(format);
    if (facts == nullptr)
        return columns;
    std::string_view fields = facts->fields;
    while (!fields.empty()) {
        std::size_t comma = fields.find(',');
        columns.emplace_back(fields.substr(0, comma));
        fields = comma == std::string_view::npos ? std::string_view{} : fields.substr(comma + 1);
    }
    return columns;
}

void fillRows(PoolFormat format, std::vector<EntryRecord> entries, StockListing& listing) {
    listing.columns = fieldColumns(format);
    listing.rows.clear();
    listing.rows.reserve(entries.size());
    for (EntryRecord& entry : entries) {
        std::vector<std::string> row(listing.columns.size());
        for (std::size_t i = 0; i < row.size(); ++i) {
            // The first attribute of the name, as entryValue finds it.
            for (EntryAttribute& attribute : entry) {
                if (attribute.name == listing.columns[i]) {
                    row[i] = std::move(attribute.value);
                    break;
                }
            }
        }
        listing.rows.push_back(std::move(row));
    }
}

void fillPreviewRows(PoolFormat format, const TransferPlan& plan, StockListing& listing) {
    // Without the places of its removed entries a plan shows them at the end.
    const bool placed = plan.removedAt.size() == plan.removed.size();
    std::vector<std::size_t> removed(plan.removed.size());
    std::iota(removed.begin(), removed.end(), std::size_t{0});
    auto placeOf = [&](std::size_t r) { return placed ? plan.removedAt[r] : plan.pool.size(); };
    std::stable_sort(removed.begin(), removed.end(),
                     [&](std::size_t a, std::size_t b) { return placeOf(a) < placeOf(b); });

    listing.columns = fieldColumns(format);
    listing.rows.clear();
    listing.rows.reserve(plan.pool.size() + removed.size());
    listing.marks.clear();
    listing.marks.reserve(listing.rows.capacity());
    auto add = [&](PlanEntry entry, RowMark mark) {
        plan.values(entry, listing.columns, listing.rows.emplace_back());
        listing.marks.push_back(mark);
    };
    std::size_t next = 0;
    for (std::size_t p = 0; p <= plan.pool.size(); ++p) {
        for (; next < removed.size() && placeOf(removed[next]) <= p; ++next)
            add(plan.removed[removed[next]], RowMark::Removed);
        if (p == plan.pool.size())
            break;
        const EntryChange change = p < plan.poolChanges.size() ? plan.poolChanges[p] : EntryChange::Kept;
        add(plan.pool[p], change == EntryChange::Added     ? RowMark::Added
                          : change == EntryChange::Changed ? RowMark::Changed
                                                           : RowMark::None);
    }
}

bool readPoolEntriesFromFile(PoolFormat format, const std::string& filePath, const std::string& poolPath,
                             std::vector<EntryRecord>& entries) {
    XmlTree tree;
    if (!tree.load(filePath))
        return false;
    std::vector<EntryRecord> read;
    bool ok = readPoolEntries(tree, poolPath, format, read);
    tree.clear();
    if (ok)
        entries = std::move(read);
    return ok;
}

StockRows::StockRows(StockListing listing) : listing_(std::move(listing)), order_(listing_.rows.size()) {
    std::iota(order_.begin(), order_.end(), std::size_t{0});
}

const std::string& StockRows::cell(std::size_t viewRow, std::size_t column) const {
    if (viewRow >= order_.size())
        return emptyText();
    const std::vector<std::string>& row = listing_.rows[order_[viewRow]];
    return column < row.size() ? row[column] : emptyText();
}

RowMark StockRows::mark(std::size_t viewRow) const {
    if (viewRow >= order_.size() || order_[viewRow] >= listing_.marks.size())
        return RowMark::None;
    return listing_.marks[order_[viewRow]];
}

void StockRows::sortBy(std::size_t column) {
    descending_ = sortColumn_ == static_cast<int>(column) && !descending_;
    sortColumn_ = static_cast<int>(column);
    // From the file order each time, so that equal values keep it whichever way the column runs.
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    auto value = [&](std::size_t row) -> const std::string& {
        const std::vector<std::string>& r = listing_.rows[row];
        return column < r.size() ? r[column] : emptyText();
    };
    bool down = descending_;
    std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
        int c = compareValues(value(a), value(b));
        return down ? c > 0 : c < 0;
    });
}

std::string StockRows::copyText(const std::vector<std::size_t>& viewRows, const FileTextToUtf8& toUtf8) const {
    std::string out;
    std::string converted;
    for (std::size_t viewRow : viewRows) {
        if (viewRow >= order_.size())
            continue;
        const std::vector<std::string>& row = listing_.rows[order_[viewRow]];
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0)
                out += '\t';
            converted.clear();
            if (!toUtf8 || !toUtf8(row[i], converted))
                converted = row[i];
            // A TAB or line end inside a value would split it across cells or rows where it is pasted.
            for (char& c : converted) {
                if (c == '\t' || c == '\r' || c == '\n')
                    c = ' ';
            }
            out += converted;
        }
        out += "\r\n";
    }
    return out;
}

}  // namespace tessivar::ui
