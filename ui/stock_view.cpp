/*
 * Fills a StockListing from loose entry records, from a pool in a file or from a transfer plan,
 * and reads its cells back on demand. A listing's entries are node ids that mean something only in
 * its own document, so the two are replaced together. In a preview the marks run parallel to the
 * entries, and fillPreviewRows has to set them before changedRows and notePreviousEntries can use
 * them. The latter pairs changed rows with the pool's present entries by key.
 */
#include "ui/stock_view.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <string>
#include <unordered_map>
#include <utility>

#include "xml/xml_tree.h"

namespace tessivar::ui {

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

// A row outside the listing gives an empty vector; one inside gives a value for each column, blank
// where the attribute is missing.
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
    listing.format = format;
    listing.columns = fieldColumns(format);
    listing.entries.clear();
    listing.marks.clear();
    // The records need a document to live in, so they go under the root of an empty pool made
    // here. If that fails, the listing keeps its columns but has no rows.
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
    listing.format = format;
    listing.columns = fieldColumns(format);
    // Tree and entries were filled as locals, so a failure above changes nothing in the listing;
    // the ids belong to this tree and move with it.
    listing.document = std::move(tree);
    listing.entries = std::move(entries);
    listing.marks.clear();
    return true;
}

// Merges the pool after the transfer with the removed entries, ordered by place. With pool A, B, C
// and X removed at 1 and Y at 3, the rows are A, X, B, C, Y.
void fillPreviewRows(PoolFormat format, TransferPlan& plan, StockListing& listing) {
    // Without the places of its removed entries a plan shows them at the end.
    const bool placed = plan.removedAt.size() == plan.removed.size();
    std::vector<std::size_t> removed(plan.removed.size());
    // Indexes are sorted, not the entries, because removedAt runs parallel to removed; the stable
    // sort keeps entries of one place in the plan's order.
    std::iota(removed.begin(), removed.end(), std::size_t{0});
    auto placeOf = [&](std::size_t r) { return placed ? plan.removedAt[r] : plan.pool.size(); };
    std::stable_sort(removed.begin(), removed.end(),
                     [&](std::size_t a, std::size_t b) { return placeOf(a) < placeOf(b); });

    const std::size_t rows = plan.pool.size() + removed.size();
    listing.format = format;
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
    // p runs one past the last pool entry so that entries removed at the end still get their rows.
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
    // Read into a local first, so that a failed read cannot leave the caller's entries half
    // replaced.
    std::vector<EntryRecord> read;
    bool ok = readPoolEntries(tree, poolPath, format, read);
    tree.clear();
    if (ok) {
        entries = std::move(read);
    }
    return ok;
}

void notePreviousEntries(PoolFormat format, const std::vector<EntryRecord>& before, StockListing& listing) {
    listing.previous.clear();
    // The largest index stands for "no earlier entry", as it lies past any entry of previous.
    listing.previousOf.assign(listing.rows(), std::numeric_limits<std::size_t>::max());
    if (changedRows(listing) == 0) {
        return;
    }
    // The k-th entry of a key after goes with the k-th of that key before.
    std::unordered_map<std::string, std::vector<std::size_t>> byKey;
    // The line end keeps the two parts apart: without it, 60 with 0000 and 600 with 000 would make
    // the same text.
    auto keyText = [](const EntryKey& key) { return key.key1 + '\n' + key.key2; };
    for (std::size_t i = 0; i < before.size(); ++i) {
        byKey[keyText(entryKey(format, before[i]))].push_back(i);
    }
    std::unordered_map<std::string, std::size_t> taken;
    const Document& doc = listing.document.document();
    for (std::size_t r = 0; r < listing.rows(); ++r) {
        // A removed row is not in the pool after the transfer, so it must not use up a number of
        // its key.
        if (r < listing.marks.size() && listing.marks[r] == RowMark::Removed) {
            continue;
        }
        EntryRecord now;
        for (std::size_t a = 0; a < doc.attributeCount(listing.entries[r]); ++a) {
            now.push_back({std::string(doc.attributeName(listing.entries[r], a)),
                           unescapeText(doc.attributeValue(listing.entries[r], a))});
        }
        const std::string key = keyText(entryKey(format, now));
        // Unchanged and added rows count too. If two rows share a key and only the second is
        // changed, it gets k = 1 and so the second earlier entry, not the first.
        const std::size_t k = taken[key]++;
        auto found = byKey.find(key);
        if (listing.marks[r] != RowMark::Changed || found == byKey.end() || k >= found->second.size()) {
            continue;
        }
        listing.previousOf[r] = listing.previous.size();
        listing.previous.push_back(before[found->second[k]]);
    }
}

std::size_t changedRows(const StockListing& listing) {
    return static_cast<std::size_t>(std::count(listing.marks.begin(), listing.marks.end(), RowMark::Changed));
}

}  // namespace tessivar::ui
