// Loading a file and finding a pool in it, with the messages every command gives alike.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/cli/cli.h"
#include "app/cli/cli_parts.h"
#include "app/cli/text.h"
#include "platform/file_io.h"
#include "platform/text.h"
#include "pools/code_list_messages.h"
#include "pools/pool_catalogue.h"
#include "transfer/transfer_messages.h"
#include "xml/xml_tree.h"

namespace tessivar::cli {

// The tree then serves the listing and every count. Only a regular file is read, so a FIFO or a
// device is unreadable at once instead of blocking or never ending.
FileState loadFile(const std::string& path, XmlTree& tree) {
    // A scratch ReadFile takes the snapshot too, which callers of this overload have no use for.
    ReadFile file;
    const FileState state = loadFile(path, file, false);
    // Moved out after a failed load as well: listFile takes the place of the fault from this
    // tree's lastParse for its malformed message.
    tree = std::move(file.tree);
    return state;
}

// Folds the outcomes of reading and of parsing into one FileState and gives no message, so
// listFile and targetRow can each word a failure in their own way. targetRow asks for the bytes to
// be kept; a plain listing does not.
FileState loadFile(const std::string& path, ReadFile& file, bool keepBytes) {
    if (path.empty()) {
        return FileState::Missing;
    }
    std::string bytes;
    // The snapshot is filled by the read itself, so it belongs to these bytes and not to a later
    // look at the file.
    switch (readRegularFile(path, bytes, &file.snapshot)) {
        case ReadStatus::Ok:
            break;
        case ReadStatus::Missing:
            return FileState::Missing;
        case ReadStatus::InUse:
            return FileState::InUse;
        case ReadStatus::NotRegular:
            return namesDevice(path) ? FileState::Device : FileState::Unreadable;
        default:
            return FileState::Unreadable;
    }
    const bool loaded = keepBytes ? file.tree.loadKeepingBytes(std::move(bytes)) : file.tree.loadText(std::move(bytes));
    if (loaded) {
        return FileState::Ok;
    }
    // A parse that failed at a known place is Malformed, and the message can show where. Without a
    // place there is nothing to point to, so the file counts as unreadable.
    return file.tree.lastParse().placed() ? FileState::Malformed : FileState::Unreadable;
}

namespace {

// Shared can only come from an id: search, which counts its matches; a search by path stops at the
// first row.
enum class PoolMatch { Found, Missing, Shared };

// With the ids 5, 7 and 7 in the table, id:5 is Found at index 0, id:7 is Shared and id:9 is
// Missing. index is set at the first match, so it means something to the caller only when the
// result is Found.
PoolMatch findPool(const PoolTable& table, const std::string& pool, std::size_t& index) {
    constexpr std::string_view kIdPrefix = "id:";
    if (std::string_view(pool).starts_with(kIdPrefix)) {
        std::string id;
        // The ids in the table are the file's GBK bytes, so the argument is converted once and
        // then compared byte for byte.
        if (!utf8ToGbk(std::string_view(pool).substr(kIdPrefix.size()), id)) {
            return PoolMatch::Missing;  // no pool of the file can carry an id its code page cannot spell
        }
        int found = 0;
        for (std::size_t i = 0; i < table.size(); ++i) {
            if (table[i].id == id) {
                // The loop goes on after a hit, because a second row with the same id is what
                // makes the answer Shared.
                if (found++ == 0) {
                    index = i;
                }
            }
        }
        return found == 0 ? PoolMatch::Missing : found == 1 ? PoolMatch::Found : PoolMatch::Shared;
    }
    // Anything without the prefix is a path and is compared exactly as given.
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].poolPath == pool) {
            index = i;
            return PoolMatch::Found;
        }
    }
    return PoolMatch::Missing;
}

}  // namespace

// Returns the failed exit code so that a command can end with return s.fail(...); functions that
// answer with a bool or an optional ignore it.
int Streams::fail(std::string_view message) {
    err += message;
    err += '\n';
    return kExitFailed;
}

bool fileTextAsUtf8(std::string_view bytes, std::string& utf8) {
    return gbkToUtf8(bytes, utf8);
}

// On false the message has been given and no pools were listed. On true the tree stays with the
// caller, who needs it to view the pool.
bool listFile(const std::string& path, PoolFormat format, XmlTree& tree, PoolTable& table, Streams& s) {
    switch (loadFile(path, tree)) {
        case FileState::Missing:
            s.fail(join("文件不存在：", shownText(path)));
            return false;
        case FileState::Unreadable:
            s.fail(join("文件无法读取：", shownText(path)));
            return false;
        case FileState::Malformed:
            s.fail(join(malformedFileMessage("", tree.lastParse().at) + "：", shownText(path)));
            return false;
        case FileState::InUse:
            s.fail(join("文件正被其他程序使用，请关闭该程序后再执行：", shownText(path)));
            return false;
        case FileState::Device:
            s.fail(join(std::string(messages::kDeviceName) + "：", shownText(path)));
            return false;
        case FileState::Ok:
            break;
    }
    // The lines are never looked at here; the catalogue is run for the table alone.
    DiscardLines lines;
    listPoolCatalogue(tree, lines, table, format);
    return true;
}

// prefix tells which pool is meant when a command names more than one: targetRow passes 目标.
std::optional<std::size_t> resolvePool(const PoolTable& table, const std::string& pool, std::string_view prefix,
                                       Streams& s) {
    std::size_t index = 0;
    switch (findPool(table, pool, index)) {
        case PoolMatch::Found:
            return index;
        case PoolMatch::Missing:
            s.fail(std::string(prefix) + "状态池不存在：" + shownText(pool));
            return std::nullopt;
        case PoolMatch::Shared:
            s.fail(std::string(prefix) + "状态池标识不唯一：" + shownText(pool));
            return std::nullopt;
    }
    // No value of PoolMatch gets here; it gives the function a return on every path.
    return std::nullopt;
}

bool loadPool(const Invocation& inv, XmlTree& tree, std::string& poolPath, Streams& s) {
    PoolTable table;
    if (!listFile(inv.operands[0], inv.format, tree, table, s)) {
        return false;
    }
    auto index = resolvePool(table, inv.operands[1], "", s);
    if (!index) {
        return false;
    }
    // Copied out because the table ends with this call; the caller finds the pool again in its
    // tree by this path.
    poolPath = table[*index].poolPath;
    return true;
}

// Like listFile and resolvePool together, but failures are worded by transferMessage, and read
// keeps the bytes and the snapshot for the edit or transfer that follows. When it returns true,
// row and read come from the same load.
bool targetRow(const Invocation& inv, const std::string& file, const std::string& pool, PoolRow& row, ReadFile& read,
               Streams& s) {
    PoolTable table;
    {
        switch (loadFile(file, read, true)) {
            case FileState::Missing:
                s.fail(transferMessage(TransferResult::TargetFileMissing));
                return false;
            case FileState::Unreadable:
                s.fail(transferMessage(TransferResult::TargetFileUnreadable));
                return false;
            case FileState::Malformed:
                s.fail(transferMessage(TransferResult::TargetFileMalformed, read.tree.lastParse().at));
                return false;
            case FileState::InUse:
                s.fail(transferMessage(TransferResult::TargetInUse));
                return false;
            case FileState::Device:
                s.fail(transferMessage(TransferResult::DeviceName));
                return false;
            case FileState::Ok:
                break;
        }
        DiscardLines lines;
        listPoolCatalogue(read.tree, lines, table, inv.format);
    }
    auto index = resolvePool(table, pool, "目标", s);
    if (!index) {
        return false;
    }
    // The index counts from 0 and the number passed here from 1, so index 2 goes in as 3. row is a
    // copy, as the table does not outlive this call.
    row = copyPoolRow(table, static_cast<int>(*index) + 1, file);
    return true;
}

}  // namespace tessivar::cli
