// Every input is read as each kind of code list, without a market and with each market of the command
// line. What must hold:
// - a list that reads gives stocks of six ASCII digits and a market 0, 1 or 2, and no bad lines;
// - a list that does not read names at most the reported number of bad places, each on a line the file
//   has, in list order, no longer than the limit, taken from the file's bytes and, in a UTF-8 list, not
//   cut inside a character; the message that names them is one line of UTF-8 whatever the file holds;
// - the kind of line end does not matter: with every line ending in LF the list reads the same, its bad
//   places on the same lines;
// - a market for the whole list only settles bare codes: it never adds a bad place, keeps every code and
//   changes no market but to itself;
// - a list that reads, made into entries of either format and written as each kind, reads back as the
//   same stocks in the same order, with any market of the command line; so do entries whose other
//   fields hold any bytes and whose 大智慧 labels take the other spellings;
// - a custom block reads as the block kind of code list does, and what it reads is written back in
//   通达信's bytes that read as the same stocks; one that does not read names a line the file has;
// - a block folder's cfg that reads as records is written back as records that read the same.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pools/block_file.h"
#include "pools/block_folder.h"
#include "pools/code_list.h"
#include "pools/code_list_messages.h"
#include "pools/pool_entries.h"
#include "pools/pool_format.h"

namespace {

using tessivar::CodeListKind;
using tessivar::CodeListRead;
using tessivar::CodeListReadStatus;
using tessivar::ListedStock;
using tessivar::Market;

constexpr CodeListKind kKinds[] = {CodeListKind::Blk, CodeListKind::Txt, CodeListKind::Csv};
constexpr tessivar::PoolFormat kFormats[] = {tessivar::PoolFormat::Tdx, tessivar::PoolFormat::Dzh};
const std::optional<Market> kMarkets[] = {std::nullopt, Market::Sz, Market::Sh, Market::Bj};

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Lines as the readers count them: a line ends at CR LF, LF or a lone CR; text after the last line end
// is one more line.
int lineCount(std::string_view bytes) {
    int lines = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            ++lines;
            i += bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n' ? 2 : 1;
        } else {
            ++i;
        }
    }
    if (!bytes.empty() && bytes.back() != '\r' && bytes.back() != '\n') {
        ++lines;
    }
    return lines;
}

// Well-formed UTF-8: no overlong form, no surrogate, nothing past U+10FFFF.
bool isUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 1;
        char32_t point = c;
        if (c >= 0xF0) {
            length = 4;
            point = c & 0x07;
        } else if (c >= 0xE0) {
            length = 3;
            point = c & 0x0F;
        } else if (c >= 0xC0) {
            length = 2;
            point = c & 0x1F;
        } else if (c >= 0x80) {
            return false;
        }
        if (bytes.size() - i < length) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto t = static_cast<unsigned char>(bytes[i + k]);
            if ((t & 0xC0) != 0x80) {
                return false;
            }
            point = point << 6 | (t & 0x3F);
        }
        constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < kLeast[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

// Every line end (CR LF, LF, a lone CR) as LF.
std::string withLfEnds(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            out += '\n';
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
                ++i;
            }
        } else {
            out += bytes[i];
        }
    }
    return out;
}

void checkSameRead(const CodeListRead& a, const CodeListRead& b) {
    require(a.status == b.status && a.stocks == b.stocks && a.badLineCount == b.badLineCount);
    require(a.badLines.size() == b.badLines.size());
    for (std::size_t i = 0; i < a.badLines.size(); ++i) {
        require(a.badLines[i].line == b.badLines[i].line);
    }
}

bool isStock(const ListedStock& stock) {
    const int market = static_cast<int>(stock.market);
    if (market < 0 || market > 2 || stock.code.size() != 6) {
        return false;
    }
    for (char c : stock.code) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

void checkRead(const CodeListRead& read, std::string_view bytes) {
    switch (read.status) {
        case CodeListReadStatus::Read:
            require(!read.stocks.empty() && read.badLines.empty() && read.badLineCount == 0);
            for (const ListedStock& stock : read.stocks) {
                require(isStock(stock));
            }
            return;
        case CodeListReadStatus::BadLines: {
            require(read.stocks.empty() && read.badLineCount > 0);
            require(read.badLines.size() == std::min(read.badLineCount, tessivar::kCodeListReportedLines));
            const int lines = lineCount(bytes);
            const bool utf8 = read.encoding == tessivar::CodeListTextEncoding::Utf8 && isUtf8(bytes);
            int previous = 1;
            for (const tessivar::CodeListLine& bad : read.badLines) {
                require(bad.line >= previous && bad.line <= lines);
                require(bad.text.size() <= tessivar::kCodeListTextLimit);
                require(!utf8 || isUtf8(bad.text));
                require(!bad.text.empty() && bytes.find(bad.text) != std::string_view::npos);
                previous = bad.line;
            }
            const std::string message = tessivar::codeListReadMessage(read, {});
            require(isUtf8(message) && std::none_of(message.begin(), message.end(), [](char c) {
                        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
                    }));
            return;
        }
        case CodeListReadStatus::NoStocks:
        case CodeListReadStatus::Utf16:
            require(read.stocks.empty() && read.badLines.empty() && read.badLineCount == 0);
            return;
        case CodeListReadStatus::UnknownKind:
            break;
    }
    std::abort();  // every kind given here is known
}

// What the market of the command line may change against the read without one.
void checkListMarket(const CodeListRead& bare, const CodeListRead& withMarket, Market market) {
    require(withMarket.badLineCount <= bare.badLineCount);
    if (bare.status != CodeListReadStatus::Read) {
        return;
    }
    require(withMarket.status == CodeListReadStatus::Read && withMarket.stocks.size() == bare.stocks.size());
    for (std::size_t i = 0; i < bare.stocks.size(); ++i) {
        require(withMarket.stocks[i].code == bare.stocks[i].code);
        require(withMarket.stocks[i].market == bare.stocks[i].market || withMarket.stocks[i].market == market);
    }
}

// The entries with every other field of the format holding a piece of the input, so that the CSV must
// quote what its reader would otherwise split or trim.
std::vector<tessivar::EntryRecord> filledEntries(tessivar::PoolFormat format,
                                                 std::vector<tessivar::EntryRecord> entries, std::string_view input) {
    const tessivar::PoolFormatFacts* facts = tessivar::poolFormatFacts(format);
    std::vector<std::string_view> others;
    for (const std::string_view name : facts->fields) {
        if (name != facts->key1 && name != facts->key2) {
            others.push_back(name);
        }
    }
    for (std::size_t k = 0; k < entries.size(); ++k) {
        // A 大智慧 pool may spell its labels in any of the forms that carry the market.
        if (format == tessivar::PoolFormat::Dzh && k % 3 != 0) {
            std::string& label = entries[k].front().value;
            const std::string letters = label.substr(0, 2);
            label = k % 3 == 1 ? std::string(1, static_cast<char>(label[0] - 'A' + 'a')) +
                                     static_cast<char>(label[1] - 'A' + 'a') + label.substr(2)
                               : label.substr(2) + "." + letters;
        }
        for (std::size_t f = 0; f < others.size(); ++f) {
            const std::size_t from = (k * 31 + f * 7) % input.size();
            entries[k].push_back({std::string(others[f]), std::string(input.substr(from, (k + f) % 9))});
        }
    }
    return entries;
}

void checkRoundTrip(const std::vector<ListedStock>& stocks, std::optional<Market> market, std::string_view input) {
    for (tessivar::PoolFormat format : kFormats) {
        const std::vector<tessivar::EntryRecord> entries = tessivar::listEntries(format, stocks);
        require(entries.size() == stocks.size());
        for (CodeListKind kind : kKinds) {
            const tessivar::CodeListWrite written = tessivar::writeCodeList(entries, kind, format);
            require(written.status == tessivar::CodeListWriteStatus::Written);
            const CodeListRead again = tessivar::readCodeList(written.bytes, kind, market);
            require(again.status == CodeListReadStatus::Read && again.stocks == stocks);
        }
        if (market) {
            continue;
        }
        const std::vector<tessivar::EntryRecord> filled = filledEntries(format, entries, input);
        for (CodeListKind kind : kKinds) {
            const tessivar::CodeListWrite written = tessivar::writeCodeList(filled, kind, format);
            require(written.status == tessivar::CodeListWriteStatus::Written);
            const CodeListRead again = tessivar::readCodeList(written.bytes, kind);
            require(again.status == CodeListReadStatus::Read && again.stocks == stocks);
        }
    }
}

}  // namespace

void checkBlock(std::string_view input) {
    const tessivar::BlockFileRead block = tessivar::readBlockFile(input);
    const CodeListRead asList = tessivar::readCodeList(input, CodeListKind::Blk);
    if (block.ok) {
        require(asList.status == CodeListReadStatus::Read || asList.status == CodeListReadStatus::NoStocks);
        require(asList.stocks == block.stocks);
        const std::string bytes = tessivar::writeBlockFile(block.stocks);
        require(bytes.size() == 9 * block.stocks.size());
        const tessivar::BlockFileRead again = tessivar::readBlockFile(bytes);
        require(again.ok && again.stocks == block.stocks);
    } else {
        // A code list may still read it: it takes a byte order mark off first.
        require(block.stocks.empty());
        require(block.bad.line >= 1 && block.bad.line <= lineCount(input));
    }
    if (const auto records = tessivar::readBlockCatalogue(input)) {
        const std::string bytes = tessivar::writeBlockCatalogue(*records);
        require(bytes.size() == input.size());
        const auto again = tessivar::readBlockCatalogue(bytes);
        require(again && again->size() == records->size());
        for (std::size_t k = 0; k < records->size(); ++k) {
            require((*again)[k].name == (*records)[k].name && (*again)[k].stem == (*records)[k].stem);
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    checkBlock(input);
    const std::string lfInput = withLfEnds(input);
    for (CodeListKind kind : kKinds) {
        std::optional<CodeListRead> bare;
        for (const std::optional<Market>& market : kMarkets) {
            const CodeListRead read = tessivar::readCodeList(input, kind, market);
            checkRead(read, input);
            if (!market) {
                checkSameRead(read, tessivar::readCodeList(lfInput, kind));
                bare = read;
            } else {
                checkListMarket(*bare, read, *market);
            }
            if (read.status == CodeListReadStatus::Read) {
                checkRoundTrip(read.stocks, market, input);
            }
        }
    }
    return 0;
}
