/*
 * Checks the table of attribute names behind each pool format: the attributes that identify a
 * stock must be among the fields that are copied, and a value that is no known format must give a
 * null pointer, which callers have to test before use.
 */
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "pools/pool_format.h"

namespace tessivar {
namespace {

bool contains(const std::vector<std::string_view>& names, std::string_view name) {
    for (std::string_view n : names) {
        if (n == name) {
            return true;
        }
    }
    return false;
}

// A copied entry must keep its identity, or a later append would take it for a new stock.
TEST(PoolFormatFacts, EveryKeyAttributeIsCopied) {
    for (PoolFormat format : {PoolFormat::Tdx, PoolFormat::Dzh}) {
        const PoolFormatFacts* facts = poolFormatFacts(format);
        ASSERT_NE(facts, nullptr);
        const std::vector<std::string_view> fields(facts->fields.begin(), facts->fields.end());
        for (std::string_view field : fields) {
            EXPECT_FALSE(field.empty());
        }
        EXPECT_FALSE(facts->key2.empty());
        EXPECT_TRUE(contains(fields, facts->key2)) << facts->key2;
        // key1 may be empty, as a format can identify a stock by one attribute alone; key2 must be
        // there.
        if (!facts->key1.empty()) {
            EXPECT_TRUE(contains(fields, facts->key1)) << facts->key1;
        }
    }
}

TEST(PoolFormatFacts, UnknownValuesHaveNoFacts) {
    for (int value : {0, 3, -1, 200}) {
        EXPECT_EQ(poolFormatFacts(static_cast<PoolFormat>(value)), nullptr) << value;
    }
}

}  // namespace
}  // namespace tessivar
