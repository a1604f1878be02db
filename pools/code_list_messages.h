#pragma once
// What the window and the command line say when a code list does not read or cannot be written, UTF-8.

#include <string>
#include <string_view>

#include "pools/code_list.h"

namespace tessivar {

namespace messages {

inline constexpr std::string_view kCodeListNoStocks = "代码列表中没有股票，请检查文件";
inline constexpr std::string_view kCodeListUtf16 = "代码列表是 UTF-16 编码，请另存为 UTF-8 或 ANSI 后再试";
inline constexpr std::string_view kCodeListUnknownKind = "代码列表只能是 .blk、.ebk、.txt 或 .csv 文件";
inline constexpr std::string_view kCodeListUnknownFormat = "未知的状态池格式";

}  // namespace messages

// Empty when the list read. The places that stopped it are named with their line numbers; their texts
// are turned into UTF-8 with gbkToUtf8 when the list is not UTF-8.
std::string codeListReadMessage(const CodeListRead& read, const FileTextToUtf8& gbkToUtf8);

// Empty when the list was written. The entries that stopped it are named by position and key.
std::string codeListWriteMessage(const CodeListWrite& write, PoolFormat format, const FileTextToUtf8& gbkToUtf8);

}  // namespace tessivar
