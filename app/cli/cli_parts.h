#pragma once
// The command line's pieces shared by its files: the parsed invocation, the streams, file loading
// and pool lookup, and each command's handler (routed in cli.cpp).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "pools/block_folder.h"
#include "pools/code_list.h"
#include "pools/pool_catalogue.h"
#include "transfer/transfer.h"
#include "transfer/transfer_plan.h"
#include "xml/xml_tree.h"

namespace tessivar::cli {

class ShownNames;

enum class Command { Pools, Count, Stocks, Transfer, Import, Export, Undo, History, Restore, Remove, Add, Move };

struct Invocation {
    Command command = Command::Pools;
    PoolFormat format = PoolFormat::Tdx;
    MergeMode mode = MergeMode::Overwrite;
    std::optional<Market> market;
    CodeListKind listKind = CodeListKind::None;  // import: of LIST_FILE, export: of OUT_FILE
    bool json = false;
    bool dryRun = false;
    bool names = false;                 // stocks: each stock's name as a third field
    bool force = false;                 // undo: also what the history cannot vouch for
    int version = 0;                    // restore: N, 1 = the newest
    std::size_t position = 0;           // move: --to N, 1 = the first
    std::vector<std::string> operands;  // after the command
};

inline std::string join(std::string_view a, std::string_view b) {
    std::string s(a);
    s += b;
    return s;
}

struct Streams {
    std::string& out;
    std::string& err;

    int fail(std::string_view message);
};

// InUse: another program holds the file open against reading (a stock program that is running);
// Malformed: read, but no document, at the place the tree's lastParse gives; Device: a reserved name of
// Windows.
enum class FileState { Ok, Missing, Unreadable, InUse, Malformed, Device };

// The catalogue's listing of a file without its lines: the command line prints its own.
class DiscardLines final : public PoolLines {
public:
    void removeAllLines() override {}
    void appendLine(const std::string&) override {}
};

// Reads and parses the file once; only a regular file is read.
FileState loadFile(const std::string& path, XmlTree& tree);
// The same for a file a transfer will be handed; keepBytes for its target, whose bytes the save compares.
FileState loadFile(const std::string& path, ReadFile& file, bool keepBytes);

// Loads FILE and lists it as a drop would; false (with the message given) when the file is missing
// or unreadable.
bool listFile(const std::string& path, PoolFormat format, XmlTree& tree, PoolTable& table, Streams& s);

// The pool POOL names in table; prefix says which side in a message ("" or "来源" / "目标").
std::optional<std::size_t> resolvePool(const PoolTable& table, const std::string& pool, std::string_view prefix,
                                       Streams& s);

// FILE loaded once and listed, and the path of its pool POOL (the command's first two operands).
bool loadPool(const Invocation& inv, XmlTree& tree, std::string& poolPath, Streams& s);

// Lists the target file and finds its pool in the engine's order of messages; the row carries the
// file path as given, read holds the file for the engine.
bool targetRow(const Invocation& inv, const std::string& file, const std::string& pool, PoolRow& row, ReadFile& read,
               Streams& s);

void appendJsonString(std::string& out, std::string_view utf8);
// The value as JSON, its strings (keys too) written by appendJsonString, so that every text is escaped
// alike.
void appendJson(std::string& out, const nlohmann::ordered_json& value);

// A converter for the core's messages and CSV values: the file's code page to UTF-8.
bool fileTextAsUtf8(std::string_view bytes, std::string& utf8);

int listPools(const Invocation& inv, Streams& s);
int countPool(const Invocation& inv, Streams& s);
int listStocks(const Invocation& inv, Streams& s);
// A dry run's answer: the counts line, then one line per added and removed stock; or the JSON.
// names: those shown beside the JSON's entries.
int printPlan(const Invocation& inv, const TransferPlan& plan, const ShownNames& names, Streams& s);
// A change of a block ended: its refusal (problem, else the result's message), nothing more for a change made,
// or a dry run's plan in 通达信's fields with the names of the files given.
int blockChangeEnded(const Invocation& inv, TransferResult result, const std::string& problem, const TransferPlan& plan,
                     const ShownNames& names, Streams& s);
// remove, add and move: FILE POOL CODE….
int editStocks(const Invocation& inv, Streams& s);
int transfer(const Invocation& inv, Streams& s);
int exportPool(const Invocation& inv, Streams& s);
int importList(const Invocation& inv, Streams& s);
// The dry run of transfer, given the rows the transfer found and the files it read.
int previewTransfer(const Invocation& inv, const PoolRow& target, const PoolRow& source, ReadFiles files, Streams& s);
int undo(const Invocation& inv, Streams& s);
int listHistory(const Invocation& inv, Streams& s);
int restore(const Invocation& inv, Streams& s);
// 通达信 reads its blocks and pools at start-up and may write them back when it exits.
inline constexpr std::string_view kTdxRunningWarning = "警告：通达信正在运行，它退出时可能覆盖这次改动";
// Whether the command is to write a file 通达信 may hold in memory: a 通达信 pool, a block, the cfg.
bool writesTdxFile(const Invocation& inv);
// The warning on standard error when the command is to write a 通达信 file (a pool, a block, the cfg)
// while 通达信 runs; its status stays as it is.
void warnWhileTdxRuns(const Invocation& inv, Streams& s);
inline bool isBlockPool(std::string_view pool) {
    return pool.starts_with("block:");
}
// The block POOL (block:STEM, the stem in any letter case) of the blocknew folder DIR names (as blocks
// takes it); false, said, when there is none, or when writing and the folder may only be read.
bool blockNamed(const std::string& dir, std::string_view pool, bool writing, ListedBlock& block, Streams& s);
// transfer with a block on either side, import into a block and export of one; nothing for the others.
std::optional<int> runBlockTransfer(const Invocation& inv, Streams& s);
// The code list inv names (import's LIST_FILE) read with inv's --market; false, said, when it cannot be.
bool readListFile(const Invocation& inv, std::vector<ListedStock>& stocks, Streams& s);
// blocks, block new|rename|delete, and count or stocks of a block:STEM; nothing for any other command.
std::optional<int> runBlockCommand(const std::vector<std::string>& args, std::string& out, std::string& err);

}  // namespace tessivar::cli
