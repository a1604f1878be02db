#include <cstddef>
#include <exception>
#include <new>
#include <string>
#include <string_view>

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
    if (side.type != facts.poolType || tree.find(side.poolPath) == nullptr)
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
std::string positionPath(const XmlTree& tree, const XmlElement* wanted) {
    const XmlElement* root = tree.root();
    if (root == nullptr || wanted == nullptr)
        return {};
    struct Level {
        const XmlElement* element;
        std::size_t next;
    };
    std::vector<Level> stack{{root, 0}};
    while (!stack.empty() && stack.back().element != wanted) {
        Level& top = stack.back();
        if (top.next < top.element->children.size()) {
            const XmlElement* child = &top.element->children[top.next++];
            stack.push_back({child, 0});
        } else {
            stack.pop_back();
        }
    }
    if (stack.empty())
        return {};
    std::string path = "@1";
    for (std::size_t level = 1; level < stack.size(); ++level)
        path += "/@" + std::to_string(stack[level - 1].next);
    return path;
}

std::string entryPath(const std::string& poolPath, std::size_t position) {
    return poolPath + "/@" + std::to_string(position);
}

// Values pass through the caller's form (unescaped, then escaped again), as every read and add does.
void copyEntries(XmlTree& target, const std::string& targetPool, std::size_t targetCount, const XmlElement& source,
                 const std::vector<std::string>& fields, const PendingEvents& pendingEvents) {
    for (std::size_t i = 0; i < source.children.size(); ++i) {
        const XmlElement& entry = source.children[i];
        target.appendChild(targetPool, kStockEntryName, {});
        const std::string path = entryPath(targetPool, targetCount + i + 1);
        for (const std::string& field : fields) {
            for (const XmlAttribute& attribute : entry.attributes) {
                if (attribute.name == field) {
                    target.addAttribute(path, field, unescapeText(attribute.value));
                    break;
                }
            }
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

    const XmlElement* sourcePool = sourceTree.find(source.poolPath);
    const int sourceCount = static_cast<int>(sourcePool->children.size());
    const std::string targetPool = positionPath(targetTree, targetTree.find(target.poolPath));

    switch (mode) {
        case MergeMode::Overwrite:
        case MergeMode::Append: {
            if (mode == MergeMode::Overwrite)
                clearTargetPool(format, targetTree, targetPool);
            const auto targetCount = static_cast<std::size_t>(targetTree.childCount(targetPool));
            copyEntries(targetTree, targetPool, targetCount, *sourcePool, fields, pendingEvents);
            // The source's header child is never carried over.
            if (facts->hasHeaderChild &&
                (sourcePool->children.empty() || sourcePool->children.front().name != kStockEntryName))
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
