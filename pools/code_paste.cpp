/*
 * Decides whether pasted text is a plain list of codes or rows under a header, and hands it to
 * readCodeList accordingly. The text is classified first. When its first non-blank line, split at
 * TABs, holds a known CSV head, the classified body is rewritten as quoted CSV and read as Csv.
 * Everything else, UTF-16 text included, goes on unchanged as Txt.
 */
#include "pools/code_paste.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "pools/code_list_parts.h"

namespace tessivar {
namespace {

// The first line that holds more than blanks.
std::string_view firstLine(std::string_view text) {
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        const std::string_view line = text.substr(0, end);
        if (!code_list::trimBlanks(line).empty()) {
            return line;
        }
        if (end == std::string_view::npos) {
            break;
        }
        // Steps over one line-end byte only; the "\n" left from a "\r\n" then reads as an empty
        // line and is skipped.
        text.remove_prefix(end + 1);
    }
    return {};
}

bool hasKnownHead(std::string_view line, CodeListTextEncoding encoding) {
    for (;;) {
        const std::size_t tab = line.find('\t');
        if (code_list::isKnownCsvHead(line.substr(0, tab), encoding)) {
            return true;
        }
        if (tab == std::string_view::npos) {
            return false;
        }
        line.remove_prefix(tab + 1);
    }
}

// The TAB-separated rows as the CSV reader reads them: each field quoted, so that a comma inside one
// stays in it.
std::string asCsv(std::string_view text) {
    std::string csv;
    csv.reserve(text.size() + text.size() / 4);
    bool open = false;
    auto openField = [&] {
        if (!open) {
            csv += '"';
            open = true;
        }
    };
    auto closeField = [&] {
        // Opening first gives an empty field its pair of quotes: a, TAB, TAB, b"c becomes
        // "a","","b""c".
        openField();
        csv += '"';
        open = false;
    };
    for (const char c : text) {
        if (c == '\t') {
            closeField();
            csv += ',';
        } else if (c == '\r' || c == '\n') {
            // Without this test a blank line, or the "\n" of a "\r\n", would turn into a quoted
            // empty field.
            if (open) {
                closeField();
            }
            csv += c;
        } else {
            openField();
            csv += c;
            if (c == '"') {
                csv += '"';
            }
        }
    }
    if (open) {
        closeField();
    }
    return csv;
}

}  // namespace

CodeListRead readPastedCodes(std::string_view text, std::optional<Market> market) {
    const code_list::ListText classified = code_list::classifyListText(text);
    if (!classified.utf16 && hasKnownHead(firstLine(classified.body), classified.encoding)) {
        return readCodeList(asCsv(classified.body), CodeListKind::Csv, market);
    }
    return readCodeList(text, CodeListKind::Txt, market);
}

}  // namespace tessivar
