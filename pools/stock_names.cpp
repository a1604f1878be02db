#include "pools/stock_names.h"

namespace tessivar {

// Until the tables are read, no install gives names.
std::string tdxInstallOf(const std::string&) {
    return {};
}

std::shared_ptr<const StockNames> stockNamesFor(const std::string&) {
    return nullptr;
}

}  // namespace tessivar
