#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "nested_text.h"
#include "xml/xml_tree.h"

namespace tessivar {
namespace {

constexpr std::size_t kDepth = 1000000;

using testing::nested;

// Loading, clearing and loading again must not recurse over the depth.
TEST(DeepDocument, TreeLoadClearReload) {
    const std::string text = nested(kDepth);
    XmlTree tree;
    ASSERT_TRUE(tree.load(XmlBytes(text)));
    EXPECT_TRUE(tree.clear());
    ASSERT_TRUE(tree.load(XmlBytes(text)));
    ASSERT_TRUE(tree.load(XmlBytes("<b/>")));  // a new load discards the deep document
    EXPECT_EQ(tree.nodeName("@1"), "b");
    std::string cut = text;
    cut.pop_back();  // the root's end tag is cut short
    EXPECT_FALSE(tree.load(XmlBytes(cut)));
    EXPECT_FALSE(tree.loaded());
}

}  // namespace
}  // namespace tessivar
