#include <cstddef>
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
    std::string id;
    std::string type;
};

Side sideOf(const TransferRow& row) {
    auto column = [&row](std::size_t c) { return c <= row.size() ? row[c - 1] : std::string(); };
    return {column(1), column(2), column(4), column(5)};
}

bool loadBytes(const std::string& path, std::string& bytes, XmlTree& tree) {
    return readWholeFile(path, bytes) && tree.load(XmlBytes(bytes));
}

// A missing attribute reads as the empty text, as the catalogue listed it.
bool stillThePool(const XmlTree& tree, const Side& side) {
    if (tree.find(side.poolPath) == nullptr)
        return false;
    std::string id;
    std::string type;
    tree.getAttribute(side.poolPath, "id", id);
    tree.getAttribute(side.poolPath, "type", type);
    return id == side.id && type == side.type;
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

TransferResult transferPool(PoolFormat format, const TransferRow& targetRow, const TransferRow& sourceRow,
                            MergeMode mode, const PendingEvents& pendingEvents) {
    const Side target = sideOf(targetRow);
    const Side source = sideOf(sourceRow);
    const std::vector<std::string> fields = fieldList(format);
    const PoolFormatFacts* facts = poolFormatFacts(format);

    if (target.filePath.empty() || !pathExists(target.filePath))
        return TransferResult::TargetFileMissing;
    if (source.filePath.empty() || !pathExists(source.filePath))
        return TransferResult::SourceFileMissing;

    // Both trees come from bytes read before anything is written, so a transfer of a file into
    // itself reads the source as it was.
    std::string targetBytes;
    XmlTree targetTree;
    if (!loadBytes(target.filePath, targetBytes, targetTree))
        return TransferResult::TargetFileUnreadable;
    XmlTree sourceTree;
    if (source.filePath == target.filePath) {
        if (!sourceTree.load(XmlBytes(targetBytes)))
            return TransferResult::SourceFileUnreadable;
    } else {
        std::string sourceBytes;
        if (!loadBytes(source.filePath, sourceBytes, sourceTree))
            return TransferResult::SourceFileUnreadable;
    }

    // A format the tool does not know has no pools, so no row can still name one.
    if (facts == nullptr || !stillThePool(targetTree, target))
        return TransferResult::TargetPoolChanged;
    if (!stillThePool(sourceTree, source))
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

    // The undo copy first: without it the user's old content would be gone for good. A source that
    // is itself the undo copy (a restore from it) would be overwritten by it, so that is refused too.
    const std::string bak = target.filePath + ".bak";
    if (source.filePath == bak || !replaceFileContent(bak, targetBytes))
        return TransferResult::TargetNotSaved;
    if (!targetTree.save(target.filePath))
        return TransferResult::TargetNotSaved;
    return TransferResult::Done;
}

}  // namespace tessivar
