#pragma once
// 通达信 custom-block files (.blk, and the .ebk its block import and export use): one stock a line, the
// market digit (0 深圳, 1 上海, 2 北京) and the six digits. 通达信 itself writes CR LF before each stock and
// nothing after the last, so a file starts with CR LF and an empty block is 0 bytes; other writers use
// LF, a final line end or no leading blank line. Bytes in, bytes out.

#include <string>
#include <string_view>
#include <vector>

#include "pools/code_list.h"

namespace tessivar {

struct BlockFileRead {
    bool ok = false;
    std::vector<ListedStock> stocks;  // ok: in file order, duplicates as the file has them
    CodeListLine bad;                 // !ok: the first line that is no stock (1-based), its bytes cut
};

// Accepts CR LF, LF or a lone CR, blank lines anywhere, blanks around a stock; any other line makes the
// whole block unreadable, so that nothing is ever written back from a block read only in part.
BlockFileRead readBlockFile(std::string_view bytes);

// The bytes 通达信 writes: "\r\n" and seven digits per stock, nothing else.
std::string writeBlockFile(const std::vector<ListedStock>& stocks);

// What the front ends say of an unreadable block, UTF-8; file is the name shown.
std::string blockFileUnreadableMessage(std::string_view file, const BlockFileRead& read);

}  // namespace tessivar
