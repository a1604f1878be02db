#pragma once
// A pool's stocks written out as a code list: the one routine behind the command line's export and the
// window's 导出…. The list file is a change like any other: written under its folder's lock, in one
// rename, never through a link, with the text it replaces kept as a version.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "pools/code_list.h"
#include "pools/pool_entries.h"
#include "pools/pool_format.h"

namespace tessivar {

enum class ExportResult {
    Done,
    UnknownKind,        // the name ends in no list's or workbook's extension
    NotWritten,         // the entries do not make a list (ExportOutcome::written tells why)
    OntoPoolFile,       // the pool file itself, also reached through a link
    OntoOwnFile,        // the pool's .bak or .undo, a folder's lock, the journal or a version
    OntoBlock,          // 自选股 or a block its folder's blocknew.cfg lists: a transfer writes those
    NotAFile,           // a folder, a FIFO or a device stands at the name
    ReadOnlyOrHeld,     // mode bits or the read-only attribute forbid writing, or another program holds it
    Unreadable,         // a file stands there that cannot be read, so its text could not be kept
    ChangedMeanwhile,   // another program wrote the file between its read and its replacement
    TransferRunning,    // another command holds the folder's lock
    LockNotAFile,       // something that is no regular file stands at the folder's lock
    HistoryNotAFolder,  // something that is no folder stands at the folder's .tessivar-history
    NotSaved,
};

struct ExportRequest {
    PoolFormat format = PoolFormat::Tdx;
    std::string poolFile;  // as the user gave it
    std::string poolId;    // the pool file's own bytes (GBK)
    std::string poolText;
    std::string outFile;  // as the user gave it; its extension tells the kind of list
};

struct ExportOutcome {
    ExportResult result = ExportResult::NotSaved;
    CodeListWrite written;  // NotWritten: what stopped the list
    std::size_t stocks = 0;
};

// Writes entries (the pool's, in file order) to request.outFile. Nothing is written unless every check
// passes; on anything but Done the file at outFile is as it was.
ExportOutcome exportPoolTo(const ExportRequest& request, const EntryValues& entries, const FileTextToUtf8& toUtf8);
inline ExportOutcome exportPoolTo(const ExportRequest& request, const std::vector<EntryRecord>& entries,
                                  const FileTextToUtf8& toUtf8) {
    return exportPoolTo(request, RecordValues(entries), toUtf8);
}

// Whether an export can write to path, going by its extension alone: .blk, .txt, .csv or .xlsx.
bool isExportName(std::string_view path);

// What the front ends say, UTF-8: for Done which pool went to which file.
std::string exportMessage(const ExportRequest& request, const ExportOutcome& outcome, const FileTextToUtf8& toUtf8);

namespace messages {

inline constexpr std::string_view kExportUnknownKind = "导出文件只能是 .blk、.txt、.csv 或 .xlsx 文件";
inline constexpr std::string_view kExportOntoPool = "导出文件不能是状态池文件本身，请换一个文件名";
inline constexpr std::string_view kExportOntoOwnFile = "导出文件不能是本工具的备份、锁或历史文件，请换一个文件名";
inline constexpr std::string_view kExportOntoBlock =
    "导出文件是通达信的自选股或自定义板块，导出会覆盖它；请换一个文件名，或用转移把股票写入该板块";
inline constexpr std::string_view kExportNotAFile = "导出文件的位置上是文件夹或设备，不是文件，请换一个文件名";
inline constexpr std::string_view kExportReadOnlyOrHeld =
    "导出文件正被其他程序使用或是只读的，请关闭该程序或取消只读后再导出";
inline constexpr std::string_view kExportUnreadable = "导出文件已存在但无法读取，未覆盖，请换一个文件名";
inline constexpr std::string_view kExportChangedMeanwhile = "导出文件在导出中被其他程序改动，未覆盖，请重新导出";
inline constexpr std::string_view kExportTransferRunning = "另一个转移正在改写该文件夹中的文件，请稍后再导出";
inline constexpr std::string_view kExportLockNotAFile =
    "文件夹中的锁文件 .tessivar.lock 不是普通文件，请删除它后再导出";
inline constexpr std::string_view kExportHistoryNotAFolder =
    "文件夹中的 .tessivar-history 不是文件夹，无法保留导出前的内容，请移走它后再导出";
inline constexpr std::string_view kExportNotSaved = "导出文件无法保存，请检查磁盘空间和写入权限";

}  // namespace messages

}  // namespace tessivar
