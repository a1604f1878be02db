#include "transfer/transfer.h"

namespace tessivar {

TransferRow copyPoolRow(const PoolTable& table, int row, int columnCount) {
    TransferRow copy(columnCount > 0 ? static_cast<std::size_t>(columnCount) : 0);
    if (row < 1 || static_cast<std::size_t>(row) > table.size())
        return copy;
    const PoolRow& source = table[static_cast<std::size_t>(row) - 1];
    const std::string* columns[kPoolRowColumns] = {&source.filePath, &source.poolPath, &source.cellName,
                                                   &source.id,       &source.type,     &source.text};
    for (std::size_t c = 0; c < copy.size() && c < static_cast<std::size_t>(kPoolRowColumns); ++c)
        copy[c] = *columns[c];
    return copy;
}

}  // namespace tessivar
