// The commands that show or move a pool's entries one by one: stocks, a transfer's dry run, import,
// export and undo.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/cli/cli.h"
#include "app/cli/cli_names.h"
#include "app/cli/cli_parts.h"
#include "app/cli/text.h"
#include "platform/file_io.h"
#include "platform/text.h"
#include "pools/code_list_messages.h"
#include "pools/pool_entries.h"
#include "pools/pool_view.h"
#include "transfer/block_transfer.h"
#include "transfer/export_pool.h"
#include "transfer/transfer_messages.h"
#include "transfer/transfer_plan.h"
#include "transfer/undo.h"

namespace tessivar::cli {
namespace {

// The entry's key as one text line: 通达信 SETCODE TAB CODE, 大智慧 LABEL, each field escaped.
void appendKey(std::string& out, PoolFormat format, std::string_view key1, std::string_view key2) {
    const PoolFormatFacts* facts = poolFormatFacts(format);
    // Whether a line has two key fields is settled by the format, not by the entry: an entry whose
    // key1 is empty still gets its blank field and the TAB, so the columns of one listing stay
    // aligned.
    if (facts != nullptr && !facts->key1.empty()) {
        out += listField(gbkToUtf8(key1));
        out += '\t';
    }
    out += listField(gbkToUtf8(key2));
}

// For callers that hold a plan's EntryKey; listStocks hands the two parts of a KeyView to the
// other overload itself.
void appendKey(std::string& out, PoolFormat format, const EntryKey& key) {
    appendKey(out, format, key.key1, key.key2);
}

// Each attribute of the entry, in the order of the file, then its name. Appended to the members as they
// are: two names of a file can read alike once converted, and both are shown.
nlohmann::ordered_json entryJson(const Document& doc, NodeId entry, const ShownNames& names) {
    auto object = nlohmann::ordered_json::object();
    // ordered_json keeps an object's members in a class derived from std::vector, and the cast
    // reaches that base. Its emplace_back adds without searching, whereas the map's own emplace
    // would drop the second of two equal keys.
    auto& members = static_cast<std::vector<std::pair<const std::string, nlohmann::ordered_json>>&>(
        object.get_ref<nlohmann::ordered_json::object_t&>());
    members.reserve(doc.attributeCount(entry));
    for (std::size_t i = 0; i < doc.attributeCount(entry); ++i) {
        // The order matters: character references are undone on the file's own bytes, then the
        // result is converted. Escaping for JSON is left to appendJson, so nothing is escaped
        // twice here.
        members.emplace_back(gbkToUtf8(doc.attributeName(entry, i)),
                             gbkToUtf8(unescapeText(doc.attributeValue(entry, i))));
    }
    names.addTo(object, doc, entry);
    return object;
}

// Entries are read from their document and written one at a time: a long pool held as JSON all at
// once would take several times the memory of its file.
void appendEntriesJson(std::string& out, const Document& doc, const std::vector<NodeId>& entries,
                       const ShownNames& names) {
    out += '[';
    for (std::size_t k = 0; k < entries.size(); ++k) {
        if (k > 0) {
            out += ',';
        }
        appendJson(out, entryJson(doc, entries[k], names));
    }
    out += ']';
}

void appendEntriesJson(std::string& out, const TransferPlan& plan, const std::vector<PlanEntry>& entries,
                       const ShownNames& names) {
    // Only the node of each plan entry is needed. The added, removed and changed entries are all
    // looked up in the one document the plan carries, so nothing is read from the files again.
    std::vector<NodeId> nodes;
    nodes.reserve(entries.size());
    for (PlanEntry entry : entries) {
        nodes.push_back(entry.node);
    }
    appendEntriesJson(out, plan.document.document(), nodes, names);
}

}  // namespace

// The common end of the dry runs here and of remove and add on a pool. A plan that is not Done
// becomes a message and a failed exit before anything goes to s.out, so half a plan is never
// printed.
int printPlan(const Invocation& inv, const TransferPlan& plan, const ShownNames& names, Streams& s) {
    if (plan.result != TransferResult::Done) {
        return s.fail(transferMessage(plan.result, plan.faultAt));
    }
    if (inv.json) {
        // This writes a closed object such as {"before":120,"after":123}; the brace is then taken
        // off so that three more members can follow, and put back after the loop. It works only
        // while appendJson ends exactly at the brace, with no line end of its own.
        appendJson(s.out, {{"before", plan.before}, {"after", plan.after}});
        s.out.pop_back();  // the lists of entries follow, each written as it is read
        // The pairs hold pointers, so the lists are not copied. An empty list is still written, as
        // [], and a reader of the JSON finds all three keys in every plan.
        for (auto [key, entries] : {std::pair{"added", &plan.added}, std::pair{"removed", &plan.removed},
                                    std::pair{"changed", &plan.changed}}) {
            s.out += ',';
            appendJsonString(s.out, key);
            s.out += ':';
            appendEntriesJson(s.out, plan, *entries, names);
        }
        s.out += "}\n";
        return kExitOk;
    }
    // In the text form changed entries appear only as a number in this summary; lines follow for
    // the added and the removed ones alone. The names are not used here either, only in the JSON
    // form.
    s.out += planSummary(plan.before, plan.after, plan.added.size(), plan.removed.size(), plan.changed.size());
    s.out += '\n';
    for (PlanEntry entry : plan.added) {
        s.out += "+\t";
        appendKey(s.out, inv.format, plan.key(inv.format, entry));
        s.out += '\n';
    }
    for (PlanEntry entry : plan.removed) {
        s.out += "-\t";
        appendKey(s.out, inv.format, plan.key(inv.format, entry));
        s.out += '\n';
    }
    return kExitOk;
}

// Read straight from the loaded document, entry by entry: no record is made for a listing.
int listStocks(const Invocation& inv, Streams& s) {
    XmlTree tree;
    std::string poolPath;
    if (!loadPool(inv, tree, poolPath, s)) {
        return kExitFailed;
    }
    const PoolView view = viewPath(tree, poolPath, inv.format);
    if (!view.found()) {
        return s.fail(transferMessage(TransferResult::TargetPoolChanged));  // listed a moment ago
    }
    // Making this reads no name table. A text listing without --names never asks it for a name, so
    // none is loaded at all, while the JSON form asks whether or not --names was given.
    const ShownNames names(inv.format, {inv.operands[0]});
    if (inv.json) {
        appendEntriesJson(s.out, view.document(), view.entries(), names);
        s.out += '\n';
        return kExitOk;
    }
    KeyReader keyOf(view);
    for (NodeId entry = view.first(); entry != kNoNode; entry = view.next(entry)) {
        // Both parts of the key are written out before the reader moves on to the next entry.
        const KeyView key = keyOf(entry);
        appendKey(s.out, inv.format, key.first, key.second);
        if (inv.names) {
            appendNameField(s.out, names.of(view.document(), entry));
        }
        s.out += '\n';
    }
    return kExitOk;
}

// Finds the pool by the same steps as loadPool but keeps the table, because the request needs the
// row's id and text and not just its path.
int exportPool(const Invocation& inv, Streams& s) {
    XmlTree tree;
    PoolTable table;
    if (!listFile(inv.operands[0], inv.format, tree, table, s)) {
        return kExitFailed;
    }
    const std::optional<std::size_t> index = resolvePool(table, inv.operands[1], "", s);
    if (!index) {
        return kExitFailed;
    }
    const PoolRow& row = table[*index];
    const PoolView view = viewRow(tree, row, inv.format);
    if (!view.found()) {
        return s.fail(transferMessage(TransferResult::TargetPoolChanged));  // listed a moment ago: cannot happen
    }
    // The ending of the third operand was already checked by parse, before any file was opened.
    const ExportRequest request{inv.format, inv.operands[0], row.id, row.text, inv.operands[2]};
    const ExportOutcome outcome = exportPoolTo(request, PoolValues(view), fileTextAsUtf8);
    if (outcome.result == ExportResult::Done) {
        return kExitOk;
    }
    std::string message = exportMessage(request, outcome, fileTextAsUtf8);
    // Only a failed save has the output path added to its message; the other failures are told by
    // exportMessage alone.
    if (outcome.result == ExportResult::NotSaved) {
        message += "：" + shownText(request.outFile);
    }
    return s.fail(message);
}

// stocks is replaced only when the whole list was read. On false the message has already been
// given, so the caller just returns kExitFailed.
bool readListFile(const Invocation& inv, std::vector<ListedStock>& stocks, Streams& s) {
    const std::string& listFile = inv.operands[0];
    std::string bytes;
    // An empty path counts as missing without asking the file system.
    switch (listFile.empty() ? ReadStatus::Missing : readRegularFile(listFile, bytes)) {
        case ReadStatus::Ok:
            break;
        case ReadStatus::Missing:
            s.fail(std::string("代码列表不存在：") + shownText(listFile));
            return false;
        case ReadStatus::NotRegular:
            // A device name gets a message of its own; anything else that is not a regular file
            // falls through to the unreadable one.
            if (namesDevice(listFile)) {
                s.fail(std::string(messages::kDeviceName) + "：" + shownText(listFile));
                return false;
            }
            [[fallthrough]];
        default:
            s.fail(std::string("代码列表无法读取：") + shownText(listFile));
            return false;
    }
    CodeListRead read = readCodeList(bytes, inv.listKind, inv.market);
    if (read.status != CodeListReadStatus::Read) {
        s.fail(codeListReadMessage(read, fileTextAsUtf8));
        return false;
    }
    stocks = std::move(read.stocks);
    return true;
}

// The list is read and checked before the target is opened, so when both are at fault the list is
// the one reported.
int importList(const Invocation& inv, Streams& s) {
    const std::string& listFile = inv.operands[0];
    std::vector<ListedStock> stocks;
    if (!readListFile(inv, stocks, s)) {
        return kExitFailed;
    }
    // One stock that does not suit the format refuses the whole import; the others are not taken
    // without it.
    if (const ListedStock* refused = stockNotFor(inv.format, stocks)) {
        return s.fail(stockNotForMessage(inv.format, *refused));
    }

    PoolRow target;
    // Only files.target is filled, by targetRow, since the source is a list that has already been
    // read. Moving it on lets the plan or the transfer work from the same read that the target row
    // was found in.
    ReadFiles files;
    if (!targetRow(inv, inv.operands[1], inv.operands[2], target, files.target, s)) {
        return kExitFailed;
    }
    const TransferSource source = TransferSource::list(listEntries(inv.format, stocks), listFile);
    // files is moved from in both branches, so the dry run has to return here and not run on into
    // the transfer.
    if (inv.dryRun) {
        return printPlan(inv, planTransferRead(inv.format, target, source, inv.mode, std::move(files)),
                         ShownNames(inv.format, {target.filePath, listFile}), s);
    }
    // Passed on to transferMessage, so that a failure with a place in a file can point to it.
    TextPosition faultAt;
    const TransferResult result =
        transferFromRead(inv.format, target, source, inv.mode, std::move(files), {}, &faultAt);
    return result == TransferResult::Done ? kExitOk : s.fail(transferMessage(result, faultAt));
}

// files is taken by value and moved on: the caller hands over what it has read, and the plan is
// made from that. The target's path stands first among the names, so its install is asked before
// the source's.
int previewTransfer(const Invocation& inv, const PoolRow& target, const PoolRow& source, ReadFiles files, Streams& s) {
    return printPlan(inv,
                     planTransferRead(inv.format, target, TransferSource::pool(source), inv.mode, std::move(files)),
                     ShownNames(inv.format, {target.filePath, source.filePath}), s);
}

int undo(const Invocation& inv, Streams& s) {
    UndoDone done;
    const UndoResult result = undoTransfer(inv.operands[0], inv.force, &done);
    if (result != UndoResult::Done) {
        return s.fail(undoMessage(result));
    }
    // An undo can be Done with no file name to tell; then nothing is printed and the exit code
    // alone says that it worked.
    if (!done.fileName.empty()) {
        // done is local, so its name can be swapped for the form fit to show before the message is
        // built around it.
        done.fileName = shownText(done.fileName);
        s.out += undoDoneMessage(done);
        s.out += '\n';
    }
    return kExitOk;
}

}  // namespace tessivar::cli
