#include "transfer/transfer_plan.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "platform/history.h"
#include "platform/text.h"
#include "transfer/command_results.h"
#include "transfer/plan_compare.h"
#include "transfer/undo.h"
#include "xml/short_text.h"

namespace tessivar {
namespace {

// Everything the transfer needs is copied out first: the pending events may let the window
// change the rows it handed in.
using Side = PoolRow;  // a copy, never a reference

// A missing attribute reads as the empty text, as the catalogue listed it. A row of another layout's
// pool type is no pool of this format, whatever the file holds at its path.
bool stillThePool(const XmlTree& tree, const Side& side, const PoolFormatFacts& facts) {
    if (side.type != facts.poolType || tree.find(side.poolPath) == kNoNode) {
        return false;
    }
    std::string id;
    std::string type;
    std::string text;
    tree.getAttribute(side.poolPath, "id", id);
    tree.getAttribute(side.poolPath, "type", type);
    tree.getAttribute(side.poolPath, "text", text);
    return tree.nodeName(side.poolPath) == side.cellName && id == side.id && type == side.type && text == side.text;
}

// Missing or unreadable, for a path that names no file: too long a path is not a missing file.
bool reportedMissing(const std::string& path) {
    std::string none;
    const ReadStatus status = readRegularFile(path, none);
    return status != ReadStatus::Unreadable && status != ReadStatus::NotRegular;
}

TransferResult targetReadFailure(ReadStatus status, const std::string& path) {
    switch (status) {
        case ReadStatus::Missing:
            return TransferResult::TargetFileMissing;
        case ReadStatus::InUse:
            return TransferResult::TargetInUse;
        case ReadStatus::NotRegular:
            return namesDevice(path) ? TransferResult::DeviceName : TransferResult::TargetFileUnreadable;
        default:
            return TransferResult::TargetFileUnreadable;
    }
}

TransferResult sourceReadFailure(ReadStatus status, const std::string& path) {
    switch (status) {
        case ReadStatus::Missing:
            return TransferResult::SourceFileMissing;
        case ReadStatus::InUse:
            return TransferResult::SourceInUse;
        case ReadStatus::NotRegular:
            return namesDevice(path) ? TransferResult::DeviceName : TransferResult::SourceFileUnreadable;
        default:
            return TransferResult::SourceFileUnreadable;
    }
}

TransferResult commitResult(CommitStatus status) {
    return detail::commitResult<TransferResult>(status, {.done = TransferResult::Done,
                                                         .readOnly = TransferResult::TargetReadOnly,
                                                         .inUse = TransferResult::TargetInUse,
                                                         .changed = TransferResult::TargetChangedMeanwhile,
                                                         .nameTooLong = TransferResult::TargetNameTooLong,
                                                         .backupNotAFile = TransferResult::BackupNotAFile,
                                                         .backupReadOnly = TransferResult::BackupReadOnly,
                                                         .backupNotOurs = TransferResult::BackupNotOurs,
                                                         .backupInUse = TransferResult::BackupInUse,
                                                         .failed = TransferResult::TargetNotSaved});
}

// The pool's path as positions from the root, so that "/@k" always appends one clean segment,
// whatever spelling the row used (names, a trailing "/", a lone lead byte at the end).
std::string positionPath(const XmlTree& tree, NodeId wanted) {
    const Document& doc = tree.document();
    if (!doc.loaded() || wanted == kNoNode) {
        return {};
    }
    std::vector<std::size_t> positions;
    for (NodeId e = wanted; doc.parent(e) != kNoNode; e = doc.parent(e)) {
        std::size_t position = 1;
        for (NodeId c = doc.firstChild(doc.parent(e)); c != e; c = doc.nextSibling(c)) {
            ++position;
        }
        positions.push_back(position);
    }
    std::string path = "@1";
    for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
        path += "/@" + std::to_string(*it);
    }
    return path;
}

std::string entryPath(const std::string& poolPath, std::size_t position) {
    return poolPath + "/@" + std::to_string(position);
}

// Found by its links: a path to so late a position would index the whole document for one removal.
void removeChildAt(Document& doc, NodeId parent, std::size_t index) {
    if (parent == kNoNode || index >= doc.childCount(parent)) {
        return;
    }
    NodeId c = doc.firstChild(parent);
    for (; index > 0; --index) {
        c = doc.nextSibling(c);
    }
    doc.remove(c);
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

// The copies follow the source's links; the target grows once, by what the entries can need.
void copyEntries(XmlTree& target, const std::string& targetPool, const XmlTree& sourceTree, NodeId sourcePool,
                 const std::vector<std::string>& fields, const PendingEvents& pendingEvents) {
    Document& doc = target.document();
    const Document& source = sourceTree.document();
    const NodeId pool = target.find(targetPool);
    if (pool == kNoNode) {
        return;
    }
    std::size_t entries = 0;
    std::size_t textBytes = 0;
    for (NodeId e = source.firstChild(sourcePool); e != kNoNode; e = source.nextSibling(e)) {
        ++entries;
        for (std::size_t i = 0; i < source.attributeCount(e); ++i) {
            textBytes += source.attributeValue(e, i).size();
        }
    }
    doc.reserve(entries, entries * fields.size(), textBytes + kStockEntryName.size() + 64 * fields.size());

    // The names are put into the document once; later copies use them where they stand.
    NodeId named = kNoNode;
    std::vector<std::pair<NodeId, std::size_t>> fieldNames(fields.size(), {kNoNode, 0});
    std::string plain;
    std::size_t copied = 0;
    for (NodeId e = source.firstChild(sourcePool); e != kNoNode; e = source.nextSibling(e)) {
        const NodeId copy = doc.appendChild(pool, named == kNoNode ? kStockEntryName : doc.name(named), {}, false);
        if (copy == kNoNode) {
            return;
        }
        if (named == kNoNode) {
            named = copy;
        }
        // Entries mostly hold the fields in their own order, so the one after the last found is tried first.
        std::size_t hint = 0;
        for (std::size_t f = 0; f < fields.size(); ++f) {
            std::size_t at = hint;
            if (at >= source.attributeCount(e) || !sameText(source.attributeName(e, at), fields[f])) {
                const std::ptrdiff_t found = source.findAttribute(e, fields[f]);
                if (found < 0) {
                    continue;
                }
                at = static_cast<std::size_t>(found);
            }
            hint = at + 1;
            const std::string_view value = source.attributeValue(e, at);
            // The field names hold no byte that escaping changes, so their stored form is their own;
            // they differ from each other, so a copy never has the name yet.
            const std::string_view name = fieldNames[f].first == kNoNode
                                              ? std::string_view(fields[f])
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
        if (pendingEvents) {
            pendingEvents(++copied, entries);
        }
    }
}

// A list's entries as a pool of their own, so that every mode runs on them as on a pool of a file.
bool listAsPool(const std::vector<EntryRecord>& entries, XmlTree& tree) {
    if (!tree.load(XmlBytes("<list/>"))) {
        return false;
    }
    for (std::size_t k = 0; k < entries.size(); ++k) {
        if (!tree.appendChild("@1", kStockEntryName, {})) {
            return false;
        }
        const std::string path = entryPath("@1", k + 1);
        for (const EntryAttribute& attribute : entries[k]) {
            if (!tree.addAttribute(path, attribute.name, attribute.value)) {
                return false;
            }
        }
    }
    return true;
}

// The target as read and as the transfer leaves it, not yet rendered.
struct Computed {
    std::string targetPath;
    FileSnapshot loaded;
    XmlTree targetTree;          // by loadKeepingBytes: its bytes are the target as read
    std::string poolPath;        // as positions
    std::vector<NodeId> before;  // the pool's entries as loaded; a removed element still reads
    long long beforeCount = 0;   // how many there were
    TextPosition faultAt;        // of a file that reads as no document
};

// A text the reader refused is told with the place of its fault; one it would not take at all (too
// large) keeps the plain words.
TransferResult loadFailure(const XmlTree& tree, bool source, TextPosition& at) {
    const ParseResult& parsed = tree.lastParse();
    if (!parsed.placed()) {
        return source ? TransferResult::SourceFileUnreadable : TransferResult::TargetFileUnreadable;
    }
    at = parsed.at;
    return source ? TransferResult::SourceFileMalformed : TransferResult::TargetFileMalformed;
}

// The pool's stock entries in order, as readPoolEntries counts them: a 通达信 header child is none.
std::vector<NodeId> stockEntries(const Document& doc, NodeId pool, const PoolFormatFacts& facts) {
    std::vector<NodeId> entries;
    if (pool == kNoNode) {
        return entries;
    }
    NodeId first = doc.firstChild(pool);
    if (facts.hasHeaderChild && first != kNoNode && doc.name(first) != kStockEntryName) {
        first = doc.nextSibling(first);
    }
    entries.reserve(doc.childCount(pool));
    for (NodeId e = first; e != kNoNode; e = doc.nextSibling(e)) {
        entries.push_back(e);
    }
    return entries;
}

// How many entries stockEntries would give, without gathering them.
long long stockCount(const Document& doc, NodeId pool, const PoolFormatFacts& facts) {
    if (pool == kNoNode) {
        return 0;
    }
    const NodeId first = doc.firstChild(pool);
    const bool header = facts.hasHeaderChild && first != kNoNode && doc.name(first) != kStockEntryName;
    return static_cast<long long>(doc.childCount(pool)) - (header ? 1 : 0);
}

// A file the caller read serves while the path still names the file it was read from; a change of its
// content since is the save's to find, right before the replace.
bool takeRead(const std::string& path, ReadFile& file, bool needBytes, XmlTree& tree, FileSnapshot* snapshot) {
    if (!file.tree.loaded() || (needBytes && file.tree.loadedBytes().empty())) {
        return false;
    }
    FileIdentity identity;
    if (!fileIdentity(path, identity) || !(identity == file.snapshot.identity)) {
        return false;
    }
    tree = std::move(file.tree);
    if (snapshot != nullptr) {
        *snapshot = file.snapshot;
    }
    return true;
}

// Every check and the whole computation of a transfer; the lock is held by the caller when the
// result is to be saved. Nothing here writes.
TransferResult compute(PoolFormat format, const Side& target, const TransferSource& source, MergeMode mode,
                       const PendingEvents& pendingEvents, bool keepBefore, ReadFiles& read, Computed& out) {
    const std::vector<std::string> fields = fieldList(format);
    const PoolFormatFacts* facts = poolFormatFacts(format);
    const std::string& targetPath = out.targetPath;
    const Side sourceSide = source.isList ? Side{} : source.row;
    const std::string sourcePath = source.isList ? std::string() : resolvedPath(sourceSide.filePath);

    XmlTree& targetTree = out.targetTree;
    if (!takeRead(targetPath, read.target, true, targetTree, &out.loaded)) {
        std::string targetBytes;
        const ReadStatus targetRead = readRegularFile(targetPath, targetBytes, &out.loaded);
        if (targetRead != ReadStatus::Ok) {
            return targetReadFailure(targetRead, targetPath);
        }
        if (!targetTree.loadKeepingBytes(std::move(targetBytes))) {
            return loadFailure(targetTree, false, out.faultAt);
        }
    }

    XmlTree sourceTree;
    std::string sourcePoolPath = "@1";
    if (source.isList) {
        if (!listAsPool(source.entries, sourceTree)) {
            return TransferResult::SourceFileUnreadable;
        }
    } else {
        // Restoring from the undo copy would replace that very copy by the target's current text.
        if (sameFile(sourcePath, targetPath + ".bak")) {
            return TransferResult::SourceIsBackup;
        }
        if (takeRead(sourcePath, read.source, false, sourceTree, nullptr)) {
            // parsed by the caller
        } else if (sameFile(sourcePath, targetPath)) {
            if (!sourceTree.load(XmlBytes(targetTree.loadedBytes()))) {
                return TransferResult::SourceFileUnreadable;
            }
        } else {
            std::string sourceBytes;
            const ReadStatus sourceRead = readRegularFile(sourcePath, sourceBytes);
            if (sourceRead != ReadStatus::Ok) {
                return sourceReadFailure(sourceRead, sourcePath);
            }
            if (!sourceTree.loadText(std::move(sourceBytes))) {
                return loadFailure(sourceTree, true, out.faultAt);
            }
        }
        sourcePoolPath = sourceSide.poolPath;
    }

    // A format the tool does not know has no pools, so no row can still name one.
    if (facts == nullptr || !stillThePool(targetTree, target, *facts)) {
        return TransferResult::TargetPoolChanged;
    }
    if (!source.isList && !stillThePool(sourceTree, sourceSide, *facts)) {
        return TransferResult::SourcePoolChanged;
    }

    const NodeId sourcePool = sourceTree.find(sourcePoolPath);
    const int sourceCount = static_cast<int>(sourceTree.document().childCount(sourcePool));
    out.poolPath = positionPath(targetTree, targetTree.find(target.poolPath));
    const std::string& targetPool = out.poolPath;
    if (keepBefore) {
        out.before = stockEntries(targetTree.document(), targetTree.find(targetPool), *facts);
    }
    out.beforeCount = stockCount(targetTree.document(), targetTree.find(targetPool), *facts);

    switch (mode) {
        case MergeMode::Overwrite:
        case MergeMode::Append: {
            if (mode == MergeMode::Overwrite) {
                clearTargetPool(format, targetTree, targetPool);
            }
            const auto targetCount = static_cast<std::size_t>(targetTree.childCount(targetPool));
            const Document& sourceDoc = sourceTree.document();
            const bool sourceHeader =
                facts->hasHeaderChild && (sourceDoc.childCount(sourcePool) == 0 ||
                                          sourceDoc.name(sourceDoc.firstChild(sourcePool)) != kStockEntryName);
            // The copy is the whole of an overwrite; an append then compares as many entries again.
            const PendingEvents copying =
                mode == MergeMode::Append ? pendingEvents.stage(0.0, 0.5) : pendingEvents.stage(0.0, 1.0);
            copyEntries(targetTree, targetPool, sourceTree, sourcePool, fields, copying);
            // The source is done with: its memory goes before the key pass and the save need theirs.
            sourceTree.clear();
            // The source's header child is never carried over.
            if (sourceHeader) {
                removeChildAt(targetTree.document(), targetTree.find(targetPool), targetCount);
            }
            if (mode == MergeMode::Append) {
                const int appended = targetTree.childCount(targetPool);
                if (appended > 1) {
                    dedupeAppended(targetTree, targetPool, format, appended, pendingEvents.stage(0.5, 1.0));
                }
            }
            break;
        }
        case MergeMode::Intersect:
            intersectWithSource(targetTree, sourceTree, targetPool, sourcePoolPath, format,
                                targetTree.childCount(targetPool), sourceCount, pendingEvents);
            break;
        default:
            // An operation the tool does not offer leaves the pool as it was.
            break;
    }
    sourceTree.clear();
    return TransferResult::Done;
}

TransferResult checkFiles(const Side& target, const TransferSource& source, std::string& targetPath) {
    // Known by the file each names, not by its spelling: links followed, relative paths made absolute.
    targetPath = resolvedPath(target.filePath);
    if (namesDevice(targetPath)) {
        return TransferResult::DeviceName;
    }
    if (targetPath.empty() || !pathExists(targetPath)) {
        return reportedMissing(targetPath) ? TransferResult::TargetFileMissing : TransferResult::TargetFileUnreadable;
    }
    if (!source.isList) {
        const std::string sourcePath = resolvedPath(source.row.filePath);
        if (namesDevice(sourcePath)) {
            return TransferResult::DeviceName;
        }
        if (sourcePath.empty() || !pathExists(sourcePath)) {
            return reportedMissing(sourcePath) ? TransferResult::SourceFileMissing
                                               : TransferResult::SourceFileUnreadable;
        }
    }
    return TransferResult::Done;
}

TransferResult lockResult(FolderLock::Status status) {
    return detail::lockResult<TransferResult>(status, {.held = TransferResult::Done,
                                                       .busy = TransferResult::TransferRunning,
                                                       .notAFile = TransferResult::LockNotAFile,
                                                       .failed = TransferResult::TargetNotSaved});
}

// What the save would refuse before it writes, asked in the order the transfer asks it: a text equal to
// the loaded one is never saved, so nothing about the save can refuse it. A change after the read is the
// save's to find: the plan shows the files as they were read.
TransferResult checkSave(const Computed& computed, const std::string& text) {
    const std::string_view loadedBytes = computed.targetTree.loadedBytes();
    if (text == loadedBytes) {
        return TransferResult::Done;
    }
    if (const CommitStatus status = checkCommit(computed.targetPath); status != CommitStatus::Done) {
        return commitResult(status);
    }
    // A file held open against replacing (on Windows) is refused by the save as well.
    const CommitStatus replaceable = checkReplaceable(computed.targetPath, loadedBytes, computed.loaded);
    return replaceable == CommitStatus::Changed ? TransferResult::Done : commitResult(replaceable);
}

TransferPlan plan(PoolFormat format, const PoolRow& targetRow, const TransferSource& source, MergeMode mode,
                  ReadFiles& read, const PendingEvents& pendingEvents) {
    TransferPlan result;
    const Side target = targetRow;
    Computed computed;
    result.result = checkFiles(target, source, computed.targetPath);
    if (result.result != TransferResult::Done) {
        return result;
    }
    // The lock is asked as the transfer asks it, and let go at once: a dry run holds nobody up.
    result.result = lockResult(probeFolderLock(computed.targetPath));
    if (result.result != TransferResult::Done) {
        return result;
    }
    result.result = compute(format, target, source, mode, pendingEvents, true, read, computed);
    if (result.result != TransferResult::Done) {
        result.faultAt = computed.faultAt;
        return result;
    }
    // The render's checks are the save's: a result the save would refuse fails the preview alike.
    std::string text;
    switch (computed.targetTree.render(computed.targetTree.loadedBytes().size(), text)) {
        case RenderStatus::Ok:
            break;
        case RenderStatus::TooLarge:
            result.result = TransferResult::TargetTooLarge;
            return result;
        case RenderStatus::NotReadBack:
            result.result = TransferResult::TargetNotReadBack;
            return result;
    }
    result.result = checkSave(computed, text);
    if (result.result != TransferResult::Done) {
        return result;
    }
    text = std::string();
    const PoolFormatFacts* facts = poolFormatFacts(format);
    const std::vector<NodeId> after =
        stockEntries(computed.targetTree.document(), computed.targetTree.find(computed.poolPath), *facts);
    result.document = std::move(computed.targetTree);
    detail::comparePlanEntries(*facts, computed.before, after, result);
    return result;
}

std::string_view modeWord(MergeMode mode) {
    switch (mode) {
        case MergeMode::Overwrite:
            return "overwrite";
        case MergeMode::Append:
            return "append";
        case MergeMode::Intersect:
            return "intersect";
    }
    return {};
}

// What the history keeps of this transfer; the pool texts are the file's GBK, the record's UTF-8.
ChangeRecord changeRecord(PoolFormat format, const Side& target, const TransferSource& source, MergeMode mode,
                          const Computed& computed) {
    ChangeRecord record;
    record.action = source.isList ? "import" : "transfer";
    record.mode = modeWord(mode);
    record.poolId = gbkToUtf8(target.id);
    record.poolText = gbkToUtf8(target.text);
    record.sourceFile = source.row.filePath;
    if (!source.isList) {
        record.sourcePoolId = gbkToUtf8(source.row.id);
        record.sourcePoolText = gbkToUtf8(source.row.text);
    }
    record.before = computed.beforeCount;
    record.after = stockCount(computed.targetTree.document(), computed.targetTree.find(computed.poolPath),
                              *poolFormatFacts(format));
    return record;
}

TransferResult transfer(PoolFormat format, const PoolRow& targetRow, const TransferSource& source, MergeMode mode,
                        ReadFiles& read, const PendingEvents& pendingEvents, TextPosition& faultAt) {
    const Side target = targetRow;
    Computed computed;
    TransferResult result = checkFiles(target, source, computed.targetPath);
    if (result != TransferResult::Done) {
        return result;
    }

    // Held from before the target is read until after it is replaced, so that a second transfer into
    // this folder cannot read the same old text and have its result silently overwritten.
    FolderLock lock;
    result = lockResult(lock.acquire(computed.targetPath));
    if (result != TransferResult::Done) {
        return result;
    }
    // An undo cut short is finished first, so that the .bak this transfer replaces is the one the
    // user expects; what cannot be settled stays beside the target untouched.
    settleUndo(computed.targetPath);

    result = compute(format, target, source, mode, pendingEvents, false, read, computed);
    faultAt = computed.faultAt;
    if (result != TransferResult::Done) {
        return result;
    }
    std::string text;
    switch (computed.targetTree.render(computed.targetTree.loadedBytes().size(), text)) {
        case RenderStatus::Ok:
            break;
        case RenderStatus::TooLarge:
            return TransferResult::TargetTooLarge;
        case RenderStatus::NotReadBack:
            return TransferResult::TargetNotReadBack;
    }
    // Counted while the document still stands.
    ChangeRecord record = changeRecord(format, target, source, mode, computed);
    // The document's text is the target's bytes: it outlives the rest of the document for the commit.
    const std::string targetBytes = computed.targetTree.takeLoadedBytes();
    // A rerun that changes nothing keeps the undo copy of the run before it.
    if (text == targetBytes) {
        return TransferResult::Done;
    }
    return commitResult(commitRecorded(computed.targetPath, text, targetBytes, computed.loaded, std::move(record)));
}

}  // namespace

TransferPlan planTransfer(PoolFormat format, const PoolRow& target, const TransferSource& source, MergeMode mode,
                          const PendingEvents& pendingEvents) {
    return planTransferRead(format, target, source, mode, {}, pendingEvents);
}

TransferPlan planTransferRead(PoolFormat format, const PoolRow& target, const TransferSource& source, MergeMode mode,
                              ReadFiles files, const PendingEvents& pendingEvents) {
    TransferPlan failed;
    try {
        return plan(format, target, source, mode, files, pendingEvents);
    } catch (const std::bad_alloc&) {
        failed.result = TransferResult::OutOfMemory;
    } catch (...) {
        failed.result = TransferResult::TargetNotSaved;  // as the transfer itself says
    }
    return failed;
}

TransferResult transferFrom(PoolFormat format, const PoolRow& target, const TransferSource& source, MergeMode mode,
                            const PendingEvents& pendingEvents, TextPosition* faultAt) {
    return transferFromRead(format, target, source, mode, {}, pendingEvents, faultAt);
}

TransferResult transferFromRead(PoolFormat format, const PoolRow& target, const TransferSource& source, MergeMode mode,
                                ReadFiles files, const PendingEvents& pendingEvents, TextPosition* faultAt) {
    TextPosition at;
    if (faultAt != nullptr) {
        *faultAt = {};
    }
    try {
        const TransferResult result = transfer(format, target, source, mode, files, pendingEvents, at);
        if (faultAt != nullptr) {
            *faultAt = at;
        }
        return result;
    } catch (const std::bad_alloc&) {
        return TransferResult::OutOfMemory;
    } catch (...) {
        // Whatever else went wrong happened before the one step that writes, or inside it, which
        // leaves the files as they were.
        return TransferResult::TargetNotSaved;
    }
}

}  // namespace tessivar
