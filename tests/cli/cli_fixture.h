#pragma once
// A 通达信 file with its listing, and the folder the command line's end-to-end tests write in.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "cli/dzh_pools.h"
#include "support/temp_dir.h"
#include "xml/xml_tree.h"

namespace tessivar::testing::cli_fixture {

// 通达信 layout. The cells element is the catalogue's second child; its children are, in order:
// pool "自选股" (id 1: a header child and two stocks), a cell of type 1 (no pool), pool "强势" (id 甲,
// one stock), and two pools that share id 7. GBK: 自选股 D7D4 D1A1 B9C9, 强势 C7BF CAC6, 甲 BCD7.
inline constexpr std::string_view kTdx =
    "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n"
    "<root><pools><info/><cells>"
    "<cell id=\"1\" type=\"8\" text=\"\xD7\xD4\xD1\xA1\xB9\xC9\"><head/>"
    "<stk setcode=\"1\" code=\"600000\" indate=\"20240101\" intime=\"0930\" inprice=\"10.5\" income=\"0\" "
    "now=\"10.6\" rise=\"1\" volume=\"100\"/>"
    "<stk setcode=\"0\" code=\"000001\" indate=\"20240102\" intime=\"1000\" inprice=\"12\" income=\"0\" "
    "now=\"12\" rise=\"0\" volume=\"200\"/></cell>"
    "<cell id=\"9\" type=\"1\" text=\"x\"/>"
    "<cell id=\"\xBC\xD7\" type=\"8\" text=\"\xC7\xBF\xCA\xC6\">"
    "<stk setcode=\"1\" code=\"600519\" indate=\"20240103\" intime=\"1400\" inprice=\"1500\" income=\"0\" "
    "now=\"1510\" rise=\"1\" volume=\"5\"/></cell>"
    "<cell id=\"7\" type=\"8\" text=\"a\"/>"
    "<cell id=\"7\" type=\"8\" text=\"b\"/>"
    "</cells></pools></root>\r\n";

using testing::kDzh;

inline constexpr std::string_view kNotXml = "this is no XML file";

inline const std::string kTdxListing =
    "@1/@1/@2/@1\t1\t自选股\t2\n"
    "@1/@1/@2/@3\t甲\t强势\t1\n"
    "@1/@1/@2/@4\t7\ta\t0\n"
    "@1/@1/@2/@5\t7\tb\t0\n";

class CliTest : public ::testing::Test {
protected:
    std::string write(std::string_view name, std::string_view bytes) { return dir_.write(name, bytes); }
    std::string missing(std::string_view name) const { return dir_.file(name); }

    TempDir dir_;
};

// Labels and "p" values of the entries of a 大智慧 pool, as "label=p" texts.
inline std::vector<std::string> dzhEntries(const std::string& file, const std::string& poolPath) {
    XmlTree tree;
    EXPECT_TRUE(tree.load(file));
    std::vector<std::string> entries;
    int n = tree.childCount(poolPath);
    for (int k = 1; k <= n; ++k) {
        std::string entry = poolPath + "/@" + std::to_string(k);
        std::string label;
        std::string p;
        tree.getAttribute(entry, "label", label);
        tree.getAttribute(entry, "p", p);
        entries.push_back(label + "=" + p);
    }
    return entries;
}

}  // namespace tessivar::testing::cli_fixture
