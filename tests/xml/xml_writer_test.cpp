/*
 * Compares the bytes writeXmlText produces with exact expected text, for trees read by readXmlText
 * and for trees built by hand. Each child goes on its own line, indented by one unit per level,
 * and nothing follows the root's end. Text that was read is also written, read back and written
 * again, which must change neither tree nor bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tree_text.h"
#include "xml/xml_text.h"

namespace tessivar {
namespace {

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"gb18030\"?>";

TEST(WriteText, DeclarationIsFortyBytesAndNothingFollowsTheRoot) {
    EXPECT_EQ(kDeclaration.size(), 40U);
    XmlElement root;
    root.name = "a";
    EXPECT_EQ(writeXmlText(root), std::string(kDeclaration) + "\r\n<a/>");
}

// The declaration is left out of written because the test puts it in front, so each expected text
// starts with the line break that follows it.
struct WriteCase {
    const char* what;
    std::string_view read;     // read with readXmlText, then written with the defaults
    std::string_view written;  // what follows the declaration
};

// In the row on quoting, single quotes do not delimit a value: x='1' reads as the three characters
// '1' and keeps them inside double quotes. An attribute without a value, such as z, reads as "1".
const WriteCase kWriteCases[] = {
    {"pool layout", "<root><cells id=\"1\"><stk setcode=\"1\" code=\"2\"/></cells></root>",
     "\r\n<root>\r\n\t<cells id=\"1\">\r\n\t\t<stk setcode=\"1\" code=\"2\"/>\r\n\t</cells>\r\n</root>"},
    {"one child without anything", "<root><stk></stk></root>", "\r\n<root>\r\n\t<stk/>\r\n</root>"},
    {"content before a child", "<a>one<b/>two</a>", "\r\n<a>one\r\n\t<b/>\r\n</a>"},
    {"content alone stays on the line", "<a k=\"v\"> t </a>", "\r\n<a k=\"v\">t</a>"},
    {"every empty form becomes <a/>", "<a>  \r\n</a>", "\r\n<a/>"},
    {"values quoted", "<a x='1' y=2 z/>", "\r\n<a x=\"'1'\" y=\"2\" z=\"1\"/>"},
    {"CDATA kept", "<a><![CDATA[ x<y ]]></a>", "\r\n<a><![CDATA[x<y]]></a>"},
    {"CDATA before children", "<a><![CDATA[x]]><b/></a>", "\r\n<a><![CDATA[x]]>\r\n\t<b/>\r\n</a>"},
    {"stored form written as stored", "<a v=\"A&amp;B\">x &gt; y &#65;</a>", "\r\n<a v=\"A&amp;B\">x &gt; y &#65;</a>"},
    // 状态 in GBK; the declared gb2312 becomes gb18030 and the bytes stay.
    {"GBK bytes and another encoding", "<?xml version=\"1.0\" encoding=\"gb2312\"?><a n=\"\xD7\xB4\">\xCC\xAC</a>",
     "\r\n<a n=\"\xD7\xB4\">\xCC\xAC</a>"},
    {"declaration and comments leave nothing",
     "<?xml version=\"1.0\"?>\n<!-- a -->\n<r>\n<!-- b -->\n<c/>\n</r>\n<!-- c -->", "\r\n<r>\r\n\t<c/>\r\n</r>"},
    {"deeper nesting", "<a><b><c><d/></c></b><e/></a>",
     "\r\n<a>\r\n\t<b>\r\n\t\t<c>\r\n\t\t\t<d/>\r\n\t\t</c>\r\n\t</b>\r\n\t<e/>\r\n</a>"},
};

class WriteText : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteText, FixedLayout) {
    const WriteCase& c = GetParam();
    XmlElement root;
    // A case that cannot be read stops here, since comparing the output of a half-filled tree
    // would only hide the cause.
    ASSERT_TRUE(readXmlText(c.read, root));
    const std::string text = writeXmlText(root);
    EXPECT_EQ(text, std::string(kDeclaration) + std::string(c.written));

    // What the writer produced reads back as the same tree and writes the same bytes.
    XmlElement again;
    ASSERT_TRUE(readXmlText(text, again));
    EXPECT_EQ(testing::treeText(again), testing::treeText(root));
    EXPECT_EQ(writeXmlText(again), text);
}

// The instantiation registers these cases as Cases/WriteText, apart from the plain tests under
// WriteText.
INSTANTIATE_TEST_SUITE_P(Cases, WriteText, ::testing::ValuesIn(kWriteCases),
                         [](const ::testing::TestParamInfo<WriteCase>& info) {
                             // Test names may hold only letters, digits and underscores, which the
                             // what texts do not keep to, so the index is used. It counts from 0,
                             // and a row inserted in the middle renumbers those after it.
                             return "case" + std::to_string(info.index);
                         });

TEST(WriteText, Options) {
    XmlElement root;
    ASSERT_TRUE(readXmlText("<a><b><c/></b></a>", root));
    EXPECT_EQ(writeXmlText(root, "utf-8", "\n", "  "),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<a>\n  <b>\n    <c/>\n  </b>\n</a>");
    // An empty encoding falls back to gb18030, but an empty line break and indent are taken
    // literally, which puts everything on one line.
    EXPECT_EQ(writeXmlText(root, {}, "", ""), std::string(kDeclaration) + "<a><b><c/></b></a>");
}

// Sets the fields as they are, without escaping, so content outside CDATA has to be given in its
// stored form.
XmlElement element(std::string_view name, std::string_view content, bool isCdata) {
    XmlElement e;
    e.name.assign(name);
    e.content.assign(content);
    e.isCdata = isCdata;
    return e;
}

TEST(WriteText, BuiltTree) {
    XmlElement root = element("root", "", false);
    root.children.push_back(element("e", "", true));  // nothing to wrap: written like any empty element
    root.children.push_back(element("c", "a<b", true));
    XmlElement stk = element("stk", "", false);
    stk.attributes.push_back({"code", "600000"});
    // An empty value is still written, as empty="", so the attribute is not lost.
    stk.attributes.push_back({"empty", ""});
    root.children.push_back(std::move(stk));
    EXPECT_EQ(writeXmlText(root), std::string(kDeclaration) +
                                      "\r\n<root>\r\n\t<e/>\r\n\t<c><![CDATA[a<b]]></c>\r\n\t<stk code=\"600000\" "
                                      "empty=\"\"/>\r\n</root>");
}

}  // namespace
}  // namespace tessivar
