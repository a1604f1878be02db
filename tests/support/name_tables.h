#pragma once
// Name tables of a 通达信 install as the tests write them: a 50-byte header, then fixed records, the code
// in the first six bytes and the GBK name at the layout's offset.

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace tessivar::testing {

struct NameRecord {
    std::string code;  // written as given, also when it is no six digits
    std::string name;  // GBK bytes, cut to the layout's field
};

enum class TableLayout { Record360, Record314 };

inline std::string nameTable(TableLayout layout, const std::vector<NameRecord>& records) {
    const bool wide = layout == TableLayout::Record360;
    const std::size_t size = wide ? 360 : 314;
    const std::size_t nameAt = wide ? 31 : 23;
    const std::size_t nameMax = wide ? 32 : 49;
    std::string bytes(50, '\x01');
    for (const NameRecord& record : records) {
        std::string one(size, '\0');
        one.replace(0, record.code.size(), record.code);
        one.replace(nameAt, std::min(record.name.size(), nameMax), record.name.substr(0, nameMax));
        bytes += one;
    }
    return bytes;
}

// Writes T0002/hq_cache/<file> under install (folders made as needed); file is e.g. "shs.tnf".
inline std::string writeNameTable(const std::filesystem::path& install, std::string_view file, std::string_view bytes,
                                  std::string_view cache = "T0002/hq_cache") {
    const std::filesystem::path folder = install / fromPathText(cache);
    std::filesystem::create_directories(folder);
    const std::string path = pathText(folder / fromPathText(file));
    writeBytes(path, bytes);
    return path;
}

// GBK spellings of the names the tests use.
inline const std::string kGbkShIndex = "\xC9\xCF\xD6\xA4\xD6\xB8\xCA\xFD";  // 上证指数
inline const std::string kGbkPingAn = "\xC6\xBD\xB0\xB2\xD2\xF8\xD0\xD0";   // 平安银行
inline const std::string kGbkPuFa = "\xC6\xD6\xB7\xA2\xD2\xF8\xD0\xD0";     // 浦发银行

}  // namespace tessivar::testing
