// The command line's 通达信 custom blocks: the folder's list, 新建 / 重命名 / 删除, and a block read as a
// pool by count and stocks (FILE = the folder, POOL = block:STEM).

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/cli/cli.h"
#include "app/cli/cli_parts.h"
#include "app/cli/text.h"
#include "platform/file_io.h"
#include "platform/process.h"
#include "platform/text.h"
#include "pools/block_file.h"
#include "pools/block_folder.h"
#include "pools/block_manage.h"
#include "pools/code_list.h"
#include "pools/pool_entries.h"

namespace tessivar::cli {
namespace {

// Handles blocks, block, and count or stocks when their pool is a block. readWords sorts the
// arguments, isBlockCommand decides whether they belong here, and runBlockCommand checks their
// shape before calling a handler; otherwise it returns nothing and the general parser takes over.
// Handlers reach the folder through openFolder, and those for a single block's stocks go through
// blockNamed, which the block transfers use as well. Failures are told through Streams at the
// point where they are found, so callers just pass on the failed status.
constexpr std::string_view kBlockPool = "block:";
constexpr std::string_view kBlockUsage =
    "用法：\n"
    "  tessivar-cli blocks DIR [--json]\n"
    "  tessivar-cli block new DIR NAME\n"
    "  tessivar-cli block rename DIR STEM NAME\n"
    "  tessivar-cli block delete DIR STEM\n"
    "  tessivar-cli count [--format tdx|dzh] DIR block:STEM\n"
    "  tessivar-cli stocks [--format tdx|dzh] DIR block:STEM [--json]\n"
    "完整用法见 tessivar-cli --help\n";

struct Words {
    // The command is words[0]. DIR follows it, except for block, where new, rename or delete
    // stands between them.
    std::vector<std::string> words;
    // Kept as typed; runBlockCommand checks the value, since blocks and block refuse the option
    // altogether.
    std::optional<std::string> format;
    bool json = false;
    std::string fault;  // the first option that is none of these, or given twice
};

// The arguments as the other commands read them: options anywhere, "--name VALUE" or "--name=VALUE", and
// "--" ending them. Any other option is kept as a fault, so that the command can be told first.
Words readWords(const std::vector<std::string>& args) {
    Words read;
    bool options = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty argument and a lone "-" count as words. The size test also comes before arg[0]
        // is looked at.
        if (!options || arg.size() < 2 || arg[0] != '-') {
            read.words.push_back(arg);
            continue;
        }
        if (arg == "--") {
            // Lets a name start with a dash, as in "block new DIR -- -x".
            options = false;
            continue;
        }
        const std::string name = arg.substr(0, arg.find('='));
        // --mode and --market are known here only so that their values are not taken for words:
        // "count --market sh DIR block:X" still has three words, is seen as a block command and is
        // told that the option does not apply.
        const bool valued = name == "--format" || name == "--mode" || name == "--market";
        std::optional<std::string> value;
        // For "--format=dzh" the name is the first 8 characters and the value starts after the
        // "=". "--format=" gives an empty value, which is not the same as a missing one.
        if (valued && name.size() < arg.size()) {
            value = arg.substr(name.size() + 1);
        } else if (valued && i + 1 < args.size()) {
            // The next argument is taken whatever it looks like, even another option. This happens
            // before the fault check below, so a value does not turn into a word after an earlier
            // fault.
            value = args[++i];
        }
        // Only the first fault is told; later arguments are still sorted because isBlockCommand
        // needs the full word count.
        if (!read.fault.empty()) {
            continue;
        }
        if (arg == "--json") {
            // The fault is still empty at this point, so assigning "" loses nothing.
            read.fault = read.json ? "选项重复：--json" : "";
            read.json = true;
        } else if (name == "--format" && value) {
            read.fault = read.format ? "选项重复：--format" : "";
            read.format = value;
        } else if (valued && !value) {
            // Reached when the option is the last argument and has no "=".
            read.fault = arg + " 缺少值";
        } else {
            // With a value, this is --mode or --market. Anything else is unknown, including
            // "--json=1", since --json has to match the whole argument.
            read.fault = valued ? name + " 不用于板块" : "未知选项：" + shownText(arg);
        }
    }
    return read;
}

bool isBlockCommand(const Words& read) {
    const std::vector<std::string>& w = read.words;
    if (w.empty()) {
        return false;
    }
    if (w[0] == "blocks" || w[0] == "block") {
        return true;
    }
    // The exact count and the prefix keep ordinary pools out: "count FILE @1/@2" has three words
    // but no "block:", so the general parser gets it.
    return (w[0] == "count" || w[0] == "stocks") && w.size() == 3 && w[2].starts_with(kBlockPool);
}

// Returns the usage status so that a caller can end with it directly.
int usage(std::string& err, std::string_view reason) {
    err += reason;
    err += "\n\n";
    err += kBlockUsage;
    return kExitUsage;
}

// The folder DIR names, read with every block's count; false (said) when there is none to list.
bool openFolder(const std::string& dir, bool counts, BlockFolder& folder, Streams& s) {
    const std::optional<std::string> found = findBlockFolder(dir);
    if (!found) {
        s.fail("找不到通达信的板块目录（T0002\\blocknew）：" + shownText(dir));
        return false;
    }
    folder = readBlockFolder(*found, counts);
    // A read-only folder passes, as listing and reading are still possible; blockNamed turns it
    // down for writing.
    switch (folder.state) {
        case BlockFolderState::Writable:
        case BlockFolderState::ReadOnly:
            return true;
        case BlockFolderState::Refused:
            s.fail(messages::kBlockFolderUnknown);
            return false;
        case BlockFolderState::Unreadable:
            break;
    }
    s.fail(folder.readStatus == ReadStatus::InUse ? "blocknew.cfg 正被其他程序使用，无法读取"
                                                  : "板块目录或 blocknew.cfg 无法读取：" + shownText(dir));
    return false;
}

int listBlocks(const std::string& dir, bool json, Streams& s) {
    BlockFolder folder;
    if (!openFolder(dir, true, folder, s)) {
        return kExitFailed;
    }
    int status = kExitOk;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    std::string text;
    // One pass builds both forms, of which one is printed. A block that cannot be read does not
    // stop the list: it keeps its row and the status becomes failed.
    for (const ListedBlock& block : folder.blocks) {
        const std::string name = gbkToUtf8(block.name);
        // A missing file counts as 0, while a block with no count for another reason has an empty
        // column here and null in the JSON.
        const std::string count = block.count ? std::to_string(*block.count) : block.missing ? "0" : "";
        text += listField(block.stem) + '\t' + listField(name) + '\t' + count + '\n';
        nlohmann::ordered_json item = {{"stem", validUtf8(block.stem)},
                                       {"name", validUtf8(name)},
                                       {"count", block.count     ? nlohmann::ordered_json(*block.count)
                                                 : block.missing ? nlohmann::ordered_json(0)
                                                                 : nlohmann::ordered_json()},
                                       {"file", validUtf8(block.file)}};
        if (block.missing) {
            item["missing"] = true;
        }
        if (!block.unreadable.empty()) {
            item["unreadable"] = block.unreadable;
            s.fail(block.unreadable);
            status = kExitFailed;
        }
        list.push_back(std::move(item));
    }
    if (json) {
        appendJson(s.out, list);
        s.out += '\n';
    } else {
        s.out += text;
    }
    // Just a notice, and the status stays 0. It is left out when a block has already failed.
    if (folder.state == BlockFolderState::ReadOnly && status == kExitOk) {
        s.err += messages::kBlockFolderUnknown;
        s.err += '\n';
    }
    return status;
}

// The stocks of block:STEM in the folder DIR.
bool readBlockPool(const std::string& dir, std::string_view pool, std::vector<ListedStock>& stocks, Streams& s) {
    ListedBlock block;
    // Asks for reading only, so a folder of unknown layout is accepted.
    if (!blockNamed(dir, pool, false, block, s)) {
        return false;
    }
    std::string bytes;
    switch (readRegularFile(block.file, bytes)) {
        case ReadStatus::Ok:
            break;
        case ReadStatus::Missing:
            s.fail("板块文件缺失：" + shownText(block.file));
            return false;
        case ReadStatus::InUse:
            s.fail("板块文件正被其他程序使用，无法读取：" + shownText(block.file));
            return false;
        default:
            s.fail("板块文件无法读取：" + shownText(block.file));
            return false;
    }
    BlockFileRead read = readBlockFile(bytes);
    if (!read.ok) {
        std::string file = block.file;
        // The message names the file without its folder. If there is no separator, npos + 1 wraps
        // to 0 and the whole string is used.
        s.fail(blockFileUnreadableMessage(shownText(file.substr(file.find_last_of("/\\") + 1)), read));
        return false;
    }
    // Set on success only; the failures above leave the caller's list as it was.
    stocks = std::move(read.stocks);
    return true;
}

int blockStocks(const Words& read, PoolFormat format, Streams& s) {
    std::vector<ListedStock> stocks;
    if (!readBlockPool(read.words[1], read.words[2], stocks, s)) {
        return kExitFailed;
    }
    // The count is that of the stocks read, so the format has no effect on it; it shapes only the
    // entries listed by stocks.
    if (read.words[0] == "count") {
        s.out += std::to_string(stocks.size()) + '\n';
        return kExitOk;
    }
    const std::vector<EntryRecord> entries = listEntries(format, stocks);
    if (read.json) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const EntryRecord& entry : entries) {
            // The ordered object keeps the keys in the order of the entry's attributes.
            nlohmann::ordered_json object = nlohmann::ordered_json::object();
            for (const EntryAttribute& attribute : entry) {
                object[attribute.name] = attribute.value;
            }
            list.push_back(std::move(object));
        }
        appendJson(s.out, list);
        s.out += '\n';
        return kExitOk;
    }
    for (const EntryRecord& entry : entries) {
        for (std::size_t k = 0; k < entry.size(); ++k) {
            // The tab goes before each value but the first, so no row ends in one.
            s.out += k > 0 ? "\t" : "";
            s.out += entry[k].value;
        }
        s.out += '\n';
    }
    return kExitOk;
}

int changeBlock(const Words& read, Streams& s) {
    const std::vector<std::string>& w = read.words;
    // 通达信 reads its blocks at start-up and may write them back when it exits.
    if (programRunning(kTdxProgram)) {
        s.err += kTdxRunningWarning;
        s.err += '\n';
    }
    BlockChange change;
    if (w[1] == "new") {
        change = newBlock(w[2], w[3]);
    } else if (w[1] == "rename") {
        change = renameBlock(w[2], w[3], w[4]);
    } else {
        // runBlockCommand lets through just the three names and checks the word count of each, so
        // what remains here is delete, and w[4] is read only for rename with its five words.
        change = deleteBlock(w[2], w[3]);
    }
    if (change.result != BlockChangeResult::Done) {
        return s.fail(blockChangeMessage(change));
    }
    if (w[1] == "new") {
        // The STEM is printed because the later commands name the block by it.
        s.out += change.stem + '\n';
    }
    // The change is done and the status stays 0, but the message still goes to err.
    if (change.fileLeft) {
        s.err += blockChangeMessage(change) + '\n';
    }
    return kExitOk;
}

}  // namespace

bool blockNamed(const std::string& dir, std::string_view pool, bool writing, ListedBlock& block, Streams& s) {
    BlockFolder folder;
    if (!openFolder(dir, false, folder, s)) {
        return false;
    }
    // Cut by length, not checked: pool has to start with the prefix, as the callers test
    // beforehand.
    const std::string_view stem = pool.substr(kBlockPool.size());
    // Folds A to Z only, so "block:ABC" finds the stem abc while other bytes have to match
    // exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    const auto found = std::ranges::find_if(folder.blocks, [&](const ListedBlock& listed) {
        return std::ranges::equal(stem, listed.stem, [&](char a, char b) { return lower(a) == lower(b); });
    });
    // Tested before the right to write, so an unknown STEM is reported as such even in a read-only
    // folder.
    if (found == folder.blocks.end()) {
        s.fail("没有板块 " + shownText(stem));
        return false;
    }
    // A folder of a layout not known is read, never written: not even a block of it.
    if (writing && folder.state != BlockFolderState::Writable) {
        s.fail(messages::kBlockFolderUnknown);
        return false;
    }
    // Copied, since the folder it was found in ends with this call.
    block = *found;
    return true;
}

std::optional<int> runBlockCommand(const std::vector<std::string>& args, std::string& out, std::string& err) {
    const Words read = readWords(args);
    if (!isBlockCommand(read)) {
        return std::nullopt;
    }
    // Told only once the command is known to be a block command, so a fault in any other is left
    // to the general parser.
    if (!read.fault.empty()) {
        return usage(err, read.fault);
    }
    const std::vector<std::string>& w = read.words;
    Streams s{out, err};
    if (w[0] == "blocks") {
        if (read.format) {
            return usage(err, "--format 不用于 blocks");
        }
        if (w.size() != 2) {
            return usage(err, "blocks 需要 1 个参数，收到 " + std::to_string(w.size() - 1) + " 个");
        }
        return listBlocks(w[1], read.json, s);
    }
    if (w[0] == "block") {
        struct Shape {
            std::string_view name;
            std::size_t words;
        };
        // The counts include "block" and the word after it. "block rename DIR STEM" has 4 words
        // instead of 5, so the message asks for 3 operands and reports 2.
        constexpr Shape kShapes[] = {{"new", 4}, {"rename", 5}, {"delete", 4}};
        if (read.format || read.json) {
            return usage(err, read.format ? "--format 不用于 block" : "--json 不用于 block");
        }
        if (w.size() < 2) {
            return usage(err, "block 缺少 new、rename 或 delete");
        }
        for (const Shape& shape : kShapes) {
            if (w[1] == shape.name) {
                if (w.size() != shape.words) {
                    return usage(err, "block " + w[1] + " 需要 " + std::to_string(shape.words - 2) + " 个参数，收到 " +
                                          std::to_string(w.size() - 2) + " 个");
                }
                return changeBlock(read, s);
            }
        }
        return usage(err, "未知的 block 命令：" + shownText(w[1]));
    }
    // A block needs no --format: without it the stocks are listed in the tdx form.
    PoolFormat format = PoolFormat::Tdx;
    if (read.format) {
        if (*read.format == "dzh") {
            format = PoolFormat::Dzh;
        } else if (*read.format != "tdx") {
            return usage(err, "--format 的值无效：" + shownText(*read.format));
        }
    }
    if (read.json && w[0] == "count") {
        return usage(err, "--json 只用于 pools、stocks、history 和 --dry-run");
    }
    return blockStocks(read, format, s);
}

}  // namespace tessivar::cli
