#include "transfer/merge_decision.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xml/short_text.h"
#include "xml/xml_escape.h"

namespace tessivar {
namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFU;

void runPending(const PendingEvents& pendingEvents, std::size_t step, std::size_t steps) {
    if (pendingEvents) {
        pendingEvents(step, steps);
    }
}

// For each of the fields, the index of the entry's attribute that a copy carries under it, or kNone.
// Entries mostly hold the fields in their own order, so the one after the last found is tried first.
void pickFields(const Document& doc, NodeId e, std::span<const std::string_view> fields, std::uint32_t* picks) {
    std::size_t hint = 0;
    const std::size_t count = doc.attributeCount(e);
    for (std::size_t f = 0; f < fields.size(); ++f) {
        std::size_t at = hint;
        if (at >= count || !sameText(doc.attributeName(e, at), fields[f])) {
            const std::ptrdiff_t found = doc.findAttribute(e, fields[f]);
            if (found < 0) {
                picks[f] = kNone;
                continue;
            }
            at = static_cast<std::size_t>(found);
        }
        hint = at + 1;
        picks[f] = static_cast<std::uint32_t>(at);
    }
}

// A value comes out as the caller's form would give it (unescaped, then escaped again): a value
// without a byte that either step changes is that already, and is copied as it is stored.
// One test per byte: find_first_of would search the five bytes once for every byte of the value.
bool storedAsIs(std::string_view value) {
    constexpr std::uint64_t kChanged = (std::uint64_t{1} << '&') | (std::uint64_t{1} << '<') |
                                       (std::uint64_t{1} << '>') | (std::uint64_t{1} << '\'') |
                                       (std::uint64_t{1} << '"');
    for (const char c : value) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 64 && ((kChanged >> b) & 1) != 0) {
            return false;
        }
    }
    return true;
}

void decideAppend(const PoolView& target, const PoolView& source, const PendingEvents& pendingEvents,
                  MergeDecision& d) {
    const Document& tdoc = target.document();
    const std::size_t children = d.dropped.size();
    std::vector<NodeId> sourceEntries = source.found() ? source.entries() : std::vector<NodeId>{};
    const std::size_t total = children + sourceEntries.size();
    if (total == 0) {
        return;
    }
    const PendingEvents reading = pendingEvents.stage(0.0, 0.5);
    const PendingEvents comparing = pendingEvents.stage(0.5, 1.0);
    // The readers hold the unescaped keys: they live as long as the table that compares them.
    KeyReader targetKey(tdoc, target.facts());
    KeyReader sourceKey(source.found() ? source.document() : tdoc, target.facts());
    std::vector<KeyView> keys;
    keys.reserve(total);
    for (NodeId e = tdoc.firstChild(target.pool()); e != kNoNode; e = tdoc.nextSibling(e)) {
        keys.push_back(targetKey(e));
        runPending(reading, keys.size(), total);
    }
    for (const NodeId e : sourceEntries) {
        keys.push_back(sourceKey(e));
        runPending(reading, keys.size(), total);
    }
    // Walking from the end, an entry goes exactly when an equal key stands behind it.
    KeyTable later(keys, total);
    std::vector<std::uint8_t> broughtKept(sourceEntries.size(), 0);
    std::size_t kept = 0;
    for (std::size_t p = total; p-- > 0;) {
        const bool last = later.insert(p);
        if (p < children) {
            d.dropped[p] = last ? 0 : 1;
            d.dropsAny = d.dropsAny || !last;
        } else if (last) {
            broughtKept[p - children] = 1;
            ++kept;
        }
        runPending(comparing, total - p, total);
    }
    d.brought.reserve(kept);
    for (std::size_t k = 0; k < sourceEntries.size(); ++k) {
        if (broughtKept[k] != 0) {
            d.brought.push_back(sourceEntries[k]);
        }
    }
}

void decideIntersect(const PoolView& target, const PoolView& source, const PendingEvents& pendingEvents,
                     MergeDecision& d) {
    const std::size_t children = d.dropped.size();
    // A source pool without any child leaves the target as it is.
    if (children == 0 || !source.found() || source.document().childCount(source.pool()) == 0) {
        return;
    }
    const PendingEvents reading = pendingEvents.stage(0.0, 0.5);
    const PendingEvents comparing = pendingEvents.stage(0.5, 1.0);
    KeyReader sourceKey(source);
    std::vector<KeyView> keys;
    keys.reserve(source.count());
    for (NodeId e = source.first(); e != kNoNode; e = source.next(e)) {
        keys.push_back(sourceKey(e));
        runPending(reading, keys.size(), source.count());
    }
    KeyTable inSource(keys, keys.size());
    for (std::size_t j = 0; j < keys.size(); ++j) {
        inSource.insert(j);
    }
    const Document& tdoc = target.document();
    KeyReader targetKey(tdoc, target.facts());
    std::size_t p = 0;
    for (NodeId e = tdoc.firstChild(target.pool()); e != kNoNode; e = tdoc.nextSibling(e), ++p) {
        const bool kept = e == target.header() || inSource.contains(targetKey(e));
        d.dropped[p] = kept ? 0 : 1;
        d.dropsAny = d.dropsAny || !kept;
        runPending(comparing, p + 1, children);
    }
}

}  // namespace

MergeDecision decideMerge(MergeMode mode, const PoolView& target, const PoolView& source,
                          const PendingEvents& pendingEvents) {
    MergeDecision d;
    if (!target.found()) {
        return d;
    }
    const Document& tdoc = target.document();
    d.dropped.assign(tdoc.childCount(target.pool()), 0);
    switch (mode) {
        case MergeMode::Overwrite: {
            std::size_t p = 0;
            for (NodeId e = tdoc.firstChild(target.pool()); e != kNoNode; e = tdoc.nextSibling(e), ++p) {
                d.dropped[p] = e == target.header() ? 0 : 1;
                d.dropsAny = d.dropsAny || e != target.header();
            }
            if (source.found()) {
                d.brought.reserve(source.count());
                for (NodeId e = source.first(); e != kNoNode; e = source.next(e)) {
                    d.brought.push_back(e);
                    runPending(pendingEvents, d.brought.size(), source.count());
                }
            }
            runPending(pendingEvents, 1, 1);
            break;
        }
        case MergeMode::Append:
            decideAppend(target, source, pendingEvents, d);
            break;
        case MergeMode::Intersect:
            decideIntersect(target, source, pendingEvents, d);
            break;
        default:
            // An operation the tool does not offer leaves the pool as it was.
            break;
    }
    return d;
}

std::size_t countAfter(const PoolView& target, const MergeDecision& decision) {
    if (!target.found()) {
        return 0;
    }
    const Document& doc = target.document();
    std::size_t kept = 0;
    NodeId first = kNoNode;
    std::size_t p = 0;
    for (NodeId e = doc.firstChild(target.pool()); e != kNoNode; e = doc.nextSibling(e), ++p) {
        if (decision.dropped[p] == 0) {
            first = kept == 0 ? e : first;
            ++kept;
        }
    }
    // A copy is named as a stock entry, so only a kept child can be the header child.
    const bool header = target.facts().hasHeaderChild && first != kNoNode && doc.name(first) != kStockEntryName;
    return kept + decision.brought.size() - (header ? 1 : 0);
}

bool graftsOf(const PoolView& target, const PoolView& source, const MergeDecision& decision, BroughtGrafts& out) {
    const std::span<const std::string_view> fields = target.fields();
    const std::size_t width = fields.size();
    out.picks.assign(decision.brought.size() * width, Grafts::kNoPick);
    const Document& from = source.document();
    std::vector<std::uint32_t> found(width);
    for (std::size_t k = 0; k < decision.brought.size(); ++k) {
        const NodeId e = decision.brought[k];
        pickFields(from, e, fields, found.data());
        for (std::size_t f = 0; f < width; ++f) {
            if (found[f] == kNone) {
                continue;
            }
            if (found[f] >= Grafts::kNoPick || !storedAsIs(from.attributeValue(e, found[f]))) {
                return false;
            }
            out.picks[k * width + f] = static_cast<Grafts::Pick>(found[f]);
        }
    }
    out.grafts = {.parent = target.pool(),
                  .name = kStockEntryName,
                  .from = &from,
                  .elements = decision.brought,
                  .names = fields,
                  .picks = out.picks,
                  .fromText = {},
                  .verbatim = {}};
    return true;
}

bool dropDecided(Document& doc, NodeId pool, const MergeDecision& decision) {
    return pool != kNoNode && (!decision.dropsAny || doc.removeChildren(pool, decision.dropped));
}

void applyMerge(Document& doc, NodeId pool, const PoolView& source, const MergeDecision& decision) {
    if (dropDecided(doc, pool, decision)) {
        copyBrought(doc, pool, source, decision);
    }
}

// The copies follow the source's links; the target grows once, by what the entries can need.
void copyBrought(Document& doc, NodeId pool, const PoolView& source, const MergeDecision& decision) {
    if (pool == kNoNode || decision.brought.empty()) {
        return;
    }
    const Document& from = source.document();
    const std::span<const std::string_view> fields = source.fields();
    std::size_t textBytes = 0;
    for (const NodeId e : decision.brought) {
        for (std::size_t i = 0; i < from.attributeCount(e); ++i) {
            textBytes += from.attributeValue(e, i).size();
        }
    }
    const std::size_t entries = decision.brought.size();
    doc.reserve(entries, entries * fields.size(), textBytes + kStockEntryName.size() + 64 * fields.size());

    // The names are put into the document once; later copies use them where they stand.
    NodeId named = kNoNode;
    std::vector<std::pair<NodeId, std::size_t>> fieldNames(fields.size(), {kNoNode, 0});
    std::vector<std::uint32_t> picks(fields.size());
    std::string plain;
    for (const NodeId e : decision.brought) {
        const NodeId copy = doc.appendChild(pool, named == kNoNode ? kStockEntryName : doc.name(named), {}, false);
        if (copy == kNoNode) {
            return;
        }
        if (named == kNoNode) {
            named = copy;
        }
        pickFields(from, e, fields, picks.data());
        for (std::size_t f = 0; f < fields.size(); ++f) {
            if (picks[f] == kNone) {
                continue;
            }
            const std::string_view value = from.attributeValue(e, picks[f]);
            // The field names hold no byte that escaping changes, so their stored form is their own;
            // they differ from each other, so a copy never has the name yet.
            const std::string_view name = fieldNames[f].first == kNoNode
                                              ? fields[f]
                                              : doc.attributeName(fieldNames[f].first, fieldNames[f].second);
            bool added = false;
            if (storedAsIs(value)) {
                added = doc.addNewAttribute(copy, name, value, TextForm::Stored);
            } else {
                plain = unescapeText(value);
                added = doc.addNewAttribute(copy, name, plain, TextForm::Plain);
            }
            if (added && fieldNames[f].first == kNoNode) {
                fieldNames[f] = {copy, doc.attributeCount(copy) - 1};
            }
        }
    }
}

}  // namespace tessivar
