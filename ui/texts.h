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
// While a transfer runs: "执行中，已用时 " + seconds + " 秒", and the close note once a close is asked for.
inline constexpr std::string_view kProgressPrefix = "执行中，已用时 ";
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
// The open dialog's filter names.
inline constexpr std::string_view kXmlFiles = "XML 文件 (*.xml)";
inline constexpr std::string_view kAllFiles = "所有文件 (*.*)";

}  // namespace tessivar::ui::texts
