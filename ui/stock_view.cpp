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
    if (s.empty() || s.size() > 40) {
        return false;
    }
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
    if (ra != rb) {
        return ra < rb ? -1 : 1;
    }
    if (ra == 1 && x != y) {
        return x < y ? -1 : 1;
    }
    return a.compare(b);
}

}  // namespace

std::string StockListing::cell(std::size_t row, std::size_t column) const {
    if (row >= entries.size() || column >= columns.size()) {
        return {};
    }
    const Document& doc = document.document();
    const std::ptrdiff_t i = doc.findAttribute(entries[row], columns[column]);
    if (i < 0) {
        return {};
    }
    return unescapeText(doc.attributeValue(entries[row], static_cast<std::size_t>(i)));
}

std::vector<std::string> StockListing::row(std::size_t row) const {
    std::vector<std::string> values;
    for (std::size_t c = 0; row < entries.size() && c < columns.size(); ++c) {
        values.push_back(cell(row, c));
    }
    return values;
}

std::vector<std::string> fieldColumns(PoolFormat format) {
    std::vector<std::string> columns;
    const PoolFormatFacts* facts = poolFormatFacts(format);
    if (facts == nullptr) {
        return columns;
    }
    columns.assign(facts->fields.begin(), facts->fields.end());
    return columns;
}

void fillRows(PoolFormat format, const std::vector<EntryRecord>& entries, StockListing& listing) {
    listing.columns = fieldColumns(format);
    listing.entries.clear();
    listing.marks.clear();
    if (!listing.document.load(XmlBytes("<pool/>"))) {
        return;
    }
    Document& doc = listing.document.document();
    listing.entries.reserve(entries.size());
    for (const EntryRecord& entry : entries) {
        const NodeId e = doc.appendChild(doc.root(), kStockEntryName, {}, false);
        for (const EntryAttribute& attribute : entry) {
            doc.addAttribute(e, attribute.name, attribute.value, TextForm::Plain);
        }
        listing.entries.push_back(e);
    }
}

bool listPoolFromFile(PoolFormat format, const std::string& filePath, const std::string& poolPath,
                      StockListing& listing) {
    XmlTree tree;
    std::vector<NodeId> entries;
    if (!tree.load(filePath) || !findPoolEntries(tree, poolPath, format, entries)) {
        return false;
    }
    listing.columns = fieldColumns(format);
    listing.document = std::move(tree);
    listing.entries = std::move(entries);
    listing.marks.clear();
    return true;
}

void fillPreviewRows(PoolFormat format, TransferPlan& plan, StockListing& listing) {
    // Without the places of its removed entries a plan shows them at the end.
    const bool placed = plan.removedAt.size() == plan.removed.size();
    std::vector<std::size_t> removed(plan.removed.size());
    std::iota(removed.begin(), removed.end(), std::size_t{0});
    auto placeOf = [&](std::size_t r) { return placed ? plan.removedAt[r] : plan.pool.size(); };
    std::stable_sort(removed.begin(), removed.end(),
                     [&](std::size_t a, std::size_t b) { return placeOf(a) < placeOf(b); });

    const std::size_t rows = plan.pool.size() + removed.size();
    listing.columns = fieldColumns(format);
    listing.entries.clear();
    listing.entries.reserve(rows);
    listing.marks.clear();
    listing.marks.reserve(rows);
    auto add = [&](PlanEntry entry, RowMark mark) {
        listing.entries.push_back(entry.node);
        listing.marks.push_back(mark);
    };
    std::size_t next = 0;
    for (std::size_t p = 0; p <= plan.pool.size(); ++p) {
        for (; next < removed.size() && placeOf(removed[next]) <= p; ++next) {
            add(plan.removed[removed[next]], RowMark::Removed);
        }
        if (p == plan.pool.size()) {
            break;
        }
        const EntryChange change = p < plan.poolChanges.size() ? plan.poolChanges[p] : EntryChange::Kept;
        add(plan.pool[p], change == EntryChange::Added     ? RowMark::Added
                          : change == EntryChange::Changed ? RowMark::Changed
                                                           : RowMark::None);
    }
    listing.document = std::move(plan.document);
}

bool readPoolEntriesFromFile(PoolFormat format, const std::string& filePath, const std::string& poolPath,
                             std::vector<EntryRecord>& entries) {
    XmlTree tree;
    if (!tree.load(filePath)) {
        return false;
    }
    std::vector<EntryRecord> read;
    bool ok = readPoolEntries(tree, poolPath, format, read);
    tree.clear();
    if (ok) {
        entries = std::move(read);
    }
    return ok;
}

StockRows::StockRows(StockListing listing) : listing_(std::move(listing)), order_(listing_.rows()) {
    std::iota(order_.begin(), order_.end(), std::size_t{0});
}

std::string StockRows::cell(std::size_t viewRow, std::size_t column) const {
    return viewRow < order_.size() ? listing_.cell(order_[viewRow], column) : std::string();
}

RowMark StockRows::mark(std::size_t viewRow) const {
    if (viewRow >= order_.size() || order_[viewRow] >= listing_.marks.size()) {
        return RowMark::None;
    }
    return listing_.marks[order_[viewRow]];
}

void StockRows::sortBy(std::size_t column) {
    descending_ = sortColumn_ == static_cast<int>(column) && !descending_;
    sortColumn_ = static_cast<int>(column);
    // From the file order each time, so that equal values keep it whichever way the column runs.
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    // Each row's value read once, not once per comparison.
    std::vector<std::string> values(order_.size());
    for (std::size_t row = 0; row < values.size(); ++row) {
        values[row] = listing_.cell(row, column);
    }
    auto value = [&](std::size_t row) -> const std::string& { return values[row]; };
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
        if (viewRow >= order_.size()) {
            continue;
        }
        const std::size_t row = order_[viewRow];
        for (std::size_t i = 0; i < listing_.columns.size(); ++i) {
            const std::string value = listing_.cell(row, i);
            if (i > 0) {
                out += '\t';
            }
            converted.clear();
            if (!toUtf8 || !toUtf8(value, converted)) {
                converted = value;
            }
            // A TAB or line end inside a value would split it across cells or rows where it is pasted.
            for (char& c : converted) {
                if (c == '\t' || c == '\r' || c == '\n') {
                    c = ' ';
                }
            }
            out += converted;
        }
        out += "\r\n";
    }
    return out;
}

}  // namespace tessivar::ui
