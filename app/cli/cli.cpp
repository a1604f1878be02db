#include "app/cli/cli.h"

#include <exception>
#include <new>
#include <optional>
#include <string_view>

#include "app/cli/text.h"
#include "platform/file_io.h"
#include "pools/pool_catalogue.h"
#include "transfer/transfer.h"
#include "transfer/transfer_messages.h"
#include "xml/xml_tree.h"

namespace tessivar::cli {

namespace {

constexpr std::string_view kUsage =
    "用法：\n"
    "  tessivar-cli pools --format tdx|dzh FILE [--json]\n"
    "  tessivar-cli count --format tdx|dzh FILE POOL\n"
    "  tessivar-cli transfer --format tdx|dzh --mode overwrite|append|intersect SOURCE_FILE SOURCE_POOL TARGET_FILE "
    "TARGET_POOL\n"
    "  tessivar-cli --help\n"
    "\n"
    "  --format   tdx：通达信状态池，dzh：大智慧状态池（文件格式不自动检查）\n"
    "  --mode     overwrite：覆盖，append：追加，intersect：交集\n"
    "  pools      每个状态池一行：路径 TAB id TAB 名称 TAB 股票数量；--json 输出一个 JSON 数组，\n"
    "             键为 path、cell、id、type、text、count\n"
    "             各列中的控制字符写作 \\t、\\n、\\r 或 \\xHH，反斜杠写作 \\\\\n"
    "  count      一个状态池的股票数量\n"
    "  transfer   把来源状态池的股票转入目标状态池，只改写目标文件（原内容保存为 目标文件.bak）\n"
    "  POOL       pools 所列的状态池路径（例如 @1/@1/@3/@2），或 id:VALUE（id 为 VALUE 的唯一状态池）\n"
    "\n"
    "  退出状态：0 成功；1 文件、状态池或转移失败，或输出无法写入（标准错误输出一行原因）；2 用法错误。\n"
    "  输出为 UTF-8；在 Windows 上，输出到控制台时按控制台的编码显示，重定向到文件或管道时为 UTF-8。\n";

constexpr std::string_view kOutOfMemory = "内存不足，命令未完成";
constexpr std::string_view kUnexpected = "发生意外错误，命令未完成";
constexpr std::string_view kOutputFailed = "输出无法写入，请检查磁盘空间或输出位置";

enum class Command { Pools, Count, Transfer };

struct Invocation {
    Command command = Command::Pools;
    PoolFormat format = PoolFormat::Tdx;
    MergeMode mode = MergeMode::Overwrite;
    bool json = false;
    std::vector<std::string> operands;  // after the command
};

struct UsageError {
    std::string reason;
};

std::optional<PoolFormat> formatNamed(std::string_view name) {
    if (name == "tdx")
        return PoolFormat::Tdx;
    if (name == "dzh")
        return PoolFormat::Dzh;
    return std::nullopt;
}

std::optional<MergeMode> modeNamed(std::string_view name) {
    if (name == "overwrite")
        return MergeMode::Overwrite;
    if (name == "append")
        return MergeMode::Append;
    if (name == "intersect")
        return MergeMode::Intersect;
    return std::nullopt;
}

std::string join(std::string_view a, std::string_view b) {
    std::string s(a);
    s += b;
    return s;
}

// Options may stand anywhere after the command, as "--name VALUE" or "--name=VALUE"; "--" ends them.
std::optional<UsageError> parse(const std::vector<std::string>& args, Invocation& inv) {
    std::optional<std::string> format;
    std::optional<std::string> mode;
    bool json = false;
    std::vector<std::string> words;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            words.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string_view name = arg;
        std::optional<std::string> value;
        if (auto eq = arg.find('='); eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            value = std::string(arg.substr(eq + 1));
        }
        if (name == "--json" && !value) {
            if (json)
                return UsageError{"选项重复：--json"};
            json = true;
            continue;
        }
        if (name == "--format" || name == "--mode") {
            std::optional<std::string>& slot = name == "--format" ? format : mode;
            if (slot)
                return UsageError{join("选项重复：", name)};
            if (!value) {
                if (i + 1 >= args.size())
                    return UsageError{join(name, " 缺少值")};
                value = args[++i];
            }
            slot = std::move(value);
            continue;
        }
        return UsageError{join("未知选项：", shownText(arg))};
    }

    if (words.empty())
        return UsageError{"缺少命令"};
    std::size_t wanted = 0;
    if (words[0] == "pools") {
        inv.command = Command::Pools;
        wanted = 1;
    } else if (words[0] == "count") {
        inv.command = Command::Count;
        wanted = 2;
    } else if (words[0] == "transfer") {
        inv.command = Command::Transfer;
        wanted = 4;
    } else {
        return UsageError{join("未知命令：", shownText(words[0]))};
    }

    if (!format)
        return UsageError{"缺少 --format"};
    auto f = formatNamed(*format);
    if (!f)
        return UsageError{join("--format 的值无效：", shownText(*format))};
    inv.format = *f;

    if (inv.command == Command::Transfer) {
        if (!mode)
            return UsageError{"缺少 --mode"};
        auto m = modeNamed(*mode);
        if (!m)
            return UsageError{join("--mode 的值无效：", shownText(*mode))};
        inv.mode = *m;
    } else if (mode) {
        return UsageError{"--mode 只用于 transfer"};
    }

    if (json && inv.command != Command::Pools)
        return UsageError{"--json 只用于 pools"};
    inv.json = json;

    inv.operands.assign(words.begin() + 1, words.end());
    if (inv.operands.size() != wanted)
        return UsageError{words[0] + " 需要 " + std::to_string(wanted) + " 个参数，收到 " +
                          std::to_string(inv.operands.size()) + " 个"};
    return std::nullopt;
}

class DiscardLines final : public PoolLines {
public:
    void removeAllLines() override {}
    void appendLine(const std::string&) override {}
};

enum class FileState { Ok, Missing, Unreadable };

// Reads and parses the file once; the tree then serves the listing and every count. Only a regular
// file is read, so a FIFO or a device is unreadable at once instead of blocking or never ending.
FileState loadFile(const std::string& path, XmlTree& tree) {
    if (path.empty())
        return FileState::Missing;
    std::string bytes;
    switch (readRegularFile(path, bytes)) {
        case ReadStatus::Ok:
            break;
        case ReadStatus::Missing:
            return FileState::Missing;
        default:
            return FileState::Unreadable;
    }
    return tree.load(XmlBytes(bytes)) ? FileState::Ok : FileState::Unreadable;
}

enum class PoolMatch { Found, Missing, Shared };

PoolMatch findPool(const PoolTable& table, const std::string& pool, std::size_t& index) {
    constexpr std::string_view kIdPrefix = "id:";
    if (std::string_view(pool).starts_with(kIdPrefix)) {
        std::string id;
        if (!encodeFileText(std::string_view(pool).substr(kIdPrefix.size()), id))
            return PoolMatch::Missing;  // no pool of the file can carry an id its code page cannot spell
        int found = 0;
        for (std::size_t i = 0; i < table.size(); ++i) {
            if (table[i].id == id) {
                if (found++ == 0)
                    index = i;
            }
        }
        return found == 0 ? PoolMatch::Missing : found == 1 ? PoolMatch::Found : PoolMatch::Shared;
    }
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].poolPath == pool) {
            index = i;
            return PoolMatch::Found;
        }
    }
    return PoolMatch::Missing;
}

// Control characters are escaped, DEL and the C1 range too (some terminals obey those).
void appendJsonString(std::string& out, std::string_view utf8) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    auto appendEscape = [&](unsigned char u) {
        out += "\\u00";
        out += kHex[u >> 4];
        out += kHex[u & 0xF];
    };
    out += '"';
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7F) {
            appendEscape(u);
        } else if (u == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) < 0xA0) {
            appendEscape(static_cast<unsigned char>(utf8[++i]));
        } else {
            out += c;
        }
    }
    out += '"';
}

struct Streams {
    std::string& out;
    std::string& err;

    int fail(std::string_view message) {
        err += message;
        err += '\n';
        return kExitFailed;
    }
};

// Loads FILE and lists it as a drop would; false (with the message given) when the file is missing
// or unreadable.
bool listFile(const std::string& path, PoolFormat format, XmlTree& tree, PoolTable& table, Streams& s) {
    switch (loadFile(path, tree)) {
        case FileState::Missing:
            s.fail(join("文件不存在：", shownText(path)));
            return false;
        case FileState::Unreadable:
            s.fail(join("文件无法读取：", shownText(path)));
            return false;
        case FileState::Ok:
            break;
    }
    DiscardLines lines;
    listPoolCatalogue(tree, lines, table, format);
    return true;
}

// The pool POOL names in table; prefix says which side in a message ("" or "来源" / "目标").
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
    return std::nullopt;
}

int listPools(const Invocation& inv, Streams& s) {
    XmlTree tree;
    PoolTable table;
    if (!listFile(inv.operands[0], inv.format, tree, table, s))
        return kExitFailed;
    if (inv.json) {
        s.out += '[';
        for (std::size_t i = 0; i < table.size(); ++i) {
            const PoolRow& row = table[i];
            if (i > 0)
                s.out += ',';
            s.out += "{\"path\":";
            appendJsonString(s.out, fileTextToUtf8(row.poolPath));
            s.out += ",\"cell\":";
            appendJsonString(s.out, fileTextToUtf8(row.cellName));
            s.out += ",\"id\":";
            appendJsonString(s.out, fileTextToUtf8(row.id));
            s.out += ",\"type\":";
            appendJsonString(s.out, fileTextToUtf8(row.type));
            s.out += ",\"text\":";
            appendJsonString(s.out, fileTextToUtf8(row.text));
            s.out += ",\"count\":";
            s.out += std::to_string(countPoolStocks(inv.format, tree, row.poolPath));
            s.out += '}';
        }
        s.out += "]\n";
        return kExitOk;
    }
    for (const PoolRow& row : table) {
        s.out += listField(fileTextToUtf8(row.poolPath));
        s.out += '\t';
        s.out += listField(fileTextToUtf8(row.id));
        s.out += '\t';
        s.out += listField(fileTextToUtf8(row.text));
        s.out += '\t';
        s.out += std::to_string(countPoolStocks(inv.format, tree, row.poolPath));
        s.out += '\n';
    }
    return kExitOk;
}

int countPool(const Invocation& inv, Streams& s) {
    XmlTree tree;
    PoolTable table;
    if (!listFile(inv.operands[0], inv.format, tree, table, s))
        return kExitFailed;
    auto index = resolvePool(table, inv.operands[1], "", s);
    if (!index)
        return kExitFailed;
    s.out += std::to_string(countPoolStocks(inv.format, tree, table[*index].poolPath));
    s.out += '\n';
    return kExitOk;
}

int transfer(const Invocation& inv, Streams& s) {
    const std::string& sourceFile = inv.operands[0];
    const std::string& sourcePool = inv.operands[1];
    const std::string& targetFile = inv.operands[2];
    const std::string& targetPool = inv.operands[3];

    // The engine's order: both files exist, target first, then both read. The trees go before the
    // engine loads the files again.
    DiscardLines lines;
    PoolTable targetTable;
    PoolTable sourceTable;
    {
        XmlTree targetTree;
        XmlTree sourceTree;
        FileState target = loadFile(targetFile, targetTree);
        FileState source = loadFile(sourceFile, sourceTree);
        if (target == FileState::Missing)
            return s.fail(transferMessage(TransferResult::TargetFileMissing));
        if (source == FileState::Missing)
            return s.fail(transferMessage(TransferResult::SourceFileMissing));
        if (target == FileState::Unreadable)
            return s.fail(transferMessage(TransferResult::TargetFileUnreadable));
        if (source == FileState::Unreadable)
            return s.fail(transferMessage(TransferResult::SourceFileUnreadable));
        listPoolCatalogue(targetTree, lines, targetTable, inv.format);
        listPoolCatalogue(sourceTree, lines, sourceTable, inv.format);
    }
    auto targetIndex = resolvePool(targetTable, targetPool, "目标", s);
    if (!targetIndex)
        return kExitFailed;
    auto sourceIndex = resolvePool(sourceTable, sourcePool, "来源", s);
    if (!sourceIndex)
        return kExitFailed;

    TransferRow targetRow = copyPoolRow(targetTable, static_cast<int>(*targetIndex) + 1, kPoolRowColumns);
    TransferRow sourceRow = copyPoolRow(sourceTable, static_cast<int>(*sourceIndex) + 1, kPoolRowColumns);
    targetRow[0] = targetFile;
    sourceRow[0] = sourceFile;
    TransferResult result = transferPool(inv.format, targetRow, sourceRow, inv.mode);
    if (result != TransferResult::Done)
        return s.fail(transferMessage(result));
    return kExitOk;
}

int dispatch(const std::vector<std::string>& args, std::string& out, std::string& err) {
    for (const std::string& arg : args) {
        if (arg == "--")
            break;
        if (arg == "--help") {
            out += kUsage;
            return kExitOk;
        }
    }
    Invocation inv;
    if (auto error = parse(args, inv)) {
        err += error->reason;
        err += "\n\n";
        err += kUsage;
        return kExitUsage;
    }
    Streams s{out, err};
    switch (inv.command) {
        case Command::Pools:
            return listPools(inv, s);
        case Command::Count:
            return countPool(inv, s);
        case Command::Transfer:
            return transfer(inv, s);
    }
    return kExitUsage;
}

}  // namespace

int runCommand(const std::vector<std::string>& args, std::string& out, std::string& err) {
    int status = kExitFailed;
    try {
        status = dispatch(args, out, err);
    } catch (const std::bad_alloc&) {
        // Whatever was printed so far would look like a complete answer.
        out.clear();
        err.assign(kOutOfMemory);
        err += '\n';
        return kExitFailed;
    } catch (...) {
        out.clear();
        err.assign(kUnexpected);
        err += '\n';
        return kExitFailed;
    }
    err = validUtf8(err);
    return status;
}

int run(int argc, char** argv) {
    try {
        std::string out;
        std::string err;
        int status = runCommand(programArguments(argc, argv), out, err);
        if (!writeOutput(out)) {
            writeError(err);
            writeError(kOutputFailed);
            writeError("\n");
            return kExitFailed;
        }
        writeError(err);
        return status;
    } catch (...) {
        // Memory for the arguments or for a console's wide text; the message itself may fail too.
        try {
            writeError(kOutOfMemory);
            writeError("\n");
        } catch (...) {
        }
        return kExitFailed;
    }
}

}  // namespace tessivar::cli
