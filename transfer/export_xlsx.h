#pragma once
// A pool's stocks as an Excel workbook: one sheet 股票, the field names as bold heads in a frozen first
// row, codes as text so that their leading zeros stay, plain numbers as numbers, the stock's name last
// where the trader's 通达信 knows it. The same pool file gives the same bytes: the workbook's only time is
// the pool file's own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pools/code_list.h"
#include "pools/pool_entries.h"
#include "pools/pool_format.h"
#include "pools/stock_names.h"
#include "transfer/export_pool.h"

namespace tessivar {

// Whether the path names a workbook: it ends in ".xlsx", in any letter case.
bool isXlsxName(std::string_view path);

struct XlsxSheet {
    PoolFormat format = PoolFormat::Tdx;
    const EntryValues* entries = nullptr;  // the pool's, in file order
    const StockNames* names = nullptr;     // nullptr or empty: no name column
    std::int64_t created = 0;              // seconds since 1970, UTC
};

// Writes the workbook to file, a name libxlsxwriter opens and writes itself; false when it could not.
// Values that are not plain ASCII go through toUtf8 (they must convert: writeCodeList checks that first).
bool writeXlsxWorkbook(const std::string& file, const XlsxSheet& sheet, const FileTextToUtf8& toUtf8);

// The workbook of an export to out (absolute), as bytes for the export's commit: written to a temporary
// name beside out, read back, and the temporary removed. Nothing when it could not be written.
std::optional<std::string> xlsxExportBytes(const ExportRequest& request, const std::string& out,
                                           const EntryValues& entries, const FileTextToUtf8& toUtf8);

// A value a spreadsheet should hold as a number: a decimal in plain notation that reads back as written,
// with no leading zero (a code's zeros are its own) and at most 15 digits (what a double keeps exactly).
bool isPlainNumber(std::string_view value);

}  // namespace tessivar
