/*
 * Builds the one-line UTF-8 texts that report a failed read or write of a code list. Some outcomes
 * have a fixed text; for the others the message gives the total count, then the reported places
 * one by one, then a mark when there were more than were kept. File contents and entry keys pass
 * through shownText before they enter a message, so stray bytes or control characters can't break
 * the line.
 */
#include "pools/code_list_messages.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "pools/code_list_parts.h"

namespace tessivar {
namespace {

// A quoted text of the file as UTF-8: what does not convert becomes "?", control characters blanks,
// so a message stays one readable line. A list marked UTF-8 by its byte order mark may still hold
// other bytes; each of them is a "?" too, or the message would not be UTF-8.
std::string shownText(std::string_view bytes, bool utf8, const FileTextToUtf8& gbkToUtf8) {
    std::string text;
    // A UTF-8 list needs no converter: whole characters are copied, and a byte that begins none
    // becomes one "?". So "A", 0xFF, "B" shows as "A?B".
    if (utf8) {
        for (std::size_t i = 0; i < bytes.size();) {
            const std::size_t length = code_list::utf8Sequence(bytes, i);
            if (length == 0) {
                text += '?';
                ++i;
            } else {
                text.append(bytes.substr(i, length));
                i += length;
            }
        }
    } else if (!gbkToUtf8 || !gbkToUtf8(bytes, text)) {
        text.clear();
        for (char c : bytes) {
            text += static_cast<unsigned char>(c) < 0x80 ? c : '?';
        }
    }
    // Going byte by byte can't damage a character here, since the bytes of a multibyte UTF-8
    // character are all 0x80 or above.
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = ' ';
        }
    }
    return text;
}

}  // namespace

std::string codeListReadMessage(const CodeListRead& read, const FileTextToUtf8& gbkToUtf8) {
    switch (read.status) {
        case CodeListReadStatus::Read:
            return {};
        case CodeListReadStatus::NoStocks:
            return std::string(messages::kCodeListNoStocks);
        case CodeListReadStatus::Utf16:
            return std::string(messages::kCodeListUtf16);
        case CodeListReadStatus::UnknownKind:
            return std::string(messages::kCodeListUnknownKind);
        case CodeListReadStatus::BadLines:
            break;
    }
    std::string message = "代码列表中有 " + std::to_string(read.badLineCount) + " 处无法识别为股票：";
    const bool utf8 = read.encoding == CodeListTextEncoding::Utf8;
    for (std::size_t k = 0; k < read.badLines.size(); ++k) {
        const CodeListLine& bad = read.badLines[k];
        if (k > 0) {
            message += "，";
        }
        message += "第 " + std::to_string(bad.line) + " 行“" + shownText(bad.text, utf8, gbkToUtf8);
        // The dots go inside the closing quote, so a shortened text isn't taken for the whole
        // item.
        message += bad.cut ? "…”" : "”";
    }
    // noteBadLine goes on counting after it stops storing, so the count can exceed the places
    // listed above.
    if (read.badLineCount > read.badLines.size()) {
        message += "等";
    }
    message += "；请改正后再试";
    return message;
}

std::string codeListWriteMessage(const CodeListWrite& write, PoolFormat format, const FileTextToUtf8& gbkToUtf8) {
    std::string message;
    switch (write.status) {
        case CodeListWriteStatus::Written:
            return {};
        case CodeListWriteStatus::UnknownKind:
            return std::string(messages::kCodeListUnknownKind);
        case CodeListWriteStatus::UnknownFormat:
            return std::string(messages::kCodeListUnknownFormat);
        case CodeListWriteStatus::UnknownMarket:
            message = "有 " + std::to_string(write.entryCount) + " 支股票无法确定市场和代码，未导出：";
            break;
        case CodeListWriteStatus::NotConverted:
            message = "有 " + std::to_string(write.entryCount) + " 支股票的内容无法转换为 UTF-8，未导出：";
            break;
    }
    for (std::size_t k = 0; k < write.entries.size(); ++k) {
        const UnwritableEntry& entry = write.entries[k];
        if (k > 0) {
            message += "，";
        }
        message += "第 " + std::to_string(entry.position) + " 支“";
        // A Tdx entry is named by both its keys, other formats by key2 alone. The keys are shown
        // as non-UTF-8 text, hence the false.
        if (format == PoolFormat::Tdx) {
            message += shownText(entry.key.key1, false, gbkToUtf8) + " ";
        }
        message += shownText(entry.key.key2, false, gbkToUtf8) + "”";
    }
    if (write.entryCount > write.entries.size()) {
        message += "等";
    }
    return message;
}

}  // namespace tessivar
