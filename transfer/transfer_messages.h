/*
 * Keeps the fixed outcome sentences as compile-time views and declares the lookup from a result to
 * its sentence. Being inline constexpr, they can be included in many sources without duplicate
 * definitions.
 */
#pragma once
// What the window and the command line say about the outcome of a transfer, UTF-8.

#include <string_view>

#include "transfer/transfer.h"

namespace tessivar {

namespace messages {

// Also shown when the result equals the target's text and nothing had to be written.
inline constexpr std::string_view kTransferDone = "执行完成";
inline constexpr std::string_view kTargetFileMissing = "目标文件不存在";
inline constexpr std::string_view kSourceFileMissing = "来源文件不存在";
inline constexpr std::string_view kTargetFileUnreadable = "目标文件无法读取";
inline constexpr std::string_view kSourceFileUnreadable = "来源文件无法读取";
// The row no longer matches a pool in the file as read, so running again with the same row would
// fail again; the file has to be loaded anew.
inline constexpr std::string_view kTargetPoolChanged = "目标状态池已变化，请重新拖入文件";
inline constexpr std::string_view kSourcePoolChanged = "来源状态池已变化，请重新拖入文件";
// Also the fallback for unexpected exceptions and unknown results, so it should stay general.
inline constexpr std::string_view kTargetNotSaved = "目标文件保存失败";
inline constexpr std::string_view kTargetReadOnly = "目标文件是只读的，请取消只读后再执行";
inline constexpr std::string_view kTargetInUse = "目标文件正被其他程序使用，请关闭该程序后再执行";
// Unlike a changed pool, this concerns a change during the run, so running again is enough.
inline constexpr std::string_view kTargetChangedMeanwhile = "目标文件在执行中被其他程序改动，未保存，请重新执行";
inline constexpr std::string_view kTransferRunning = "另一个转移正在改写该文件夹中的文件，请稍后再执行";
inline constexpr std::string_view kTargetNotReadBack = "目标文件中有无法原样保存的内容，未保存，文件未改动";
inline constexpr std::string_view kTargetTooLarge = "执行结果过大，未保存，文件未改动";
inline constexpr std::string_view kTargetNameTooLong = "目标文件名太长，无法保存备份，请缩短文件名后再执行";
inline constexpr std::string_view kBackupNotAFile = "目标文件的备份（.bak）不是普通文件，请移走后再执行";
inline constexpr std::string_view kBackupReadOnly = "目标文件的备份（.bak）是只读的，请取消只读后再执行";
inline constexpr std::string_view kBackupNotOurs =
    "目标文件的备份（.bak）属于其他用户，无法替换，请让该用户或管理员移走后再执行";
inline constexpr std::string_view kSourceIsBackup = "来源文件是目标文件的备份，请先复制一份再执行";
inline constexpr std::string_view kOutOfMemory = "内存不足，执行未完成，文件未改动";

}  // namespace messages

// "执行完成" or why nothing was written.
std::string_view transferMessage(TransferResult result);

}  // namespace tessivar
