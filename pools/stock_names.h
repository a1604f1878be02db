#pragma once
// Stock names from the name tables of the trader's own 通达信 install, looked up by market and code.

#include <memory>
#include <string>
#include <string_view>

#include "pools/pool_entries.h"
#include "pools/pool_format.h"

namespace tessivar {

// The names of one install; read once, then only looked up. Names are the tables' GBK bytes.
class StockNames {
public:
    virtual ~StockNames() = default;
    // The name of the stock of that market digit ('0' 深圳, '1' 上海, '2' 北京) and six-digit code, or nullptr.
    [[nodiscard]] virtual const std::string* find(char market, std::string_view code) const = 0;
    [[nodiscard]] virtual bool empty() const = 0;
};

// The 通达信 folder (the one holding T0002) that holds path, or empty when path lies in none. Links are
// followed and the name T0002 is matched in any letter case, as Windows does.
std::string tdxInstallOf(const std::string& path);

// The names of the install that holds path, read on first use and kept for the rest of the run (one read
// per install, safe to call from any thread); nullptr when path lies in no install or its tables give no
// name. Never fails otherwise: a missing or damaged table only means fewer names.
std::shared_ptr<const StockNames> stockNamesFor(const std::string& path);

// The name of the stock the entry stands for (its market and code as a code list takes them), or nullptr,
// also without names.
const std::string* stockNameOf(const StockNames* names, PoolFormat format, const EntryRecord& entry);

// What stockNamesFor reads for the install folder, read now and kept by no one: never nullptr, empty when
// no table gives a name.
std::shared_ptr<const StockNames> readStockNames(const std::string& install);

}  // namespace tessivar
