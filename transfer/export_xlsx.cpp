/*
 * Turns a pool's entries into the bytes of an .xlsx workbook. xlsxExportBytes has
 * writeXlsxWorkbook build the book in a temporary file beside the target, reads the bytes back and
 * removes the file; replacing the target is left to the caller. writeSheet lays out one column per
 * field of the format, with a name column last when stock names are known, and SheetWriter chooses
 * between number and text cell by cell. Column widths grow as cells are written, so they are set
 * after the last row.
 */
#include "transfer/export_xlsx.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/file_io.h"

namespace tessivar {
namespace {

constexpr std::string_view kSheetName = "股票";
constexpr std::string_view kNameHead = "名称";
// A double carries a decimal of up to 15 significant digits and gives it back unchanged; a longer
// one stays text.
constexpr std::size_t kMaxExactDigits = 15;
// General shows an integer of more digits in scientific notation (1.23457E+11).
constexpr std::size_t kGeneralDigits = 11;
// Column widths in Excel's units (about one digit each): room for the text and a margin, never so
// wide that one long value pushes the rest off the screen.
constexpr double kWidthMargin = 2;
constexpr double kMinWidth = 6;
constexpr double kMaxWidth = 50;

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// How wide a UTF-8 text shows: a character of three or four bytes (Chinese among them) takes two digits.
double displayWidth(std::string_view utf8) {
    double width = 0;
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        // Continuation bytes (10xxxxxx) add nothing, since the lead byte alone counts: 名称, six
        // bytes, gives 2 + 2 = 4.
        if ((b & 0xC0) == 0x80) {
            continue;
        }
        width += b >= 0xE0 ? 2 : 1;
    }
    return width;
}

// Closing is also what frees the book, so the early returns need it too. It tries to write the
// file as well, so a failed build can leave one behind for the caller to remove.
struct WorkbookCloser {
    void operator()(lxw_workbook* book) const { workbook_close(book); }
};

// The cells of one column: its head, whether its values are codes, and how wide it needs to be.
struct Column {
    std::string_view head;
    bool code = false;
    double width = 0;
};

class SheetWriter {
public:
    SheetWriter(lxw_workbook* book, lxw_worksheet* sheet, const FileTextToUtf8& toUtf8)
        : sheet_(sheet), toUtf8_(toUtf8), head_(workbook_add_format(book)), whole_(workbook_add_format(book)) {
        format_set_bold(head_);
        format_set_num_format(whole_, "0");
    }

    bool head(lxw_col_t col, Column& column) {
        column.width = std::max(column.width, displayWidth(column.head));
        return worksheet_write_string(sheet_, 0, col, std::string(column.head).c_str(), head_) == LXW_NO_ERROR;
    }

    // A value of the pool file (GBK family): a number where it is one and the column holds no codes.
    bool value(lxw_row_t row, lxw_col_t col, Column& column, const std::string& value) {
        // Without the code flag 600000 would become a number while 000001 stayed text, and one
        // column would mix both.
        if (!column.code && isPlainNumber(value)) {
            double number = 0;
            std::from_chars(value.data(), value.data() + value.size(), number);
            column.width = std::max(column.width, displayWidth(value));
            // 123456789012, of 12 characters, gets the format 0 and shows in full; a value with a
            // point keeps General.
            const bool whole = value.find('.') == std::string::npos && value.size() > kGeneralDigits;
            return worksheet_write_number(sheet_, row, col, number, whole ? whole_ : nullptr) == LXW_NO_ERROR;
        }
        text_.clear();
        // ASCII bytes are the same in GBK and UTF-8, so they skip the converter. A value the
        // converter rejects fails the whole workbook.
        if (isAscii(value) || !toUtf8_) {
            text_ = value;
        } else if (!toUtf8_(value, text_)) {
            return false;
        }
        column.width = std::max(column.width, displayWidth(text_));
        return worksheet_write_string(sheet_, row, col, text_.c_str(), nullptr) == LXW_NO_ERROR;
    }

    bool widths(const std::vector<Column>& columns) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            // A width of 6 becomes 8; 1 becomes 3 and is raised to 6; 70 becomes 72 and is cut to
            // 50.
            const double width = std::clamp(columns[c].width + kWidthMargin, kMinWidth, kMaxWidth);
            const auto col = static_cast<lxw_col_t>(c);
            if (worksheet_set_column(sheet_, col, col, width, nullptr) != LXW_NO_ERROR) {
                return false;
            }
        }
        return true;
    }

private:
    lxw_worksheet* sheet_;
    const FileTextToUtf8& toUtf8_;
    lxw_format* head_;
    lxw_format* whole_;
    std::string text_;
};

bool writeSheet(lxw_workbook* book, const XlsxSheet& sheet, const FileTextToUtf8& toUtf8) {
    const PoolFormatFacts* facts = poolFormatFacts(sheet.format);
    lxw_worksheet* worksheet = workbook_add_worksheet(book, std::string(kSheetName).c_str());
    if (facts == nullptr || worksheet == nullptr || sheet.entries == nullptr) {
        return false;
    }
    const std::span<const std::string_view> fields = facts->fields;
    const bool named = sheet.names != nullptr && !sheet.names->empty();
    std::vector<Column> columns;
    columns.reserve(fields.size() + 1);
    for (const std::string_view field : fields) {
        // The key2 column alone is marked as codes, so its digits stay text with their leading
        // zeros.
        columns.push_back({field, field == facts->key2});
    }
    if (named) {
        columns.push_back({kNameHead});
    }

    SheetWriter writer(book, worksheet, toUtf8);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (!writer.head(static_cast<lxw_col_t>(c), columns[c])) {
            return false;
        }
    }
    lxw_row_t row = 1;
    const EntryValues& entries = *sheet.entries;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        for (std::size_t f = 0; f < fields.size(); ++f) {
            std::string_view value;
            // A field the entry lacks leaves its cell empty; a failed write stops the sheet.
            if (entries.value(k, fields[f], value) &&
                !writer.value(row, static_cast<lxw_col_t>(f), columns[f], std::string(value))) {
                return false;
            }
        }
        if (named) {
            const std::optional<ListedStock> stock = entryStock(sheet.format, entries, k);
            // The lookup takes the market as a digit character, so value 1 becomes '1'. An entry
            // that tells no stock, or a stock without a name, leaves the cell empty and is no
            // failure.
            const std::string* name =
                stock ? sheet.names->find(static_cast<char>('0' + static_cast<int>(stock->market)), stock->code)
                      : nullptr;
            if (name != nullptr && !writer.value(row, static_cast<lxw_col_t>(fields.size()), columns.back(), *name)) {
                return false;
            }
        }
        // Moves on even when no cell was written, so entry k stands in row k + 1, below the head
        // in row 0.
        ++row;
    }
    worksheet_freeze_panes(worksheet, 1, 0);
    return writer.widths(columns);
}

}  // namespace

bool isXlsxName(std::string_view path) {
    constexpr std::string_view kExtension = ".xlsx";
    if (path.size() < kExtension.size()) {
        return false;
    }
    const std::string_view end = path.substr(path.size() - kExtension.size());
    return std::equal(end.begin(), end.end(), kExtension.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

// Decides whether a text may become a number: -12.5 and 0.5 may; 007, 5., .5, a lone minus and the
// empty text may not, nor may 1.2.3, whose fraction 2.3 holds a point.
bool isPlainNumber(std::string_view value) {
    if (value.starts_with('-')) {
        value.remove_prefix(1);
    }
    const std::size_t point = value.find('.');
    const std::string_view whole = value.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : value.substr(point + 1);
    if (whole.empty() || (whole.size() > 1 && whole.front() == '0') ||
        (point != std::string_view::npos && fraction.empty()) || whole.size() + fraction.size() > kMaxExactDigits) {
        return false;
    }
    return std::all_of(whole.begin(), whole.end(), isDigit) && std::all_of(fraction.begin(), fraction.end(), isDigit);
}

bool writeXlsxWorkbook(const std::string& file, const XlsxSheet& sheet, const FileTextToUtf8& toUtf8) {
    lxw_workbook_options options{};
    // The last close takes the book through release(), so the deleter does not close it a second
    // time.
    std::unique_ptr<lxw_workbook, WorkbookCloser> book(workbook_new_opt(file.c_str(), &options));
    if (!book) {
        return false;
    }
    lxw_doc_properties properties{};
    properties.created = static_cast<std::time_t>(sheet.created);
    if (workbook_set_properties(book.get(), &properties) != LXW_NO_ERROR || !writeSheet(book.get(), sheet, toUtf8)) {
        return false;
    }
    // Closing is what writes the file.
    return workbook_close(book.release()) == LXW_NO_ERROR;
}

std::optional<std::string> xlsxExportBytes(const ExportRequest& request, const std::string& out,
                                           const EntryValues& entries, const FileTextToUtf8& toUtf8) {
    const std::string temp = newTemporaryBeside(out);
    if (temp.empty()) {
        return std::nullopt;
    }
    XlsxSheet sheet{request.format, &entries};
    // Held until the function ends, since the sheet keeps just the raw pointer.
    const std::shared_ptr<const StockNames> names = stockNamesFor(request.poolFile);
    sheet.names = names.get();
    // A pool file without a time (there is always one) would date the workbook from now, and differ each run.
    if (!modifiedSeconds(request.poolFile, sheet.created) || sheet.created <= 0) {
        // 1 rather than 0, because the library takes a zero time as unset and puts in the current
        // one.
        sheet.created = 1;
    }
    std::string bytes;
    const bool written = writeXlsxWorkbook(temp, sheet, toUtf8) && readRegularEntry(temp, bytes) == ReadStatus::Ok;
    // Runs after the book is closed and before the result is looked at, so success and failure
    // both clear the temporary.
    removeFile(temp);
    if (!written) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace tessivar
