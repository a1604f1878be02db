#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "xml/xml_text.h"
#include "xml/xml_tree.h"

namespace tessivar {
namespace {

constexpr std::size_t kDepth = 1000000;

std::string nested(std::size_t depth) {
    std::string text;
    text.reserve(depth * 7);
    for (std::size_t i = 0; i < depth; ++i) {
        text += "<a>";
    }
    for (std::size_t i = 0; i < depth; ++i) {
        text += "</a>";
    }
    return text;
}

// Each of these would overflow the stack if it recursed over the depth.
TEST(DeepDocument, ReadWriteDiscard) {
    const std::string text = nested(kDepth);
    {
        XmlElement root;
        ASSERT_TRUE(readXmlText(text, root));
        std::size_t depth = 1;
        for (const XmlElement* e = &root; !e->children.empty(); e = &e->children.front()) {
            ++depth;
        }
        EXPECT_EQ(depth, kDepth);

        // Without line ends and indentation the text is the declaration and the elements as read,
        // except that the innermost one takes the empty-element form.
        const std::string written = writeXmlText(root, {}, "", "");
        const std::string expected = "<?xml version=\"1.0\" encoding=\"gb18030\"?>" + text.substr(0, (kDepth - 1) * 3) +
                                     "<a/>" + text.substr(kDepth * 3 + 4);
        EXPECT_TRUE(written == expected);

        XmlElement moved;
        moved = std::move(root);  // the old, empty tree goes; the deep one moves
        EXPECT_EQ(moved.children.size(), 1U);
    }
    XmlTree tree;
    ASSERT_TRUE(tree.load(XmlBytes(text)));
    EXPECT_TRUE(tree.clear());
    ASSERT_TRUE(tree.load(XmlBytes(text)));
    ASSERT_TRUE(tree.load(XmlBytes("<b/>")));  // a new load discards the deep document
    EXPECT_EQ(tree.nodeName("@1"), "b");
}

TEST(DeepDocument, FailedReadDiscardsWhatWasBuilt) {
    std::string text = nested(kDepth);
    text.pop_back();  // the root's end tag is cut short
    XmlElement root;
    EXPECT_FALSE(readXmlText(text, root));
}

}  // namespace
}  // namespace tessivar
