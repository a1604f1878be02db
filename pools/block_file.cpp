/*
 * Turns the bytes of one block file into a list of stocks and back, without touching the disk.
 * readBlockFile trims each line and lets blockStock judge it; the first line that is no stock ends
 * the read with ok false and an empty list, and that line then feeds blockFileUnreadableMessage.
 * writeBlockFile emits the form readBlockFile accepts, so a list of valid stocks survives the
 * round trip.
 */
#include "pools/block_file.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text.h"
#include "pools/code_list_parts.h"

namespace tessivar {
namespace {

std::optional<Market> marketOfDigit(char digit) {
    switch (digit) {
        case '0':
            return Market::Sz;
        case '1':
            return Market::Sh;
        case '2':
            return Market::Bj;
        default:
            return std::nullopt;
    }
}

std::optional<ListedStock> blockStock(std::string_view line) {
    // One market digit and a six-digit code: 1600000 gives Sh and 600000, while 3600000 passes the
    // digit loop and fails at marketOfDigit.
    if (line.size() != 7) {
        return std::nullopt;
    }
    for (char c : line) {
        if (!code_list::isDigit(c)) {
            return std::nullopt;
        }
    }
    const std::optional<Market> market = marketOfDigit(line[0]);
    if (!market) {
        return std::nullopt;
    }
    return ListedStock{*market, std::string(line.substr(1))};
}

}  // namespace

BlockFileRead readBlockFile(std::string_view bytes) {
    BlockFileRead read;
    code_list::LineWalker lines(bytes);
    std::string_view line;
    while (lines.next(line)) {
        const std::string_view item = code_list::trimBlanks(line);
        if (item.empty()) {
            continue;
        }
        std::optional<ListedStock> stock = blockStock(item);
        if (!stock) {
            // The cut and its marking as code lists report a bad line.
            CodeListRead report;
            code_list::noteBadLine(report, lines.number(), item);
            read.bad = report.badLines.front();
            read.stocks.clear();
            return read;
        }
        read.stocks.push_back(std::move(*stock));
    }
    // Zero bytes or blank lines alone also end here, as an empty block.
    read.ok = true;
    return read;
}

std::string writeBlockFile(const std::vector<ListedStock>& stocks) {
    std::string bytes;
    bytes.reserve(stocks.size() * 9);
    for (const ListedStock& stock : stocks) {
        bytes += "\r\n";
        // The cast relies on Market numbering Sz, Sh and Bj as 0, 1 and 2, the digits
        // marketOfDigit reads back.
        bytes += static_cast<char>('0' + static_cast<int>(stock.market));
        bytes += stock.code;
    }
    return bytes;
}

std::string blockFileUnreadableMessage(std::string_view file, const BlockFileRead& read) {
    // A block holds digits only; whatever else stands there is shown as GBK would show it, one line.
    std::string text = gbkToUtf8(read.bad.text);
    for (char& c : text) {
        // Bytes of multi-byte UTF-8 characters are 0x80 or above, so this cannot break one.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = ' ';
        }
    }
    return "板块文件 " + std::string(file) + " 第 " + std::to_string(read.bad.line) + " 行“" + text +
           (read.bad.cut ? "…”" : "”") + "不是股票（应为市场数字 0、1 或 2 加 6 位代码），该板块无法读取";
}

}  // namespace tessivar
