#pragma once
// A list double and small status-pool files for the pool tests. Texts are GBK bytes.

#include <string>
#include <vector>

#include "pools/pool_catalogue.h"
#include "support/temp_dir.h"

namespace tessivar::testing {

class RecordingLines : public PoolLines {
public:
    void removeAllLines() override { lines.clear(); }
    void appendLine(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

// What a row should hold; the loader always leaves the file path empty.
struct ExpectedPool {
    std::string poolPath;
    std::string cellName;
    std::string id;
    std::string type;
    std::string text;
};

// "ID：" id TAB "状态池" " " text, in GBK.
inline std::string listLine(const std::string& id, const std::string& text) {
    return "ID\xA3\xBA" + id + "\t\xD7\xB4\xCC\xAC\xB3\xD8 " + text;
}

// Loads bytes as a file into list and table that already hold leftovers of an earlier file.
struct LoadedCatalogue {
    RecordingLines list;
    PoolTable table;
};

inline LoadedCatalogue loadFromPath(const std::string& path, PoolFormat format) {
    LoadedCatalogue result;
    result.list.lines = {"old line 1", "old line 2"};
    result.table = {PoolRow{"x", "@1/@9", "old", "9", "8", "old"}, PoolRow{}};
    loadPoolCatalogue(path, result.list, result.table, format);
    return result;
}

inline void expectPools(const LoadedCatalogue& loaded, const std::vector<ExpectedPool>& expected) {
    ASSERT_EQ(loaded.table.size(), expected.size());
    ASSERT_EQ(loaded.list.lines.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE("row " + std::to_string(k));
        const PoolRow& row = loaded.table[k];
        EXPECT_EQ(row.filePath, "");
        EXPECT_EQ(row.poolPath, expected[k].poolPath);
        EXPECT_EQ(row.cellName, expected[k].cellName);
        EXPECT_EQ(row.id, expected[k].id);
        EXPECT_EQ(row.type, expected[k].type);
        EXPECT_EQ(row.text, expected[k].text);
        EXPECT_EQ(loaded.list.lines[k], listLine(expected[k].id, expected[k].text));
    }
}

// TESSIVAR_SOURCE_DIR is a POSIX path in a cross build; under Wine the Unix root is drive Z:.
inline std::string examplePath(const std::string& name) {
    std::string dir = TESSIVAR_SOURCE_DIR;
#ifdef _WIN32
    if (!dir.empty() && dir.front() == '/') {
        dir = "Z:" + dir;
    }
#endif
    return dir + "/examples/" + name;
}

}  // namespace tessivar::testing
