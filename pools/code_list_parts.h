#pragma once
// Pieces shared by the code list readers and writer.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "pools/code_list.h"

namespace tessivar::code_list {

// One item as a list spells it: six digits, with its market when the item carries one.
struct Item {
    std::optional<Market> market;
    std::string code;
};

// "600000", "SH600000" (any case), "600000.SH" (any case), "1600000"; nothing for anything else.
std::optional<Item> readItem(std::string_view text);

// The market that the numbering of stocks gives a bare code, if any.
std::optional<Market> marketFromNumbering(std::string_view code);

// The item's own market, else the list's, else the numbering's.
std::optional<ListedStock> resolveItem(const Item& item, std::optional<Market> listMarket);

inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
inline char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
bool equalsIgnoringCase(std::string_view a, std::string_view lowerB);

// Without blanks and tabs at either end.
std::string_view trimBlanks(std::string_view text);

// The length of the well-formed UTF-8 character at bytes[at] (at < size), 0 when there is none.
std::size_t utf8Sequence(std::string_view bytes, std::size_t at);
bool isUtf8(std::string_view bytes);

// What a list file holds once a UTF-8 byte order mark is taken off, and how its texts are spelled.
struct ListText {
    std::string_view body;
    CodeListTextEncoding encoding = CodeListTextEncoding::Gbk;
    bool utf16 = false;
};
ListText classifyListText(std::string_view bytes);

// Walks the lines of a text; a line ends at CR LF, LF or a lone CR.
class LineWalker {
public:
    explicit LineWalker(std::string_view text) : rest_(text) {}
    // False at the end; line excludes its line end.
    bool next(std::string_view& line);
    [[nodiscard]] int number() const { return number_; }

private:
    std::string_view rest_;
    bool done_ = false;
    int number_ = 0;
};

// Keeps the first kCodeListReportedLines bad places and counts them all.
void noteBadLine(CodeListRead& read, int line, std::string_view text);

CodeListRead readCsvList(const ListText& text, std::optional<Market> listMarket);
// Whether a CSV header field names the code or the market column (blanks around it ignored).
bool isKnownCsvHead(std::string_view name, CodeListTextEncoding encoding);

// A CSV value as written, so that a spreadsheet takes it as text and never runs it as a formula: one
// that begins with =, +, -, @, TAB or CR (after any leading ') and is no plain number gets a leading '.
std::string csvGuarded(std::string_view value);
// Whether csvGuarded changes the value.
bool csvNeedsGuard(std::string_view value);
// The value a guarded field stands for: that one ' taken off again, anything else as it is.
std::string_view csvUnguarded(std::string_view field);

}  // namespace tessivar::code_list
