/*
 * Holds the example pool files to a fixed table of pools and stock counts. Each file is loaded
 * with its own format and compared with the table, then loaded with the other format, which must
 * find no pools. A last test reads the raw bytes, since a changed encoding or line end need not
 * show in the loaded pools.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pool_test_support.h"
#include "pools/pool_catalogue.h"
#include "support/temp_dir.h"

namespace tessivar {
namespace {

using testing::examplePath;
using testing::ExpectedPool;

// Pool names in GBK.
const std::string kZxg = "\xD7\xD4\xD1\xA1\xB9\xC9";                  // 自选股
const std::string kDxgc = "\xB6\xCC\xCF\xDF\xB9\xDB\xB2\xEC";         // 短线观察
const std::string kBmg = "\xB0\xD7\xC2\xED\xB9\xC9";                  // 白马股
const std::string kBjs = "\xB1\xB1\xBD\xBB\xCB\xF9\xBE\xAB\xD1\xA1";  // 北交所精选

struct ExampleFile {
    const char* file;
    PoolFormat format;
    std::vector<ExpectedPool> pools;
    std::vector<int> counts;  // stocks of each pool, in list order
};

// The end-to-end tests and examples/README.md rely on exactly these pools and counts.
const std::vector<ExampleFile>& exampleFiles() {
    // Built on the first call from a test, by which time the name strings above are constructed;
    // later calls return the same table.
    static const std::vector<ExampleFile> files = {
        {"tdx-status-pools.xml",
         PoolFormat::Tdx,
         {{"@1/@1/@2/@2", "cell", "11", "8", kZxg},
          {"@1/@1/@2/@4", "cell", "12", "8", kDxgc},
          {"@1/@1/@2/@5", "cell", "13", "8", kBmg},
          {"@1/@1/@2/@6", "cell", "14", "8", kBjs}},
         {5, 4, 5, 3}},
        {"dzh-status-pools.xml",
         PoolFormat::Dzh,
         {{"@1/@2/@2", "cell", "1001", "200", kZxg},
          {"@1/@2/@3", "cell", "1002", "200", kDxgc},
          {"@1/@2/@5", "cell", "1003", "200", kBmg}},
         {5, 4, 5}},
    };
    return files;
}

TEST(ExampleFiles, LoadWithThePoolsTheyHold) {
    for (const ExampleFile& example : exampleFiles()) {
        SCOPED_TRACE(example.file);
        const std::string path = examplePath(example.file);
        testing::expectPools(testing::loadFromPath(path, example.format), example.pools);
        // counts[k] belongs to pools[k], so a pool added without its count must stop the test
        // before the loop reads past the end.
        ASSERT_EQ(example.counts.size(), example.pools.size());
        for (std::size_t k = 0; k < example.pools.size(); ++k) {
            EXPECT_EQ(countPoolStocks(example.format, path, example.pools[k].poolPath), example.counts[k])
                << example.pools[k].poolPath;
        }
    }
}

TEST(ExampleFiles, ShowNoPoolsWithTheOtherLayoutSelected) {
    testing::expectPools(testing::loadFromPath(examplePath("tdx-status-pools.xml"), PoolFormat::Dzh), {});
    testing::expectPools(testing::loadFromPath(examplePath("dzh-status-pools.xml"), PoolFormat::Tdx), {});
}

// The stock programs expect GBK with CR LF; an editor or a checkout that rewrites either breaks them.
TEST(ExampleFiles, KeepGbkBytesAndCrLfLineEnds) {
    for (const ExampleFile& example : exampleFiles()) {
        SCOPED_TRACE(example.file);
        const std::string bytes = testing::readBytes(examplePath(example.file));
        ASSERT_FALSE(bytes.empty());
        // Searching backwards from position 0 can match only at the very start, so the result is 0
        // or npos.
        EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"gb18030\"?>\r\n", 0), 0u);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\n') {
                // The test for i > 0 comes first so that a line feed as the first byte does not
                // index before the string. ASSERT ends the test at the first bare one instead of
                // reporting every line.
                ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare line feed at byte " << i;
            }
        }
        // Both files hold a pool of this name, so a file saved again in UTF-8 would lack these
        // bytes.
        EXPECT_NE(bytes.find(kZxg), std::string::npos) << "pool name not in GBK";
    }
}

}  // namespace
}  // namespace tessivar
