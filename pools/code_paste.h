#pragma once
// Codes pasted into the stock window: a column copied from a spreadsheet or a web page, or rows copied
// from a stock window, read by the rules of the code lists.

#include <optional>
#include <string_view>

#include "pools/code_list.h"

namespace tessivar {

// Every form a .txt list takes, one code or many, the bare-code market rule included; a paste whose first
// line holds a known head (代码, code, label, 证券代码, 市场 and the others a CSV takes) is read as a CSV with
// TAB between its fields, so that rows copied from a stock window paste back.
CodeListRead readPastedCodes(std::string_view text, std::optional<Market> market = {});

}  // namespace tessivar
