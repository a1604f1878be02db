/*
 * Writes the entries of a pool as a block, a text list or a CSV table into the bytes of the
 * result. writeCodeList first finds the stock of each entry and goes on only when none failed; the
 * block and text forms are then built from those stocks, the CSV from the entries' own fields. A
 * failure returns no bytes but a status, the count of entries that stopped it and the first few of
 * them, gathered by noteEntry.
 */
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pools/code_list.h"
#include "pools/code_list_parts.h"

namespace tessivar {
namespace {

bool isAscii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// Guarded against a spreadsheet's formulas, then quoted when the reader would otherwise split it or trim it.
// One test per byte: the values are short and many, and a search per quoted byte costs more than they do.
void appendCsvField(std::string& out, std::string_view value) {
    const bool guard = code_list::csvNeedsGuard(value);
    // A guarded value begins with the guard, which is no blank.
    bool quote = !value.empty() && ((!guard && (value.front() == ' ' || value.front() == '\t')) ||
                                    value.back() == ' ' || value.back() == '\t');
    for (const char c : value) {
        quote = quote || c == ',' || c == '"' || c == '\r' || c == '\n';
    }
    if (!quote) {
        if (guard) {
            out += '\'';
        }
        out += value;
        return;
    }
    // The guard goes inside the quotes and quotes in the value are doubled: a,"b" becomes
    // "a,""b""" and =A1,B becomes "'=A1,B".
    out += '"';
    if (guard) {
        out += '\'';
    }
    for (char c : value) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

// Counts each entry it is given but keeps the keys of the first kCodeListReportedLines only.
// Positions count from 1, so index 0 is reported as 1. A key the entry doesn't have stays empty.
void noteEntry(CodeListWrite& write, std::size_t index, const PoolFormatFacts& facts, const EntryValues& entries) {
    ++write.entryCount;
    if (write.entries.size() < kCodeListReportedLines) {
        EntryKey key;
        std::string_view value;
        if (!facts.key1.empty() && entries.value(index, facts.key1, value)) {
            key.key1 = value;
        }
        if (entries.value(index, facts.key2, value)) {
            key.key2 = value;
        }
        write.entries.push_back({static_cast<int>(index + 1), std::move(key)});
    }
}

bool writeCsv(const EntryValues& entries, const PoolFormatFacts& facts, const FileTextToUtf8& toUtf8,
              CodeListWrite& write) {
    const std::span<const std::string_view> fields = facts.fields;
    std::string& out = write.bytes;
    // Grown once or twice rather than doubled all the way up: a large pool's list is megabytes.
    out.reserve(entries.size() * (fields.size() * 8 + 2));
    // With this mark at the front, classifyListText takes the file as UTF-8 without testing its
    // contents.
    out = "\xEF\xBB\xBF";
    for (std::size_t f = 0; f < fields.size(); ++f) {
        if (f > 0) {
            out += ',';
        }
        appendCsvField(out, fields[f]);
    }
    out += "\r\n";
    std::string converted;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        bool convertedAll = true;
        for (std::size_t f = 0; f < fields.size(); ++f) {
            if (f > 0) {
                out += ',';
            }
            std::string_view value;
            // The comma is already out, so a missing value leaves an empty field and the later
            // columns stay in place.
            if (!entries.value(k, fields[f], value)) {
                continue;
            }
            // ASCII bytes are the same in UTF-8, so most codes and numbers skip the conversion.
            if (isAscii(value) || !toUtf8) {
                appendCsvField(out, value);
                continue;
            }
            converted.clear();
            if (!toUtf8(value, converted)) {
                // Only flagged here, so that an entry with several such values is noted once,
                // after its row, and entryCount counts entries rather than fields.
                convertedAll = false;
            }
            appendCsvField(out, converted);
        }
        out += "\r\n";
        if (!convertedAll) {
            noteEntry(write, k, facts, entries);
        }
    }
    return write.entryCount == 0;
}

}  // namespace

CodeListWrite writeCodeList(const EntryValues& entries, CodeListKind kind, PoolFormat format,
                            const FileTextToUtf8& toUtf8) {
    CodeListWrite write;
    if (kind == CodeListKind::None) {
        return write;
    }
    const PoolFormatFacts* facts = poolFormatFacts(format);
    if (facts == nullptr) {
        write.status = CodeListWriteStatus::UnknownFormat;
        return write;
    }
    std::vector<ListedStock> stocks;
    stocks.reserve(entries.size());
    // Runs for CSV as well, although its rows don't use the stocks: an entry without a clear
    // market stops any kind of list.
    for (std::size_t k = 0; k < entries.size(); ++k) {
        if (std::optional<ListedStock> stock = entryStock(format, entries, k)) {
            stocks.push_back(std::move(*stock));
        } else {
            noteEntry(write, k, *facts, entries);
        }
    }
    // writeCsv reports success by this same counter, so it has to be zero from here on.
    if (write.entryCount > 0) {
        write.status = CodeListWriteStatus::UnknownMarket;
        return write;
    }
    if (kind == CodeListKind::Csv) {
        if (!writeCsv(entries, *facts, toUtf8, write)) {
            // The rows are already written by the time a conversion failure is known, so they are
            // dropped here.
            write.bytes.clear();
            write.status = CodeListWriteStatus::NotConverted;
            return write;
        }
        write.status = CodeListWriteStatus::Written;
        return write;
    }
    // The longest line takes 10 bytes: two letters, six digits and CR LF. A block line takes 9.
    write.bytes.reserve(stocks.size() * 10);
    for (const ListedStock& stock : stocks) {
        // A block as 通达信 writes it: each stock behind its line end, nothing after the last.
        if (kind == CodeListKind::Blk) {
            write.bytes += "\r\n";
            // marketFromDigit reads this digit back, so the values of Market must match its cases.
            write.bytes += static_cast<char>('0' + static_cast<int>(stock.market));
            write.bytes += stock.code;
            continue;
        }
        // The letters are written even where the numbering would do, so "SH600000" reads back with
        // the same market whatever market the list is given.
        write.bytes += marketLetters(stock.market);
        write.bytes += stock.code;
        write.bytes += "\r\n";
    }
    write.status = CodeListWriteStatus::Written;
    return write;
}

}  // namespace tessivar
