#pragma once
// Code lists that stand in for a source pool or take a pool's stocks out: 通达信 custom blocks (.blk),
// plain text (.txt) and CSV. Bytes in, bytes out; the file system and code pages are the caller's.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pools/pool_entries.h"
#include "pools/pool_format.h"

namespace tessivar {

enum class CodeListKind { None, Blk, Txt, Csv };

// By the text after the last "." of the path, in any letter case: blk, txt, csv; anything else, and a
// path without a ".", is None.
CodeListKind codeListKind(std::string_view path);

// The value is the 通达信 market digit (setcode).
enum class Market : int { Sz = 0, Sh = 1, Bj = 2 };

// "sh", "sz" or "bj" in any letter case, as the command line spells the market of a whole list.
std::optional<Market> marketFromOption(std::string_view text);
// "SH", "SZ", "BJ".
std::string_view marketLetters(Market market);

// One stock of a list: its market and its six digits.
struct ListedStock {
    Market market = Market::Sz;
    std::string code;
    bool operator==(const ListedStock&) const = default;
};

// A place in a list that stopped a read: the 1-based line it stands on (a CSV row: its first line) and its
// text (a .txt item, a .blk line, a CSV row), the list file's own bytes (see CodeListRead::encoding), cut
// to kCodeListTextLimit bytes at a character boundary.
struct CodeListLine {
    int line = 0;
    std::string text;
    bool cut = false;
};

inline constexpr std::size_t kCodeListTextLimit = 60;
inline constexpr std::size_t kCodeListReportedLines = 10;

enum class CodeListTextEncoding { Utf8, Gbk };

enum class CodeListReadStatus {
    Read,
    BadLines,  // some items are no stock: none is taken
    NoStocks,  // nothing but blank lines (or a header): taken as a mistake rather than as an empty pool
    Utf16,     // saved as UTF-16 ("Unicode" in Notepad): no item could be read
    UnknownKind,
};

struct CodeListRead {
    CodeListReadStatus status = CodeListReadStatus::UnknownKind;
    std::vector<ListedStock> stocks;     // Read: in list order, duplicates kept as the list has them
    std::vector<CodeListLine> badLines;  // BadLines: the first kCodeListReportedLines, in list order
    std::size_t badLineCount = 0;        // all of them
    CodeListTextEncoding encoding = CodeListTextEncoding::Gbk;  // how the texts of badLines are spelled
};

// Reads a whole list. market, when given, is the market of every bare code (also one the numbering
// would place); an item that carries its own market keeps it.
CodeListRead readCodeList(std::string_view bytes, CodeListKind kind, std::optional<Market> market = {});

// The list as a source pool's entries: 通达信 {setcode, code}, 大智慧 {label = "SH600000"}; nothing else
// is invented. Empty for an unknown format.
std::vector<EntryRecord> listEntries(PoolFormat format, const std::vector<ListedStock>& stocks);

// The market and code a pool entry stands for: 通达信 setcode 0/1/2 and a six-digit code; 大智慧 a label
// that carries its market ("SH600000", "sh600000", "600000.SH"). Nothing when it cannot be told.
std::optional<ListedStock> entryStock(PoolFormat format, const EntryRecord& record);
// The same for entry k of entries.
std::optional<ListedStock> entryStock(PoolFormat format, const EntryValues& entries, std::size_t k);

// Converts a text of the pool file (GBK family) to UTF-8; false when it does not convert. On POSIX and
// Windows this is the front end's text seam.
using FileTextToUtf8 = std::function<bool(std::string_view fileText, std::string& utf8)>;

enum class CodeListWriteStatus {
    Written,
    UnknownMarket,  // some entries tell no market and six-digit code: nothing is produced
    NotConverted,   // a value for the CSV did not convert to UTF-8: nothing is produced
    UnknownKind,
    UnknownFormat,
};

struct UnwritableEntry {
    int position = 0;  // 1-based among the entries given
    EntryKey key;      // the file's bytes
};

struct CodeListWrite {
    CodeListWriteStatus status = CodeListWriteStatus::UnknownKind;
    std::string bytes;                     // Written: the whole file
    std::vector<UnwritableEntry> entries;  // otherwise: the first kCodeListReportedLines that stopped it
    std::size_t entryCount = 0;            // all of them
};

// Writes a pool's stock entries (in file order) as a list: .blk as 通达信 writes it (CR LF before each
// "1600000", nothing after the last), .txt "SH600000" lines ended by CR LF,
// .csv UTF-8 with a BOM, the format's field list as header and each entry's values in that
// order (missing ones empty), CR LF. Every entry must tell its stock, for the CSV too, so that what is
// written reads back as the same stocks. CSV values that are not plain ASCII go through toUtf8; without
// one they are written as given (for callers whose values are UTF-8 already).
CodeListWrite writeCodeList(const EntryValues& entries, CodeListKind kind, PoolFormat format,
                            const FileTextToUtf8& toUtf8 = {});
inline CodeListWrite writeCodeList(const std::vector<EntryRecord>& entries, CodeListKind kind, PoolFormat format,
                                   const FileTextToUtf8& toUtf8 = {}) {
    return writeCodeList(RecordValues(entries), kind, format, toUtf8);
}

}  // namespace tessivar
