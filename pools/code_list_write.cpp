#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pools/block_file.h"
#include "pools/code_list.h"
#include "pools/code_list_parts.h"

namespace tessivar {
namespace {

std::vector<std::string_view> splitFields(std::string_view fields) {
    std::vector<std::string_view> names;
    while (!fields.empty()) {
        const std::size_t comma = fields.find(',');
        names.push_back(fields.substr(0, comma));
        if (comma == std::string_view::npos) {
            break;
        }
        fields.remove_prefix(comma + 1);
    }
    return names;
}

bool isAscii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// Guarded against a spreadsheet's formulas, then quoted when the reader would otherwise split it or trim it.
void appendCsvField(std::string& out, std::string_view text) {
    const std::string guarded = code_list::csvGuarded(text);
    const std::string_view value = guarded;
    const bool quote = value.find_first_of(",\"\r\n") != std::string_view::npos ||
                       (!value.empty() &&
                        (value.front() == ' ' || value.front() == '\t' || value.back() == ' ' || value.back() == '\t'));
    if (!quote) {
        out += value;
        return;
    }
    out += '"';
    for (char c : value) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

void noteEntry(CodeListWrite& write, std::size_t index, PoolFormat format, const EntryRecord& entry) {
    ++write.entryCount;
    if (write.entries.size() < kCodeListReportedLines) {
        write.entries.push_back({static_cast<int>(index + 1), entryKey(format, entry)});
    }
}

bool writeCsv(const std::vector<EntryRecord>& entries, PoolFormat format, std::string_view fieldText,
              const FileTextToUtf8& toUtf8, CodeListWrite& write) {
    const std::vector<std::string_view> fields = splitFields(fieldText);
    std::string& out = write.bytes;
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
            const std::string* value = entryValue(entries[k], fields[f]);
            if (value == nullptr) {
                continue;
            }
            if (isAscii(*value) || !toUtf8) {
                appendCsvField(out, *value);
                continue;
            }
            converted.clear();
            if (!toUtf8(*value, converted)) {
                convertedAll = false;
            }
            appendCsvField(out, converted);
        }
        out += "\r\n";
        if (!convertedAll) {
            noteEntry(write, k, format, entries[k]);
        }
    }
    return write.entryCount == 0;
}

}  // namespace

CodeListWrite writeCodeList(const std::vector<EntryRecord>& entries, CodeListKind kind, PoolFormat format,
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
    for (std::size_t k = 0; k < entries.size(); ++k) {
        if (std::optional<ListedStock> stock = entryStock(format, entries[k])) {
            stocks.push_back(std::move(*stock));
        } else {
            noteEntry(write, k, format, entries[k]);
        }
    }
    if (write.entryCount > 0) {
        write.status = CodeListWriteStatus::UnknownMarket;
        return write;
    }
    if (kind == CodeListKind::Csv) {
        if (!writeCsv(entries, format, facts->fields, toUtf8, write)) {
            write.bytes.clear();
            write.status = CodeListWriteStatus::NotConverted;
            return write;
        }
        write.status = CodeListWriteStatus::Written;
        return write;
    }
    // A block (also as .ebk) in 通达信's own bytes, which take a final line end for a stock.
    if (kind == CodeListKind::Blk) {
        write.bytes = writeBlockFile(stocks);
        write.status = CodeListWriteStatus::Written;
        return write;
    }
    write.bytes.reserve(stocks.size() * 10);
    for (const ListedStock& stock : stocks) {
        write.bytes += marketLetters(stock.market);
        write.bytes += stock.code;
        write.bytes += "\r\n";
    }
    write.status = CodeListWriteStatus::Written;
    return write;
}

}  // namespace tessivar
