#pragma once
// Moving the stocks of one status pool into another: 覆盖, 追加, 交集.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pools/pool_catalogue.h"
#include "xml/xml_tree.h"

namespace tessivar {

// The item values of the operation drop-down list.
enum class MergeMode : int { Overwrite = 1, Append = 2, Intersect = 3 };

// A copy of a PoolRow in its column order (1 filePath … 6 text), column 1 holding the side's file path.
using TransferRow = std::vector<std::string>;
inline constexpr int kPoolRowColumns = 6;

// Columns 1 … columnCount of row (1-based) of table; empty texts past the table's end.
TransferRow copyPoolRow(const PoolTable& table, int row, int columnCount);

// Runs the window's pending events from inside long loops; may be empty.
using PendingEvents = std::function<void()>;

enum class TransferResult {
    Done,
    TargetFileMissing,
    SourceFileMissing,
    TargetFileUnreadable,
    SourceFileUnreadable,
    TargetPoolChanged,
    SourcePoolChanged,
    TargetNotSaved,
    TargetReadOnly,          // mode bits or the read-only attribute forbid writing
    TargetInUse,             // another program holds the file open against writing
    TargetChangedMeanwhile,  // changed on disk between the load and the replace
    TransferRunning,         // another transfer holds the folder's lock
    TargetNotReadBack,       // the new text would not read back as the tree that was saved
    TargetTooLarge,          // the new text would pass the output bound
    TargetNameTooLong,       // no room for the ".bak" name
    BackupNotAFile,          // the ".bak" entry is no regular file and cannot be replaced
    SourceIsBackup,          // the source is the target's undo copy
    OutOfMemory,
};

// The whole transfer, or nothing: no file is written unless every check passes, and the target
// is replaced in one step after its old content was kept beside it as path + ".bak".
TransferResult transferPool(PoolFormat format, const TransferRow& target, const TransferRow& source, MergeMode mode,
                            const PendingEvents& pendingEvents = {});

std::vector<std::string> fieldList(PoolFormat format);

struct StockKey {
    std::string key1;
    std::string key2;
    int mark = 0;
};

// Keys of the first n children of the pool node, in child order.
std::vector<StockKey> readPoolKeys(const XmlTree& tree, std::string_view poolPath, int n, PoolFormat format,
                                   const PendingEvents& pendingEvents = {});

// Empties a loaded pool (a 通达信 header child stays); false when the pool node is not found.
bool clearTargetPool(PoolFormat format, XmlTree& target, std::string_view poolPath);

// Of every group of entries with equal keys only the last survives, in order.
void dedupeAppended(XmlTree& target, std::string_view poolPath, PoolFormat format, int n,
                    const PendingEvents& pendingEvents = {});

// Keeps the target entries whose key occurs in the source pool (and a 通达信 header child).
void intersectWithSource(XmlTree& target, const XmlTree& source, std::string_view targetPoolPath,
                         std::string_view sourcePoolPath, PoolFormat format, int targetCount, int sourceCount,
                         const PendingEvents& pendingEvents = {});

}  // namespace tessivar
