// A save writes only a text that reads back as the tree it saves, and only a text of a sane size.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "nested_text.h"
#include "platform/file_io.h"
#include "support/case_name.h"
#include "support/temp_dir.h"
#include "tree_text.h"
#include "xml/document.h"
#include "xml/xml_tree.h"

namespace tessivar {
namespace {

using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

struct RefusedCase {
    const char* what;
    std::string_view text;  // what the reader accepts
    std::string_view tree;  // what it reads as
};

// Each reads, but the fixed layout has no text that reads back as the same tree.
const RefusedCase kRefused[] = {
    // Comment removal joins the value into "<!--", which would swallow the rest of the saved file,
    // the next pool with it.
    {"a value that becomes a comment opening",
     "<root><cells><cell id=\"1\" text=\"<!<!---->--\"/><cell id=\"2\" text=\"b--<!---->>\"/></cells></root>",
     "root(cells(cell[id=1 text=<!--],cell[id=2 text=b-->]))"},
    // The same, with the structure kept: only the value tells that the saved text reads otherwise.
    {"a value that becomes a whole comment", "<r><c v=\"<!<!-- x -->---->\"/></r>", "r(c[v=<!---->])"},
    {"an unquoted value holding a quote", "<a x=1\"2\"/>", "a[x=1\"2\"]"},
    {"an empty name closed by an end tag with a blank", "<r><></ a></r>", "r()"},
    {"a name ending in a slash, with content", "<a/ >t</a/ >", "a/{t}"},
    {"a name ending in a slash, with a child", "<a/ ><b/></a/ >", "a/(b)"},
};

class RefusedSave : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedSave, NothingIsRenderedOrWritten) {
    const RefusedCase& c = GetParam();
    XmlTree tree;
    ASSERT_TRUE(tree.load(XmlBytes(c.text)));
    EXPECT_EQ(testing::treeText(tree), c.tree);

    std::string out = "kept";
    EXPECT_EQ(tree.render(c.text.size(), out), RenderStatus::NotReadBack);
    EXPECT_EQ(out, "kept");
    EXPECT_EQ(renderChecked(tree.document(), c.text.size(), {"utf-8", "\n", "  "}, out), RenderStatus::NotReadBack);
    EXPECT_EQ(out, "kept");

    TempDir dir;
    const std::string path = dir.file("pool.xml");
    writeBytes(path, "old");
    EXPECT_FALSE(tree.save(path));
    EXPECT_FALSE(tree.save(path, "utf-8", "\n", "  "));
    EXPECT_EQ(readBytes(path), "old");
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedSave, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) {
                             return tessivar::testing::caseName(info.param.what);
                         });

// Trees built in memory can be unwritable as well.
TEST(RefusedSave, BuiltTrees) {
    struct Case {
        const char* what;
        std::string_view content;
        bool isCdata;
    };
    const Case cases[] = {
        {"content the reader would trim", " x ", false},
        {"a CDATA section holding its own end", "a]]>b", true},
    };
    for (const Case& c : cases) {
        Document doc;
        ASSERT_TRUE(doc.read("<root/>").ok());
        ASSERT_NE(doc.appendChild(doc.root(), "c", c.content, c.isCdata, TextForm::Stored), kNoNode);
        std::string out;
        EXPECT_EQ(renderChecked(doc, 0, {}, out), RenderStatus::NotReadBack) << c.what;
    }
}

// Documents that read back are saved exactly as the writer lays them out.
TEST(CheckedSave, OrdinaryDocumentsKeepTheirBytes) {
    const std::string_view cases[] = {
        "<root><cells id=\"1\"><stk setcode=\"1\" code=\"2\"/></cells></root>",
        "<a>one<b/>two</a>",
        "<a x='1' y=2 z/>",
        "<a><![CDATA[ x<y ]]></a>",
        "<a><![CDATA[]]></a>",  // written "<a/>": an empty section leaves no mark worth keeping
        "<a><![CDATA[x]]><b/></a>",
        "<a v=\"A&amp;B\">x &gt; y &#65;</a>",
        "<?xml version=\"1.0\" encoding=\"gb2312\"?><a n=\"\xD7\xB4\">\xCC\xAC</a>",
        "<r a=\"<!-\" b=\"-->\"><c d=\"x\"/></r>",  // near a comment, but none
    };
    TempDir dir;
    for (const std::string_view text : cases) {
        XmlTree tree;
        ASSERT_TRUE(tree.load(XmlBytes(text))) << text;
        const std::string expected = tree.document().write();
        std::string out;
        EXPECT_EQ(tree.render(text.size(), out), RenderStatus::Ok) << text;
        EXPECT_EQ(out, expected) << text;

        const std::string path = dir.file("pool.xml");
        ASSERT_TRUE(tree.save(path)) << text;
        EXPECT_EQ(readBytes(path), expected) << text;
        ASSERT_TRUE(tree.save(path, "utf-8", "\n", "  ")) << text;
        EXPECT_EQ(readBytes(path), tree.document().write({"utf-8", "\n", "  "})) << text;
    }
}

TEST(CheckedSave, ExamplesKeepTheirBytes) {
    for (const char* name : {"tdx-status-pools.xml", "dzh-status-pools.xml"}) {
        const std::string path = std::string(TESSIVAR_SOURCE_DIR) + "/examples/" + name;
        const std::string bytes = readBytes(path);
        XmlTree tree;
        ASSERT_TRUE(tree.load(XmlBytes(bytes))) << name;
        std::string out;
        EXPECT_EQ(tree.render(bytes.size(), out), RenderStatus::Ok) << name;
        EXPECT_EQ(out, tree.document().write()) << name;
    }
}

TEST(CheckedSave, NothingLoadedRendersNothing) {
    XmlTree tree;
    std::string out = "kept";
    EXPECT_EQ(tree.render(100, out), RenderStatus::NotReadBack);
    EXPECT_EQ(out, "kept");
}

using testing::nested;

// The layout indents by depth: a million levels would make a text of about 10^12 bytes. It is
// refused from its size alone, before any of it is built.
TEST(CheckedSave, DeepDocumentIsTooLarge) {
    const std::string text = nested(1000000);
    XmlTree tree;
    ASSERT_TRUE(tree.load(XmlBytes(text)));
    std::string out = "kept";
    EXPECT_EQ(tree.render(text.size(), out), RenderStatus::TooLarge);
    EXPECT_EQ(out, "kept");

    TempDir dir;
    const std::string path = dir.file("deep.xml");
    writeBytes(path, "old");
    EXPECT_FALSE(tree.save(path));
    EXPECT_FALSE(tree.save(path, "utf-8", "\n", "  "));
    EXPECT_EQ(readBytes(path), "old");
}

// 5,000 levels lay out to about 25 MB, within the bound: still saved.
TEST(CheckedSave, ModeratelyDeepDocumentIsSaved) {
    const std::string text = nested(5000);
    XmlTree tree;
    ASSERT_TRUE(tree.load(XmlBytes(text)));
    std::string out;
    EXPECT_EQ(tree.render(text.size(), out), RenderStatus::Ok);
    EXPECT_EQ(out.size(), tree.document().measure());
}

}  // namespace
}  // namespace tessivar
