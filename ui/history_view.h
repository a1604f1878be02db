#pragma once
// What the history window shows of a file's versions, and the texts of undoing and restoring in the
// window. Texts are UTF-8.

#include <string>
#include <string_view>
#include <vector>

#include "platform/history.h"
#include "transfer/restore.h"
#include "transfer/undo.h"

namespace tessivar::ui {

// One version as a line of the history window: 时间, 操作, 状态池, 执行前→执行后.
struct HistoryRow {
    std::string time;
    std::string action;
    std::string pool;
    std::string counts;
    // Which version the row is: numbers move with every later change, the version's path does not.
    std::string versionPath;
};

struct HistoryListing {
    std::string file;              // the file's path, as its side shows it
    std::string title;             // the window's title
    std::string summary;           // the line above the rows: what the last 恢复 did, or how many versions there are
    std::vector<HistoryRow> rows;  // newest first
};

// The versions of file as they are now; summary counts them unless one is given.
HistoryListing listHistory(const std::string& file, std::string summary = {});
HistoryRow historyRow(const HistoryVersion& version);

// 2026-12-25T14:03:07+08:00 as 2026-12-25 14:03:07; any other text as it is.
std::string shownTime(std::string_view rfc3339);
// The 操作 column: 覆盖/追加/交集 for a transfer by its mode, 导入, 撤销, 恢复, 编辑 ... ; an action this
// build does not know shows as the journal spells it.
std::string actionWord(const ChangeRecord& record);

// The last part of a path, after its last "/" or "\".
std::string lastPathPart(const std::string& path);

// The question before a forced undo (NotRecorded, ChangedSince): why it was refused, then the file and the
// time of the change it would undo.
std::string forcedUndoQuestion(const UndoCheck& check);
// The question before 恢复: each pool whose count changes (now → after), then the version's time.
std::string restoreQuestion(const std::string& fileName, const std::string& time,
                            const std::vector<PoolCountChange>& pools);
std::string restoreDoneMessage(const std::string& fileName, const std::string& time);

}  // namespace tessivar::ui
