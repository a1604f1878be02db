#pragma once
// The window's own texts, UTF-8.

#include <string_view>

#include "transfer/transfer_messages.h"

namespace tessivar::ui::texts {

inline constexpr std::string_view kTitle = "Tessivar";
inline constexpr std::string_view kLayoutTdx = "通达信状态池_转移";
inline constexpr std::string_view kLayoutDzh = "大智慧状态池_转移";
inline constexpr std::string_view kModeOverwrite = "覆盖";
inline constexpr std::string_view kModeAppend = "追加";
inline constexpr std::string_view kModeIntersect = "交集";

// Initial captions.
inline constexpr std::string_view k标签1 = "类型";
inline constexpr std::string_view k标签7 = "操作方式";
inline constexpr std::string_view k按钮1 = "执行";
inline constexpr std::string_view k按钮1Busy = "执行中";
inline constexpr std::string_view k标签3 = "拖动文件到相应列表打开，注意文件格式，不自动检查";
inline constexpr std::string_view k合并点击1 = " 来源";
inline constexpr std::string_view k合并点击2 = " 目标";
inline constexpr std::string_view k选择框1 = "同步";
inline constexpr std::string_view k标签4 = "数量";
inline constexpr std::string_view k标签5 = "数量";
inline constexpr std::string_view k标签2 = "消息";
inline constexpr std::string_view k按钮2 = "清空";
inline constexpr std::string_view k标签10 = "来源文件";
inline constexpr std::string_view k标签11 = "目标文件";

// Messages in 标签2.
inline constexpr std::string_view kSourceFileOk = "来源文件OK";
inline constexpr std::string_view kTargetFileOk = "目标文件OK";
inline constexpr std::string_view kSourceFileWrong = "来源文件不正确";
inline constexpr std::string_view kTargetFileWrong = "目标文件不正确";
inline constexpr std::string_view kSelectBoth = "请 选中 两个表对应项！";
inline constexpr std::string_view kSyncRule = "两表 格式和数量 相同时使用";
inline constexpr std::string_view kTransferDone = messages::kTransferDone;
inline constexpr std::string_view kTargetFileMissing = messages::kTargetFileMissing;
inline constexpr std::string_view kSourceFileMissing = messages::kSourceFileMissing;
inline constexpr std::string_view kTargetFileUnreadable = messages::kTargetFileUnreadable;
inline constexpr std::string_view kSourceFileUnreadable = messages::kSourceFileUnreadable;
inline constexpr std::string_view kTargetPoolChanged = messages::kTargetPoolChanged;
inline constexpr std::string_view kSourcePoolChanged = messages::kSourcePoolChanged;
inline constexpr std::string_view kTargetNotSaved = messages::kTargetNotSaved;
inline constexpr std::string_view kSourceNoPools = "来源文件中没有该类型的状态池，请检查类型";
inline constexpr std::string_view kTargetNoPools = "目标文件中没有该类型的状态池，请检查类型";
inline constexpr std::string_view kSourceLoadFailed = "来源文件读取出错，请重试";
inline constexpr std::string_view kTargetLoadFailed = "目标文件读取出错，请重试";
inline constexpr std::string_view kReloaded = "已按新类型重新读取文件";
inline constexpr std::string_view kActionFailed = "操作出错，请重试";
inline constexpr std::string_view kTransferFailed = "执行出错，未完成，请重新拖入文件后再执行";
// While a transfer runs: "执行中，已完成 " + percent + "%，已用时 " + seconds + " 秒", and the close note once a
// close is asked for.
inline constexpr std::string_view kProgressPrefix = "执行中，已完成 ";
inline constexpr std::string_view kProgressPercent = "%，已用时 ";
inline constexpr std::string_view kProgressSuffix = " 秒";
inline constexpr std::string_view kClosingAfterTransfer = "；执行结束后关闭窗口";

// The error box when the main window cannot be created.
inline constexpr std::string_view kStartFailure = "主窗口创建失败，程序无法启动";

// Count label: "共有 " + n + " 支股票".
inline constexpr std::string_view kCountPrefix = "共有 ";
inline constexpr std::string_view kCountSuffix = " 支股票";
// Count label when the pool's file has gone or no longer reads (an empty pool shows 共有 0 支股票).
inline constexpr std::string_view kCountFileLost = "文件无法读取，请重新拖入";

// Each list's context menu.
inline constexpr std::string_view kOpenFile = "打开文件…";
inline constexpr std::string_view kShowStocks = "查看股票";
inline constexpr std::string_view kExport = "导出…";
inline constexpr std::string_view kRecentFiles = "最近打开";
inline constexpr std::string_view kRecentFileGone = "该文件已不存在，已从最近打开中移除";
// The open dialogs' titles.
inline constexpr std::string_view kOpenSourceTitle = "打开来源文件";
inline constexpr std::string_view kOpenTargetTitle = "打开目标文件";
// The guide F1 opens, beside the tool.
inline constexpr std::string_view kGuideFile = "使用说明.html";
// The open and save dialogs' filter names.
inline constexpr std::string_view kXmlFiles = "XML 文件 (*.xml)";
inline constexpr std::string_view kAllFiles = "所有文件 (*.*)";
inline constexpr std::string_view kPoolOrListFiles = "状态池或代码列表 (*.xml;*.blk;*.txt;*.csv)";
inline constexpr std::string_view kBlkFiles = "通达信自定义板块 (*.blk)";
inline constexpr std::string_view kTxtFiles = "文本代码列表 (*.txt)";
inline constexpr std::string_view kCsvFiles = "CSV 表格 (*.csv)";
inline constexpr std::string_view kXlsxFiles = "Excel 工作簿 (*.xlsx)";

// The stock window: its title is the pool's name + kStocksTitleSuffix, the line above the rows
// "共 N 支", while the filter box narrows them "共 N 支，符合 K 支".
inline constexpr std::string_view kStocksTitleSuffix = " 的股票";
inline constexpr std::string_view kStockCountPrefix = "共 ";
inline constexpr std::string_view kStockCountSuffix = " 支";
inline constexpr std::string_view kFilterMatchPrefix = "，符合 ";
inline constexpr std::string_view kFilterMatchSuffix = " 支";
// The filter box's hint while it is empty.
inline constexpr std::string_view kFilterHint = "代码或名称";
// The names' column, where the 通达信 install the file lies in gives names.
inline constexpr std::string_view kNameColumn = "名称";
// A preview's first column tells how each row differs from the pool as it is.
inline constexpr std::string_view kMarkColumn = "变化";
inline constexpr std::string_view kMarkAdded = "新增";
inline constexpr std::string_view kMarkRemoved = "移除";
inline constexpr std::string_view kMarkChanged = "改变";
inline constexpr std::string_view kMarkMoved = "移动";
// The stock window's edits in place: its menu, what 保存 and the paste tell, and the question on close.
inline constexpr std::string_view kStockRemove = "删除\tDel";
inline constexpr std::string_view kStockMoveUp = "上移\tAlt+↑";
inline constexpr std::string_view kStockMoveDown = "下移\tAlt+↓";
inline constexpr std::string_view kStockAdd = "添加…";
inline constexpr std::string_view kStockPaste = "粘贴\tCtrl+V";
inline constexpr std::string_view kStockSortIntoEdit = "排序";
inline constexpr std::string_view kStockUndo = "撤销\tCtrl+Z";
inline constexpr std::string_view kStockSave = "保存\tCtrl+S";
inline constexpr std::string_view kStockSend = "发送到目标池";
inline constexpr std::string_view kStockSendPreview = "发送到目标池（预览）";
inline constexpr std::string_view kStockAddPrompt = "输入股票代码，一行一个或以空格分隔：";
inline constexpr std::string_view kStockEditsStale = "状态池已被其他程序改动，未保存；请关闭此窗口后重新查看";
inline constexpr std::string_view kStockEditsNotSaved = "修改未能保存";
inline constexpr std::string_view kStockEditsSaved = "已保存";
inline constexpr std::string_view kStockSaveWhileTransfer = "正在执行，请在执行结束后保存";
inline constexpr std::string_view kStockSendWhileTransfer = "正在执行，请在执行结束后发送";
inline constexpr std::string_view kBlockEditsStale = "板块已被其他程序改动，未保存；请关闭此窗口后重新查看";
inline constexpr std::string_view kBlockLost = "板块无法读取，请重新打开板块目录";
inline constexpr std::string_view kStockNothingAdded = "这些股票已在状态池中";
inline constexpr std::string_view kBlockNothingAdded = "这些股票已在板块中";
inline constexpr std::string_view kStockNoCodes = "没有可添加的股票代码";
inline constexpr std::string_view kSelectTarget = "请选择目标池";
inline constexpr std::string_view kSendLayoutChanged = "类型已改变，请重新查看股票后再发送";
inline constexpr std::string_view kSentStocks = "选中的股票";
inline constexpr std::string_view kStockSaveQuestion = "有未保存的修改，是否保存？";
inline constexpr std::string_view kStocksPoolLost = "状态池无法读取，请重新拖入文件";

// A code list on the source side: its list line is "代码列表" TAB n " 支 " name (in the list's code page).
inline constexpr std::string_view kCodeListWord = "代码列表";
inline constexpr std::string_view kCodeListCount = " 支 ";
inline constexpr std::string_view kCodeListOk = "代码列表OK";
inline constexpr std::string_view kTargetTakesNoCodeList = "代码列表只能拖到来源列表，目标须是状态池文件";
inline constexpr std::string_view kCodeListChanged = "代码列表已变化，请重新拖入文件";

// 预览 of 执行's menu, and the stock window it opens: titled with the mode and both pools, "追加 自选股 →
// 短线观察（预览）", the line above the rows "执行前 N 支，执行后 M 支，新增 A 支，移除 R 支，改变 C 支".
inline constexpr std::string_view kPreview = "预览";
inline constexpr std::string_view kPreviewArrow = " → ";
inline constexpr std::string_view kPreviewTitleSuffix = "（预览）";

// 撤销上次执行 of the target list's menu.
inline constexpr std::string_view kUndo = "撤销上次执行";
// The 是 / 否 box when only a forced undo may go ahead: why, then the file and the time of the change.
inline constexpr std::string_view kUndoNotRecordedQuestion =
    "目标文件的备份（.bak）不是本工具的执行留下的，未撤销；确需撤销请点“是”";
inline constexpr std::string_view kUndoChangedSinceQuestion =
    "目标文件在上次执行后已被其他程序改动，撤销会丢失这些改动；确需撤销请点“是”";
inline constexpr std::string_view kUndoFileLine = "文件：";
inline constexpr std::string_view kUndoTimeLine = "上次执行：";
inline constexpr std::string_view kUndoNoTime = "没有记录";
inline constexpr std::string_view kUndoCancelled = "未撤销上次执行";
// The file changed while the box was open: what was confirmed is no longer what would be undone.
inline constexpr std::string_view kUndoChangedMeanwhile = "确认期间文件又有改动，未撤销，请重新撤销";

// 历史… of each list's menu, and its window: "<文件名> 的历史", the versions newest first.
inline constexpr std::string_view kHistory = "历史…";
inline constexpr std::string_view kHistoryTitleSuffix = " 的历史";
inline constexpr std::string_view kHistoryTime = "时间";
inline constexpr std::string_view kHistoryAction = "操作";
inline constexpr std::string_view kHistoryPool = "状态池";
inline constexpr std::string_view kHistoryCounts = "执行前→执行后";
inline constexpr std::string_view kHistoryNone = "这个文件还没有历史版本";
inline constexpr std::string_view kHistoryCountPrefix = "共 ";
inline constexpr std::string_view kHistoryCountSuffix = " 个版本，选中一个后点“恢复”可恢复到它执行前的内容";
inline constexpr std::string_view kRestore = "恢复";
inline constexpr std::string_view kRestoreNoCountChanges = "各状态池的股票数量都不变";
inline constexpr std::string_view kRestoreUndoable = "恢复后，撤销上次执行可退回。";
inline constexpr std::string_view kRestoreCancelled = "未恢复";
inline constexpr std::string_view kRestoreWhileRunning = "正在执行，请执行结束后再恢复";
inline constexpr std::string_view kRestoreVersionGone = "这个版本已不在历史中，请重新打开历史";
inline constexpr std::string_view kRestoreChangedMeanwhile = "确认期间文件又有改动，未恢复，请重新选择版本";

// 导出…
inline constexpr std::string_view kExportNoPool = "请先选中要导出的状态池";

// Blocks: a blocknew folder on either list.
inline constexpr std::string_view kOpenFolder = "打开文件夹…";
inline constexpr std::string_view kNewBlock = "新建板块…";
inline constexpr std::string_view kRenameBlock = "重命名…";
inline constexpr std::string_view kDeleteBlock = "删除板块";
// Takes back the folder's last 新建 / 重命名 / 删除 (blocknew.cfg with the block's file); again redoes it.
inline constexpr std::string_view kUndoBlockChange = "撤销板块改动";
inline constexpr std::string_view kExportToBlock = "导出到板块…";
inline constexpr std::string_view kBlockLinePrefix = "板块 ";
inline constexpr std::string_view kSourceBlocksOk = "来源板块目录OK";
inline constexpr std::string_view kTargetBlocksOk = "目标板块目录OK";
inline constexpr std::string_view kNewBlockPrompt = "新板块的名称：";
inline constexpr std::string_view kRenameBlockPrompt = "板块的新名称：";
inline constexpr std::string_view kExportBlockPrompt = "导出为新板块，名称：";
inline constexpr std::string_view kChooseBlockFolder = "选择通达信的板块目录（T0002\\blocknew）";
inline constexpr std::string_view kNotBlockFolder = "所选文件夹中没有通达信的板块目录";
inline constexpr std::string_view kNoBlockSelected = "请先选中一个板块";
inline constexpr std::string_view kDeleteBlockAsk = "删除板块“";
inline constexpr std::string_view kDeleteBlockAskEnd = "”？它的股票保留在历史中，可以恢复。";
inline constexpr std::string_view kExportedToBlock = "已导出到板块 ";
inline constexpr std::string_view kTdxRunning = "通达信正在运行，它退出时可能覆盖这次改动。请先关闭通达信。";
inline constexpr std::string_view kTdxRunningCancelled = "已取消：通达信正在运行";
inline constexpr std::string_view kContinue = "继续";
inline constexpr std::string_view kCancel = "取消";
inline constexpr std::string_view kOk = "确定";

}  // namespace tessivar::ui::texts
