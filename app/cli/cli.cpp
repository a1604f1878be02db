// The command line's entry: the usage, the table of commands and the routing of each to its handler.

#include "app/cli/cli.h"

#include <algorithm>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/cli_parse.h"
#include "app/cli/cli_parts.h"
#include "app/cli/text.h"
#include "tessivar_version.h"

namespace tessivar::cli {

namespace {

// Carries one invocation from the process arguments to an exit status. run fetches the arguments,
// runCommand turns exceptions from the handlers into a status and a fixed message, and dispatch
// picks the handler: help and version first, then the block commands, then the parsed ones.
// Handlers fill two strings that run writes out at the end, so a command that throws can still
// have its partial output dropped. The usage text is also data: commandUsage cuts it up by its
// blank lines and indents, so its layout has to stay regular.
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
    "  tessivar-cli remove [--dry-run [--json]] --format tdx|dzh [--market sh|sz|bj] FILE POOL CODE…\n"
    "  tessivar-cli add [--dry-run [--json]] --format tdx|dzh [--market sh|sz|bj] FILE POOL CODE…\n"
    "  tessivar-cli move --format tdx|dzh [--market sh|sz|bj] FILE POOL CODE --to N\n"
    "  tessivar-cli blocks DIR [--json]\n"
    "  tessivar-cli block new DIR NAME | rename DIR STEM NAME | delete DIR STEM\n"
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
    "  export     把状态池的股票写成代码列表或表格，格式由 OUT_FILE 的扩展名决定：.blk、.txt、.csv 或 .xlsx\n"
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
    "  remove     从状态池删除这些股票的每个条目，其余保持顺序；CODE 的写法同代码列表\n"
    "             （例如 SH600000、600000.SH、1600000），--market 给未写市场的 6 位代码\n"
    "  add        把这些股票按导入追加的方式加到状态池末尾；已在池中的股票保持原位不动\n"
    "  move       把这支股票（它在池中的第一个条目）移到第 N 位，--to 1 为第一位\n"
    "  blocks     通达信板块目录 DIR（blocknew、它的 blocknew.cfg、T0002 或通达信目录）的板块，自选股在前，\n"
    "             每个一行：STEM TAB 名称 TAB 股票数量；--json 输出一个 JSON 数组，键为 stem、name、count、file\n"
    "  block      new 新建板块并输出它的 STEM；rename 重命名；delete 删除（板块文件存入历史）；\n"
    "             count、stocks、transfer（任一侧）、import（目标）、export、remove、add 和 move 的 FILE\n"
    "             可为板块目录 DIR，POOL 为 block:STEM；另一侧没有状态池时可不写 --format；板块的 history、\n"
    "             undo、restore 用它的 .blk 文件\n"
    "  POOL       pools 所列的状态池路径（例如 @1/@1/@3/@2），或 id:VALUE（id 为 VALUE 的唯一状态池）\n"
    "\n"
    "  退出状态：0 成功；1 文件、状态池、代码列表或转移失败，或输出无法写入（标准错误输出一行原因）；\n"
    "  2 用法错误。通达信正在运行时，改写通达信的文件前在标准错误输出一行警告，退出状态不变。\n"
    "  输出为 UTF-8；在 Windows 上，输出到控制台时按控制台的编码显示，重定向到文件或管道时为 UTF-8。\n";

// These messages carry no line end; the places that print them add it.
constexpr std::string_view kOutOfMemory = "内存不足，命令未完成";
constexpr std::string_view kUnexpected = "发生意外错误，命令未完成";
constexpr std::string_view kOutputFailed = "输出无法写入，请检查磁盘空间或输出位置";

// A new command: its Command and handler in cli_parts.h, its line in the usage, its shape here, its case
// in dispatch.
constexpr CommandShape kCommands[] = {
    {"pools", Command::Pools, 1, true, false},      {"count", Command::Count, 2, true, false},
    {"stocks", Command::Stocks, 2, true, false},    {"transfer", Command::Transfer, 4, true, true},
    {"import", Command::Import, 3, true, true},     {"export", Command::Export, 3, true, false},
    {"undo", Command::Undo, 1, false, false},       {"history", Command::History, 1, false, false},
    {"restore", Command::Restore, 2, false, false}, {"remove", Command::Remove, 3, true, false, true},
    {"add", Command::Add, 3, true, false, true},    {"move", Command::Move, 3, true, false},
};

// The usage cut down to one command: its synopsis, then of the notes the command's own and those of the
// options and operands it names, then the closing notes. Read from the usage itself, so that a command
// added there has its help at once. Without a command, the whole usage.
std::string commandUsage(const std::vector<std::string>& args) {
    // A view into the static names of kCommands, not into args. Empty means that no command has
    // been found.
    std::string_view command;
    for (const std::string& arg : args) {
        // Words after the marker are operands, so "--help -- pools" gives the whole usage, not the
        // help of pools.
        if (arg == "--") {
            break;
        }
        for (const CommandShape& shape : kCommands) {
            // The first match stays because command is then no longer empty: "stocks count --help"
            // is the help of stocks. blocks and block are not in the table, so "blocks --help"
            // gives the whole usage.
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
    // Each blank line opens a new part, starting from the one empty part above. A last line
    // without a line end makes find return npos, and the whole rest is then taken and removed,
    // which ends the loop.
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
    // The space at the end matches the command as a whole word, so a name that merely begins
    // another one does not pick up that line.
    const std::string ownSynopsis = join(join("  tessivar-cli ", command), " ");
    for (std::string_view line : parts[0]) {
        // A line without the indent is the heading and is kept for each command. A synopsis has to
        // be one line of text, as that of transfer is although its literal is split in two; a
        // continuation line would not match here and would be lost.
        if (line.starts_with(ownSynopsis) || !line.starts_with("  ")) {
            out += line;
            out += '\n';
            synopsis += line;
        }
    }
    // A note starts at the indent with its name; its further lines are indented deeper.
    bool keep = false;
    std::string notes;
    // Skips the synopses in the first part and the closing notes in the last one, which is added
    // separately below.
    for (std::size_t p = 1; p + 1 < parts.size(); ++p) {
        for (std::string_view line : parts[p]) {
            // Three spaces mark a further line of the note before it, which keeps that note's
            // decision. The min matters for a line of one character, where substr(2) would throw.
            if (!line.starts_with("   ")) {
                const std::string_view body = line.substr(std::min<std::size_t>(2, line.size()));
                const std::string_view name = body.substr(0, body.find(' '));
                // Options start with a dash and operands with a capital; other names have to equal
                // the command. The search is by substring and minds case: for import, POOL is
                // found inside TARGET_POOL and its note is kept, while for pools neither POOL nor
                // --mode occurs in the synopsis and both notes are left out.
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
    // With a single part, back() would be the synopses again.
    if (parts.size() > 1) {
        out += '\n';
        for (std::string_view line : parts.back()) {
            out += line;
            out += '\n';
        }
    }
    return out;
}

int dispatch(const std::vector<std::string>& args, std::string& out, std::string& err) {
    for (const std::string& arg : args) {
        if (arg == "--") {
            break;
        }
        // Looked for in all words before the marker and ahead of any parsing, so "transfer --help"
        // works without its operands. Whichever of --help and --version comes first wins.
        if (arg == "--help") {
            out += commandUsage(args);
            return kExitOk;
        }
        if (arg == "--version") {
            out += "tessivar-cli " TESSIVAR_VERSION_TEXT "\n";
            return kExitOk;
        }
    }
    // Has to run before parse, whose table lacks blocks and block. An empty result means the words
    // are not a block command and nothing has been printed yet.
    if (std::optional<int> status = runBlockCommand(args, out, err)) {
        return *status;
    }
    Invocation inv;
    if (auto error = parse(args, kCommands, inv)) {
        err += error->reason;
        err += "\n\n";
        err += kUsage;
        return kExitUsage;
    }
    Streams s{out, err};
    // The warning goes to err before any file work starts and leaves the status as it is.
    warnWhileTdxRuns(inv, s);
    // Takes transfer, import and export when one of their pools is a block; without a result the
    // command goes on to the ordinary handlers below.
    if (std::optional<int> status = runBlockTransfer(inv, s)) {
        return *status;
    }
    // Without a default label a compiler can point out a Command that has no case here. The return
    // after the switch covers a value outside the listed ones.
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
        case Command::Remove:
        case Command::Add:
        case Command::Move:
            return editStocks(inv, s);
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
        // Replaces err rather than adding to it, so a warning or half a message written before the
        // exception is dropped too.
        err.assign(kOutOfMemory);
        err += '\n';
        return kExitFailed;
    } catch (...) {
        out.clear();
        err.assign(kUnexpected);
        err += '\n';
        return kExitFailed;
    }
    // Reached on the normal path only; the handlers above return fixed text.
    err = validUtf8(err);
    return status;
}

int run(int argc, char** argv) {
    try {
        std::string out;
        std::string err;
        int status = runCommand(programArguments(argc, argv), out, err);
        // A failed write makes the status 1 even if the command did its work: "block new" may have
        // made the block although its STEM could not be printed. What the command itself reported
        // in err still comes first.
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
            // The inner try keeps a second failure from leaving run, so the caller gets a status
            // in either case.
            writeError(kOutOfMemory);
            writeError("\n");
        } catch (...) {
        }
        return kExitFailed;
    }
}

}  // namespace tessivar::cli
