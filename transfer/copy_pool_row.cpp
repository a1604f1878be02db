/*
 * Copies the table's row, counted from 1, and sets its path; any other row gives a default
 * PoolRow.
 */
#include "transfer/transfer.h"

namespace tessivar {

PoolRow copyPoolRow(const PoolTable& table, int row, std::string filePath) {
    PoolRow copy;
    if (row >= 1 && static_cast<std::size_t>(row) <= table.size()) {
        copy = table[static_cast<std::size_t>(row) - 1];
    }
    copy.filePath = std::move(filePath);
    return copy;
}

}  // namespace tessivar
