#include "app/cli/cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <exception>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <utility>

#include "app/cli/cli_parts.h"
#include "app/cli/text.h"
#include "platform/file_io.h"
#include "platform/text.h"
#include "pools/code_list_messages.h"
#include "pools/pool_catalogue.h"
#include "tessivar_version.h"
#include "transfer/transfer.h"
#include "transfer/transfer_messages.h"
#include "xml/xml_tree.h"

namespace tessivar::cli {

namespace {

constexpr std::string_view kUsage =
    "用法：\n"
    "  tessivar-cli pools --format tdx|dzh FILE [--json]\n"
    "  tessivar-cli count --format tdx|dzh FILE POOL\n"
    "  tessivar-cli stocks --format tdx|dzh FILE POOL [--json] [--names]\n"
    "  tessivar-cli transfer [--dry-run [--json]] --format tdx|dzh --mode overwrite|append|intersect SOURCE_FILE "
    "SOURCE_POOL TARGET_FILE TARGET_POOL\n"
    "  tessivar-cli import [--dry-run [--json]] --format tdx|dzh --mode overwrite|append|intersect "
    "[--market sh|sz|bj] LIST_FILE TARGET_FILE TARGET_POOL\n"
    "  tessivar-cli export --format tdx|dzh FILE POOL OUT_FILE\n"
    "  tessivar-cli undo [--force] TARGET_FILE\n"
    "  tessivar-cli history FILE [--json]\n"
    "  tessivar-cli restore [--dry-run [--json]] FILE N\n"
    "  tessivar-cli --help\n"
    "  tessivar-cli --version\n"
    "\n"
    "  --format   tdx：通达信状态池，dzh：大智慧状态池（文件格式不自动检查）\n"
    "  --mode     overwrite：覆盖，append：追加，intersect：交集\n"
    "  --market   代码列表中未写市场的 6 位代码一律属于该市场（sh：上海，sz：深圳，bj：北京）\n"
    "  --dry-run  做转移的全部检查并算出结果，但不写任何文件（也不写 .bak）\n"
    "  --names    stocks 每行末尾再加 TAB 股票名称（查不到时为空）\n"
    "  pools      每个状态池一行：路径 TAB id TAB 名称 TAB 股票数量；--json 输出一个 JSON 数组，\n"
    "             键为 path、cell、id、type、text、count\n"
    "             各列中的控制字符写作 \\t、\\n、\\r 或 \\xHH，反斜杠写作 \\\\\n"
    "  count      一个状态池的股票数量\n"
    "  stocks     状态池的股票，按文件中的顺序每支一行：通达信 SETCODE TAB CODE，大智慧 LABEL；\n"
    "             --json 每支股票一个对象，键为它的各个属性，查到名称时最后一个键 name 为股票名称；\n"
    "             名称取自文件所在 通达信 文件夹（含 T0002 的文件夹）的 T0002\\hq_cache\n"
    "  transfer   把来源状态池的股票转入目标状态池，只改写目标文件（原内容保存为 目标文件.bak）；\n"
    "             --dry-run 输出“执行前 N 支，执行后 M 支，新增 A 支，移除 R 支，改变 C 支”，\n"
    "             再每个新增一行 + TAB 股票，\n"
    "             每个移除一行 - TAB 股票；--json 输出 before、after、added、removed、changed，\n"
    "             其中股票的名称同 stocks --json\n"
    "  import     把代码列表（.blk、.txt 或 .csv）当作来源状态池转入目标状态池，选项同 transfer\n"
    "  export     把状态池的股票写成代码列表，格式由 OUT_FILE 的扩展名决定：.blk、.txt 或 .csv\n"
    "  undo       把目标文件恢复到上次执行前的内容，目标文件原内容存入 .bak 和历史（再撤销一次即恢复）；\n"
    "             目标文件在上次执行后被其他程序改动过，或 .bak 不是本工具的执行留下的，则不撤销；\n"
    "             --force 仍然撤销（当前内容先存入历史）；空的或不完整的 .bak 一律不用\n"
    "  history    文件的历史版本，最新的为 1，每个版本一行：版本 TAB 时间 TAB 操作 TAB 方式 TAB 状态池 id TAB\n"
    "             状态池名称 TAB 来源文件 TAB 来源状态池 id TAB 执行前数量 TAB 执行后数量 TAB 字节数（版本是该次\n"
    "             操作执行前的内容）；--json 输出一个 JSON 数组，键为 version、time、action、mode、pool、source、\n"
    "             before、after、size\n"
    "  restore    把文件恢复为历史版本 N，本身也记入历史，可以撤销；--dry-run 只做全部检查，\n"
    "             每个数量会变的状态池一行：路径 TAB id TAB 名称 TAB 现在数量 TAB 恢复后数量；\n"
    "             --json 输出一个 JSON 数组，键为 path、id、text、now、after\n"
    "  POOL       pools 所列的状态池路径（例如 @1/@1/@3/@2），或 id:VALUE（id 为 VALUE 的唯一状态池）\n"
    "\n"
    "  退出状态：0 成功；1 文件、状态池、代码列表或转移失败，或输出无法写入（标准错误输出一行原因）；\n"
    "  2 用法错误。\n"
    "  输出为 UTF-8；在 Windows 上，输出到控制台时按控制台的编码显示，重定向到文件或管道时为 UTF-8。\n";

constexpr std::string_view kOutOfMemory = "内存不足，命令未完成";
constexpr std::string_view kUnexpected = "发生意外错误，命令未完成";
constexpr std::string_view kOutputFailed = "输出无法写入，请检查磁盘空间或输出位置";

struct UsageError {
    std::string reason;
};

std::optional<PoolFormat> formatNamed(std::string_view name) {
    if (name == "tdx") {
        return PoolFormat::Tdx;
    }
    if (name == "dzh") {
        return PoolFormat::Dzh;
    }
    return std::nullopt;
}

std::optional<MergeMode> modeNamed(std::string_view name) {
    if (name == "overwrite") {
        return MergeMode::Overwrite;
    }
    if (name == "append") {
        return MergeMode::Append;
    }
    if (name == "intersect") {
        return MergeMode::Intersect;
    }
    return std::nullopt;
}

std::string join(std::string_view a, std::string_view b) {
    std::string s(a);
    s += b;
    return s;
}

struct CommandShape {
    std::string_view name;
    Command command;
    std::size_t operands;
    bool format;  // --format wanted
    bool mode;    // --mode and --dry-run
};

constexpr CommandShape kCommands[] = {
    {"pools", Command::Pools, 1, true, false},      {"count", Command::Count, 2, true, false},
    {"stocks", Command::Stocks, 2, true, false},    {"transfer", Command::Transfer, 4, true, true},
    {"import", Command::Import, 3, true, true},     {"export", Command::Export, 3, true, false},
    {"undo", Command::Undo, 1, false, false},       {"history", Command::History, 1, false, false},
    {"restore", Command::Restore, 2, false, false},
};

struct Options {
    std::optional<std::string> format;
    std::optional<std::string> mode;
    std::optional<std::string> market;
    bool json = false;
    bool dryRun = false;
    bool force = false;
    bool names = false;
};

// Options may stand anywhere after the program name, as "--name VALUE" or "--name=VALUE"; "--" ends them.
// The library reads them; the first fault in the order given is the one reported, an unknown option
// included, which the library only collects.
std::optional<UsageError> readOptions(const std::vector<std::string>& args, Options& options,
                                      std::vector<std::string>& words) {
    using Valued = std::pair<std::string_view, std::optional<std::string>*>;
    const Valued valued[] = {{"--format", &options.format}, {"--mode", &options.mode}, {"--market", &options.market}};
    const auto slotOf = [&](std::string_view name) {
        const auto* found = std::ranges::find(valued, name, &Valued::first);
        return found == std::end(valued) ? nullptr : found->second;
    };
    // The library would take the next argument as the value of "--name="; it is the empty value.
    std::vector<std::string> given;
    for (const std::string& arg : args) {
        const bool emptyValue = arg.ends_with('=') && slotOf(std::string_view(arg).substr(0, arg.size() - 1));
        given.push_back(emptyValue ? arg.substr(0, arg.size() - 1) : arg);
        if (emptyValue) {
            given.emplace_back();
        }
    }
    std::vector<std::string> unread(given.rbegin(), given.rend());

    CLI::App app;
    app.set_help_flag();
    app.allow_extras();
    app.allow_windows_style_options(false);  // the library's default on Windows: "/name" would be an option, no path
    const auto repeated = [](std::string_view name) { return UsageError{join("选项重复：", name)}; };
    using Flag = std::pair<std::string_view, bool*>;
    const Flag flags[] = {{"--json", &options.json},
                          {"--dry-run", &options.dryRun},
                          {"--force", &options.force},
                          {"--names", &options.names}};
    for (const Flag& option : flags) {
        app.add_flag_callback(std::string(option.first),
                              [=, name = option.first, flag = option.second] {
                                  if (*flag) {
                                      throw repeated(name);
                                  }
                                  *flag = true;
                              })
            ->trigger_on_parse();
    }
    for (const Valued& option : valued) {
        app.add_option_function<std::string>(std::string(option.first),
                                             [=, name = option.first, slot = option.second](const std::string& value) {
                                                 if (*slot) {
                                                     throw repeated(name);
                                                 }
                                                 *slot = value;
                                             })
            ->trigger_on_parse();
    }
    app.add_option("words", words);

    std::optional<UsageError> error;
    try {
        app.parse(unread);
    } catch (const UsageError& repeat) {
        error = repeat;
    } catch (const CLI::ParseError&) {
        // A value missing at the end, or a value given to a flag (named below as an unknown option).
        std::optional<std::string>* slot = slotOf(given.back());
        error = unread.empty() && slot && *slot ? repeated(given.back()) : UsageError{join(given.back(), " 缺少值")};
    }

    // The library keeps unknown options for the end, and takes "-1" for a word and "--json=" for the flag:
    // whatever it read before "--" that starts with '-' and is none of ours is unknown, where it stands.
    const std::size_t read = error ? given.size() - unread.size() : given.size();
    for (std::size_t i = 0; i < read && given[i] != "--"; ++i) {
        const std::string& arg = given[i];
        if (slotOf(arg)) {
            ++i;
        } else if (arg.size() >= 2 && arg[0] == '-' && std::ranges::count(flags, arg, &Flag::first) == 0 &&
                   !slotOf(arg.substr(0, arg.find('=')))) {
            return UsageError{join("未知选项：", shownText(arg))};
        }
    }
    return error;
}

std::optional<UsageError> parse(const std::vector<std::string>& args, Invocation& inv) {
    Options options;
    std::vector<std::string> words;
    if (auto error = readOptions(args, options, words)) {
        return error;
    }

    if (words.empty()) {
        return UsageError{"缺少命令"};
    }
    const CommandShape* shape = nullptr;
    for (const CommandShape& candidate : kCommands) {
        if (words[0] == candidate.name) {
            shape = &candidate;
        }
    }
    if (shape == nullptr) {
        return UsageError{join("未知命令：", shownText(words[0]))};
    }
    inv.command = shape->command;

    if (shape->format) {
        if (!options.format) {
            return UsageError{"缺少 --format"};
        }
        auto f = formatNamed(*options.format);
        if (!f) {
            return UsageError{join("--format 的值无效：", shownText(*options.format))};
        }
        inv.format = *f;
    } else if (options.format) {
        return UsageError{join("--format 不用于 ", shape->name)};
    }

    if (shape->mode) {
        if (!options.mode) {
            return UsageError{"缺少 --mode"};
        }
        auto m = modeNamed(*options.mode);
        if (!m) {
            return UsageError{join("--mode 的值无效：", shownText(*options.mode))};
        }
        inv.mode = *m;
    } else if (options.mode) {
        return UsageError{"--mode 只用于 transfer 和 import"};
    }
    const bool dryRuns = shape->mode || inv.command == Command::Restore;
    if (options.dryRun && !dryRuns) {
        return UsageError{"--dry-run 只用于 transfer、import 和 restore"};
    }
    inv.dryRun = options.dryRun;
    if (options.force && inv.command != Command::Undo) {
        return UsageError{"--force 只用于 undo"};
    }
    inv.force = options.force;
    if (options.names && inv.command != Command::Stocks) {
        return UsageError{"--names 只用于 stocks"};
    }
    inv.names = options.names;

    if (options.market) {
        if (inv.command != Command::Import) {
            return UsageError{"--market 只用于 import"};
        }
        inv.market = marketFromOption(*options.market);
        if (!inv.market) {
            return UsageError{join("--market 的值无效：", shownText(*options.market))};
        }
    }

    const bool listing =
        inv.command == Command::Pools || inv.command == Command::Stocks || inv.command == Command::History;
    if (options.json && !listing && !options.dryRun) {
        return UsageError{dryRuns ? "--json 只用于 --dry-run" : "--json 只用于 pools、stocks、history 和 --dry-run"};
    }
    inv.json = options.json;

    inv.operands.assign(words.begin() + 1, words.end());
    if (inv.operands.size() != shape->operands) {
        return UsageError{words[0] + " 需要 " + std::to_string(shape->operands) + " 个参数，收到 " +
                          std::to_string(inv.operands.size()) + " 个"};
    }

    if (inv.command == Command::Restore) {
        const std::string& n = inv.operands[1];
        int number = 0;
        bool digits = !n.empty() && n.size() <= 9 && n[0] != '0';
        for (const char c : n) {
            digits = digits && c >= '0' && c <= '9';
            if (digits) {
                number = number * 10 + (c - '0');
            }
        }
        if (!digits) {
            return UsageError{join("N 应为 history 所列的版本号（1、2、……）：", shownText(n))};
        }
        inv.version = number;
    }

    // The kind of a list goes by its name alone, so a wrong one is known before any file is read.
    if (inv.command == Command::Import || inv.command == Command::Export) {
        const std::string& list = inv.command == Command::Import ? inv.operands[0] : inv.operands[2];
        inv.listKind = codeListKind(list);
        if (inv.listKind == CodeListKind::None) {
            return UsageError{
                join(inv.command == Command::Import ? "LIST_FILE：" : "OUT_FILE：", messages::kCodeListUnknownKind)};
        }
    }
    return std::nullopt;
}

// The usage cut down to one command: its synopsis, then of the notes the command's own and those of the
// options and operands it names, then the closing notes. Read from the usage itself, so that a command
// added there has its help at once. Without a command, the whole usage.
std::string commandUsage(const std::vector<std::string>& args) {
    std::string_view command;
    for (const std::string& arg : args) {
        if (arg == "--") {
            break;
        }
        for (const CommandShape& shape : kCommands) {
            if (command.empty() && arg == shape.name) {
                command = shape.name;
            }
        }
    }
    if (command.empty()) {
        return std::string(kUsage);
    }

    // The parts of the usage between blank lines: the synopses, the notes, the closing notes.
    std::vector<std::vector<std::string_view>> parts(1);
    for (std::string_view rest = kUsage; !rest.empty();) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (line.empty()) {
            parts.emplace_back();
        } else {
            parts.back().push_back(line);
        }
    }

    std::string out;
    std::string synopsis;
    const std::string ownSynopsis = join(join("  tessivar-cli ", command), " ");
    for (std::string_view line : parts[0]) {
        if (line.starts_with(ownSynopsis) || !line.starts_with("  ")) {
            out += line;
            out += '\n';
            synopsis += line;
        }
    }
    // A note starts at the indent with its name; its further lines are indented deeper.
    bool keep = false;
    std::string notes;
    for (std::size_t p = 1; p + 1 < parts.size(); ++p) {
        for (std::string_view line : parts[p]) {
            if (!line.starts_with("   ")) {
                const std::string_view body = line.substr(std::min<std::size_t>(2, line.size()));
                const std::string_view name = body.substr(0, body.find(' '));
                const bool named = name.starts_with('-') || (!name.empty() && name[0] >= 'A' && name[0] <= 'Z');
                keep = name == command || (named && synopsis.find(name) != std::string::npos);
            }
            if (keep) {
                notes += line;
                notes += '\n';
            }
        }
    }
    if (!notes.empty()) {
        out += '\n';
        out += notes;
    }
    if (parts.size() > 1) {
        out += '\n';
        for (std::string_view line : parts.back()) {
            out += line;
            out += '\n';
        }
    }
    return out;
}

class DiscardLines final : public PoolLines {
public:
    void removeAllLines() override {}
    void appendLine(const std::string&) override {}
};

}  // namespace

// The tree then serves the listing and every count. Only a regular file is read, so a FIFO or a
// device is unreadable at once instead of blocking or never ending.
FileState loadFile(const std::string& path, XmlTree& tree) {
    ReadFile file;
    const FileState state = loadFile(path, file, false);
    tree = std::move(file.tree);
    return state;
}

FileState loadFile(const std::string& path, ReadFile& file, bool keepBytes) {
    if (path.empty()) {
        return FileState::Missing;
    }
    std::string bytes;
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
    return file.tree.lastParse().placed() ? FileState::Malformed : FileState::Unreadable;
}

namespace {

enum class PoolMatch { Found, Missing, Shared };

PoolMatch findPool(const PoolTable& table, const std::string& pool, std::size_t& index) {
    constexpr std::string_view kIdPrefix = "id:";
    if (std::string_view(pool).starts_with(kIdPrefix)) {
        std::string id;
        if (!utf8ToGbk(std::string_view(pool).substr(kIdPrefix.size()), id)) {
            return PoolMatch::Missing;  // no pool of the file can carry an id its code page cannot spell
        }
        int found = 0;
        for (std::size_t i = 0; i < table.size(); ++i) {
            if (table[i].id == id) {
                if (found++ == 0) {
                    index = i;
                }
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

}  // namespace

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

// The library's own writer would spell TAB as \t, hex in lower case, leave DEL and C1 as they are,
// and throw on bytes that are not UTF-8.
void appendJson(std::string& out, const nlohmann::ordered_json& value) {
    if (value.is_object()) {
        out += '{';
        for (auto member = value.begin(); member != value.end(); ++member) {
            if (member != value.begin()) {
                out += ',';
            }
            appendJsonString(out, member.key());
            out += ':';
            appendJson(out, member.value());
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            appendJson(out, value[i]);
        }
        out += ']';
    } else if (value.is_string()) {
        appendJsonString(out, value.get_ref<const std::string&>());
    } else {
        out += value.dump();  // a number, null
    }
}

int Streams::fail(std::string_view message) {
    err += message;
    err += '\n';
    return kExitFailed;
}

bool fileTextAsUtf8(std::string_view bytes, std::string& utf8) {
    return gbkToUtf8(bytes, utf8);
}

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
    DiscardLines lines;
    listPoolCatalogue(tree, lines, table, format);
    return true;
}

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

bool loadPool(const Invocation& inv, XmlTree& tree, std::string& poolPath, Streams& s) {
    PoolTable table;
    if (!listFile(inv.operands[0], inv.format, tree, table, s)) {
        return false;
    }
    auto index = resolvePool(table, inv.operands[1], "", s);
    if (!index) {
        return false;
    }
    poolPath = table[*index].poolPath;
    return true;
}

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
    row = copyPoolRow(table, static_cast<int>(*index) + 1, file);
    return true;
}

namespace {

int listPools(const Invocation& inv, Streams& s) {
    XmlTree tree;
    PoolTable table;
    if (!listFile(inv.operands[0], inv.format, tree, table, s)) {
        return kExitFailed;
    }
    // One converter for the whole listing: tens of thousands of names must not each open one.
    GbkToUtf8 names;
    if (inv.json) {
        auto pools = nlohmann::ordered_json::array();
        for (const PoolRow& row : table) {
            pools.push_back({{"path", std::string(names.shown(row.poolPath))},
                             {"cell", std::string(names.shown(row.cellName))},
                             {"id", std::string(names.shown(row.id))},
                             {"type", std::string(names.shown(row.type))},
                             {"text", std::string(names.shown(row.text))},
                             {"count", countPoolStocks(inv.format, tree, row.poolPath)}});
        }
        appendJson(s.out, pools);
        s.out += '\n';
        return kExitOk;
    }
    for (const PoolRow& row : table) {
        s.out += listField(names.shown(row.poolPath));
        s.out += '\t';
        s.out += listField(names.shown(row.id));
        s.out += '\t';
        s.out += listField(names.shown(row.text));
        s.out += '\t';
        s.out += std::to_string(countPoolStocks(inv.format, tree, row.poolPath));
        s.out += '\n';
    }
    return kExitOk;
}

int countPool(const Invocation& inv, Streams& s) {
    XmlTree tree;
    std::string poolPath;
    if (!loadPool(inv, tree, poolPath, s)) {
        return kExitFailed;
    }
    s.out += std::to_string(countPoolStocks(inv.format, tree, poolPath));
    s.out += '\n';
    return kExitOk;
}

int transfer(const Invocation& inv, Streams& s) {
    const std::string& sourceFile = inv.operands[0];
    const std::string& sourcePool = inv.operands[1];
    const std::string& targetFile = inv.operands[2];
    const std::string& targetPool = inv.operands[3];

    // The engine's order: both files exist, target first, then both read. The trees go on to the
    // engine; a source that is the target is read once, as the target.
    DiscardLines lines;
    PoolTable targetTable;
    PoolTable sourceTable;
    ReadFiles files;
    {
        const FileState target = loadFile(targetFile, files.target, true);
        const bool sourceIsTarget = target == FileState::Ok && sameFile(sourceFile, targetFile);
        const FileState source = sourceIsTarget ? target : loadFile(sourceFile, files.source, false);
        if (target == FileState::Missing) {
            return s.fail(transferMessage(TransferResult::TargetFileMissing));
        }
        if (source == FileState::Missing) {
            return s.fail(transferMessage(TransferResult::SourceFileMissing));
        }
        if (target == FileState::Device || source == FileState::Device) {
            return s.fail(transferMessage(TransferResult::DeviceName));
        }
        if (target == FileState::InUse) {
            return s.fail(transferMessage(TransferResult::TargetInUse));
        }
        if (target == FileState::Unreadable) {
            return s.fail(transferMessage(TransferResult::TargetFileUnreadable));
        }
        if (target == FileState::Malformed) {
            return s.fail(transferMessage(TransferResult::TargetFileMalformed, files.target.tree.lastParse().at));
        }
        if (source == FileState::InUse) {
            return s.fail(transferMessage(TransferResult::SourceInUse));
        }
        if (source == FileState::Unreadable) {
            return s.fail(transferMessage(TransferResult::SourceFileUnreadable));
        }
        if (source == FileState::Malformed) {
            return s.fail(transferMessage(TransferResult::SourceFileMalformed, files.source.tree.lastParse().at));
        }
        listPoolCatalogue(files.target.tree, lines, targetTable, inv.format);
        if (sourceIsTarget) {
            sourceTable = targetTable;
        } else {
            listPoolCatalogue(files.source.tree, lines, sourceTable, inv.format);
        }
    }
    auto targetIndex = resolvePool(targetTable, targetPool, "目标", s);
    if (!targetIndex) {
        return kExitFailed;
    }
    auto sourceIndex = resolvePool(sourceTable, sourcePool, "来源", s);
    if (!sourceIndex) {
        return kExitFailed;
    }

    const PoolRow targetRow = copyPoolRow(targetTable, static_cast<int>(*targetIndex) + 1, targetFile);
    const PoolRow sourceRow = copyPoolRow(sourceTable, static_cast<int>(*sourceIndex) + 1, sourceFile);
    if (inv.dryRun) {
        return previewTransfer(inv, targetRow, sourceRow, std::move(files), s);
    }
    TextPosition faultAt;
    const TransferResult result = transferFromRead(inv.format, targetRow, TransferSource::pool(sourceRow), inv.mode,
                                                   std::move(files), {}, &faultAt);
    if (result != TransferResult::Done) {
        return s.fail(transferMessage(result, faultAt));
    }
    return kExitOk;
}

int dispatch(const std::vector<std::string>& args, std::string& out, std::string& err) {
    for (const std::string& arg : args) {
        if (arg == "--") {
            break;
        }
        if (arg == "--help") {
            out += commandUsage(args);
            return kExitOk;
        }
        if (arg == "--version") {
            out += "tessivar-cli " TESSIVAR_VERSION_TEXT "\n";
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
        case Command::Stocks:
            return listStocks(inv, s);
        case Command::Transfer:
            return transfer(inv, s);
        case Command::Import:
            return importList(inv, s);
        case Command::Export:
            return exportPool(inv, s);
        case Command::Undo:
            return undo(inv, s);
        case Command::History:
            return listHistory(inv, s);
        case Command::Restore:
            return restore(inv, s);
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
