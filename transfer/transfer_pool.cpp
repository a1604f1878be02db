#include <cstddef>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "transfer/transfer.h"

namespace tessivar {
namespace {

// Everything the transfer needs is copied out first: the pending events may let the window
// change the rows it handed in.
struct Side {
    std::string filePath;
    std::string poolPath;
    std::string cellName;
    std::string id;
    std::string type;
    std::string text;
};

Side sideOf(const TransferRow& row) {
    auto column = [&row](std::size_t c) { return c <= row.size() ? row[c - 1] : std::string(); };
    return {column(1), column(2), column(3), column(4), column(5), column(6)};
}

// A missing attribute reads as the empty text, as the catalogue listed it. A row of another layout's
// pool type is no pool of this format, whatever the file holds at its path.
bool stillThePool(const XmlTree& tree, const Side& side, const PoolFormatFacts& facts) {
    if (side.type != facts.poolType || tree.find(side.poolPath) == kNoNode)
        return false;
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

TransferResult targetReadFailure(ReadStatus status) {
    switch (status) {
        case ReadStatus::Missing:
            return TransferResult::TargetFileMissing;
        case ReadStatus::InUse:
            return TransferResult::TargetInUse;
        default:
            return TransferResult::TargetFileUnreadable;
    }
}

TransferResult commitResult(CommitStatus status) {
    switch (status) {
        case CommitStatus::Done:
            return TransferResult::Done;
        case CommitStatus::ReadOnly:
            return TransferResult::TargetReadOnly;
        case CommitStatus::InUse:
            return TransferResult::TargetInUse;
        case CommitStatus::Changed:
            return TransferResult::TargetChangedMeanwhile;
        case CommitStatus::NameTooLong:
            return TransferResult::TargetNameTooLong;
        case CommitStatus::BackupNotAFile:
            return TransferResult::BackupNotAFile;
        case CommitStatus::Failed:
            break;
    }
    return TransferResult::TargetNotSaved;
}

// The pool's path as positions from the root, so that "/@k" always appends one clean segment,
// whatever spelling the row used (names, a trailing "/", a lone lead byte at the end).
std::string positionPath(const XmlTree& tree, NodeId wanted) {
    const Document& doc = tree.document();
    if (!doc.loaded() || wanted == kNoNode)
        return {};
    std::vector<std::size_t> positions;
    for (NodeId e = wanted; doc.parent(e) != kNoNode; e = doc.parent(e)) {
        std::size_t position = 1;
        for (NodeId c = doc.firstChild(doc.parent(e)); c != e; c = doc.nextSibling(c))
            ++position;
        positions.push_back(position);
    }
    std::string path = "@1";
    for (auto it = positions.rbegin(); it != positions.rend(); ++it)
        path += "/@" + std::to_string(*it);
    return path;
}

std::string entryPath(const std::string& poolPath, std::size_t position) {
    return poolPath + "/@" + std::to_string(position);
}

// A value comes out as the caller's form would give it (unescaped, then escaped again): a value
// without a byte that either step changes is that already, and is copied as it is stored.
bool storedAsIs(std::string_view value) {
    return value.find_first_of("&<>'\"") == std::string_view::npos;
}

// The copies follow the source's links; the target grows once, by what the entries can need.
void copyEntries(XmlTree& target, const std::string& targetPool, const XmlTree& sourceTree, NodeId sourcePool,
                 const std::vector<std::string>& fields, const PendingEvents& pendingEvents) {
    Document& doc = target.document();
    const Document& source = sourceTree.document();
    const NodeId pool = target.find(targetPool);
    if (pool == kNoNode)
        return;
    std::size_t entries = 0;
    std::size_t textBytes = 0;
    for (NodeId e = source.firstChild(sourcePool); e != kNoNode; e = source.nextSibling(e)) {
        ++entries;
        for (std::size_t i = 0; i < source.attributeCount(e); ++i)
            textBytes += source.attributeValue(e, i).size();
    }
    doc.reserve(entries, entries * fields.size(), textBytes + kStockEntryName.size() + 64 * fields.size());

    // The names are put into the document once; later copies use them where they stand.
    NodeId named = kNoNode;
    std::vector<std::pair<NodeId, std::size_t>> fieldNames(fields.size(), {kNoNode, 0});
    std::string plain;
    for (NodeId e = source.firstChild(sourcePool); e != kNoNode; e = source.nextSibling(e)) {
        const NodeId copy = doc.appendChild(pool, named == kNoNode ? kStockEntryName : doc.name(named), {}, false);
        if (copy == kNoNode)
            return;
        if (named == kNoNode)
            named = copy;
        // Entries mostly hold the fields in their own order, so the one after the last found is tried first.
        std::size_t hint = 0;
        for (std::size_t f = 0; f < fields.size(); ++f) {
            std::size_t at = hint;
            if (at >= source.attributeCount(e) || source.attributeName(e, at) != fields[f]) {
                const std::ptrdiff_t found = source.findAttribute(e, fields[f]);
                if (found < 0)
                    continue;
                at = static_cast<std::size_t>(found);
            }
            hint = at + 1;
            const std::string_view value = source.attributeValue(e, at);
            // The field names hold no byte that escaping changes, so their stored form is their own.
            const std::string_view name = fieldNames[f].first == kNoNode
                                              ? std::string_view(fields[f])
                                              : doc.attributeName(fieldNames[f].first, fieldNames[f].second);
            bool added = false;
            if (storedAsIs(value)) {
                added = doc.addAttribute(copy, name, value, TextForm::Stored);
            } else {
                plain = unescapeText(value);
                added = doc.addAttribute(copy, name, plain, TextForm::Plain);
            }
            if (added && fieldNames[f].first == kNoNode)
                fieldNames[f] = {copy, doc.attributeCount(copy) - 1};
        }
        if (pendingEvents)
            pendingEvents();
    }
}

}  // namespace

std::vector<std::string> fieldList(PoolFormat format) {
    std::vector<std::string> fields;
    const PoolFormatFacts* facts = poolFormatFacts(format);
    if (facts == nullptr)
        return fields;
    std::string_view rest = facts->fields;
    for (;;) {
        const std::size_t comma = rest.find(',');
        fields.emplace_back(rest.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    return fields;
}

namespace {

TransferResult runTransfer(PoolFormat format, const Side& target, const Side& source, MergeMode mode,
                           const PendingEvents& pendingEvents) {
    const std::vector<std::string> fields = fieldList(format);
    const PoolFormatFacts* facts = poolFormatFacts(format);

    // Known by the file each names, not by its spelling: links followed, relative paths made absolute.
    const std::string targetPath = resolvedPath(target.filePath);
    const std::string sourcePath = resolvedPath(source.filePath);
    if (targetPath.empty() || !pathExists(targetPath))
        return reportedMissing(targetPath) ? TransferResult::TargetFileMissing : TransferResult::TargetFileUnreadable;
    if (sourcePath.empty() || !pathExists(sourcePath))
        return reportedMissing(sourcePath) ? TransferResult::SourceFileMissing : TransferResult::SourceFileUnreadable;

    // Held from before the target is read until after it is replaced, so that a second transfer into
    // this folder cannot read the same old text and have its result silently overwritten.
    FolderLock lock;
    switch (lock.acquire(targetPath)) {
        case FolderLock::Status::Held:
            break;
        case FolderLock::Status::Busy:
            return TransferResult::TransferRunning;
        case FolderLock::Status::Failed:
            return TransferResult::TargetNotSaved;
    }

    // Both trees come from bytes read before anything is written, so a transfer of a file into
    // itself reads the source as it was.
    std::string targetBytes;
    FileSnapshot loaded;
    const ReadStatus targetRead = readRegularFile(targetPath, targetBytes, &loaded);
    if (targetRead != ReadStatus::Ok)
        return targetReadFailure(targetRead);
    XmlTree targetTree;
    if (!targetTree.load(XmlBytes(targetBytes)))
        return TransferResult::TargetFileUnreadable;
    // Restoring from the undo copy would replace that very copy by the target's current text.
    if (sameFile(sourcePath, targetPath + ".bak"))
        return TransferResult::SourceIsBackup;
    XmlTree sourceTree;
    if (sameFile(sourcePath, targetPath)) {
        if (!sourceTree.load(XmlBytes(targetBytes)))
            return TransferResult::SourceFileUnreadable;
    } else {
        std::string sourceBytes;
        const ReadStatus sourceRead = readRegularFile(sourcePath, sourceBytes);
        if (sourceRead == ReadStatus::Missing)
            return TransferResult::SourceFileMissing;
        if (sourceRead != ReadStatus::Ok || !sourceTree.load(XmlBytes(sourceBytes)))
            return TransferResult::SourceFileUnreadable;
    }

    // A format the tool does not know has no pools, so no row can still name one.
    if (facts == nullptr || !stillThePool(targetTree, target, *facts))
        return TransferResult::TargetPoolChanged;
    if (!stillThePool(sourceTree, source, *facts))
        return TransferResult::SourcePoolChanged;

    const NodeId sourcePool = sourceTree.find(source.poolPath);
    const int sourceCount = static_cast<int>(sourceTree.document().childCount(sourcePool));
    const std::string targetPool = positionPath(targetTree, targetTree.find(target.poolPath));

    switch (mode) {
        case MergeMode::Overwrite:
        case MergeMode::Append: {
            if (mode == MergeMode::Overwrite)
                clearTargetPool(format, targetTree, targetPool);
            const auto targetCount = static_cast<std::size_t>(targetTree.childCount(targetPool));
            const Document& sourceDoc = sourceTree.document();
            const bool sourceHeader =
                facts->hasHeaderChild && (sourceDoc.childCount(sourcePool) == 0 ||
                                          sourceDoc.name(sourceDoc.firstChild(sourcePool)) != kStockEntryName);
            copyEntries(targetTree, targetPool, sourceTree, sourcePool, fields, pendingEvents);
            // The source is done with: its memory goes before the key pass and the save need theirs.
            sourceTree.clear();
            // The source's header child is never carried over.
            if (sourceHeader)
                targetTree.removeNode(entryPath(targetPool, targetCount + 1));
            if (mode == MergeMode::Append) {
                const int appended = targetTree.childCount(targetPool);
                if (appended > 1)
                    dedupeAppended(targetTree, targetPool, format, appended, pendingEvents);
            }
            break;
        }
        case MergeMode::Intersect:
            intersectWithSource(targetTree, sourceTree, targetPool, source.poolPath, format,
                                targetTree.childCount(targetPool), sourceCount, pendingEvents);
            break;
        default:
            // An operation the tool does not offer leaves the pool as it was.
            break;
    }
    sourceTree.clear();

    std::string text;
    switch (targetTree.render(targetBytes.size(), text)) {
        case RenderStatus::Ok:
            break;
        case RenderStatus::TooLarge:
            return TransferResult::TargetTooLarge;
        case RenderStatus::NotReadBack:
            return TransferResult::TargetNotReadBack;
    }
    targetTree.clear();
    // A rerun that changes nothing keeps the undo copy of the run before it.
    if (text == targetBytes)
        return TransferResult::Done;
    return commitResult(commitWithBackup(targetPath, text, targetBytes, loaded));
}

}  // namespace

TransferResult transferPool(PoolFormat format, const TransferRow& targetRow, const TransferRow& sourceRow,
                            MergeMode mode, const PendingEvents& pendingEvents) {
    try {
        return runTransfer(format, sideOf(targetRow), sideOf(sourceRow), mode, pendingEvents);
    } catch (const std::bad_alloc&) {
        return TransferResult::OutOfMemory;
    } catch (...) {
        // Whatever else went wrong happened before the one step that writes, or inside it, which
        // leaves the files as they were.
        return TransferResult::TargetNotSaved;
    }
}

}  // namespace tessivar
