// Text beside CDATA sections, constructs and child elements is part of a trader's file: a save writes
// every piece of it back, and the check of a save notices a text that lacks one.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "document_text.h"
#include "support/case_name.h"
#include "xml/document.h"
#include "xml/document_reader.h"

namespace tessivar {
namespace {

using testing::documentText;

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"gb18030\"?>";

std::string saved(const Document& doc, std::size_t inputSize) {
    std::string out;
    EXPECT_EQ(renderChecked(doc, inputSize, {}, out), RenderStatus::Ok);
    return out;
}

struct MixedCase {
    const char* what;
    std::string_view text;
    std::string_view written;  // after the declaration
};

// GBK: 备注 is \xB1\xB8\xD7\xA2; 癩 is \xB0\x5D, whose second byte is "]".
const MixedCase kMixed[] = {
    {"text then CDATA", "<memo>a&amp;b<![CDATA[x]]></memo>", "\r\n<memo>a&amp;b<![CDATA[x]]></memo>"},
    {"CDATA then text", "<memo><![CDATA[ x ]]> y </memo>", "\r\n<memo><![CDATA[ x ]]> y</memo>"},
    {"two CDATA sections", "<memo><![CDATA[x]]><![CDATA[<y>]]></memo>",
     "\r\n<memo><![CDATA[x]]><![CDATA[<y>]]></memo>"},
    {"text around a child", "<p>x<q/>y</p>", "\r\n<p>x\r\n\t<q/>y\r\n</p>"},
    {"text after an end tag", "<p><q>1</q> y <r/></p>", "\r\n<p>\r\n\t<q>1</q>y\r\n\t<r/>\r\n</p>"},
    {"text after an element closed by an end tag keeps that form", "<p><q></q>\"<r></r>\"</p>",
     "\r\n<p>\r\n\t<q></q>\"\r\n\t<r></r>\"\r\n</p>"},
    {"entity references beside a child", "<p>&lt;<q/>&#20013;&amp;</p>", "\r\n<p>&lt;\r\n\t<q/>&#20013;&amp;\r\n</p>"},
    {"GBK text beside a child and a CDATA section", "<p>\xB1\xB8<q/>\xD7\xA2<![CDATA[\xB0]]]></p>",
     "\r\n<p>\xB1\xB8\r\n\t<q/>\xD7\xA2<![CDATA[\xB0]]]>\r\n</p>"},
    {"text on both sides of a processing instruction", "<p>x<?pi a?>y</p>", "\r\n<p>x<?pi a?>y</p>"},
    {"nested text at each depth", "<a>1<p>2<q/>3</p>4<r/>5</a>",
     "\r\n<a>1\r\n\t<p>2\r\n\t\t<q/>3\r\n\t</p>4\r\n\t<r/>5\r\n</a>"},
    // What has no such content keeps today's form.
    {"blank text between children is layout", "<p> <q/>\r\n <r/>\t</p>", "\r\n<p>\r\n\t<q/>\r\n\t<r/>\r\n</p>"},
    {"one CDATA section is trimmed", "<memo> <![CDATA[ x ]]> </memo>", "\r\n<memo><![CDATA[x]]></memo>"},
    {"a construct beside one text is left out", "<memo>x<!y></memo>", "\r\n<memo>x</memo>"},
};

class MixedContent : public ::testing::TestWithParam<MixedCase> {};

// Read, save, read again: the same document, and a second save of it writes the same bytes.
TEST_P(MixedContent, SavedByteForByteAndReadBackTheSame) {
    const MixedCase& c = GetParam();
    Document doc;
    ASSERT_TRUE(doc.read(std::string(c.text)).ok());
    const std::string first = saved(doc, c.text.size());
    EXPECT_EQ(first, std::string(kDeclaration) + std::string(c.written));

    Document back;
    ASSERT_TRUE(back.read(first).ok());
    EXPECT_EQ(documentText(back), documentText(doc));
    EXPECT_EQ(saved(back, first.size()), first);
}

INSTANTIATE_TEST_SUITE_P(Cases, MixedContent, ::testing::ValuesIn(kMixed),
                         [](const ::testing::TestParamInfo<MixedCase>& info) {
                             return tessivar::testing::caseName(info.param.what);
                         });

struct DroppedCase {
    const char* what;
    std::string_view text;
    std::string_view piece;    // in the saved text: its first occurrence is replaced
    std::string_view instead;  // by this
};

// A writer that lost a piece, or wrote it in another form, would write the saved text so changed: the
// check must not pass it.
const DroppedCase kDropped[] = {
    {"text before a CDATA section", "<memo>a&amp;b<![CDATA[x]]></memo>", "a&amp;b", ""},
    {"the second of two CDATA sections", "<memo><![CDATA[x]]><![CDATA[y]]></memo>", "<![CDATA[y]]>", ""},
    {"text after a child", "<p>x<q/>y</p>", "y", ""},
    {"text after an end tag deep inside", "<a><p><q>1</q>2</p><r/></a>", "2", ""},
    {"text after the last entry of a pool", "<r><pool><stk c=\"1\"/><stk c=\"2\"/>\xB1\xB8</pool></r>", "\xB1\xB8", ""},
    // After "<q/>" the quotes would hide the element r in a text.
    {"the end-tag form of an element with text after it", "<p><q></q>\"<r></r>\"</p>", "<q></q>", "<q/>"},
};

class DroppedPiece : public ::testing::TestWithParam<DroppedCase> {};

TEST_P(DroppedPiece, IsCaughtByTheReadBack) {
    const DroppedCase& c = GetParam();
    Document doc;
    ASSERT_TRUE(doc.read(std::string(c.text)).ok());
    std::string text = saved(doc, c.text.size());
    EXPECT_TRUE(readsBackAs(text, doc));
    const std::size_t at = text.find(c.piece);
    ASSERT_NE(at, std::string::npos);
    std::string without = text.substr(0, at) + std::string(c.instead) + text.substr(at + c.piece.size());
    EXPECT_FALSE(readsBackAs(without, doc)) << without;
}

INSTANTIATE_TEST_SUITE_P(Cases, DroppedPiece, ::testing::ValuesIn(kDropped),
                         [](const ::testing::TestParamInfo<DroppedCase>& info) {
                             return tessivar::testing::caseName(info.param.what);
                         });

enum class Edit { RemoveFirst, RemoveAll, Reverse, KeepLast };

struct EditCase {
    const char* what;
    std::string_view text;
    Edit edit;
    const char* tree;          // of the root after the edit
    std::string_view written;  // after the declaration
};

// Taking children out keeps the text that stood after them, with the kept child before them or
// with the parent's own text; reordering moves each text with its child.
const EditCase kEdits[] = {
    {"first child's text joins the parent's", "<p>h<q/>t1<r/>t2</p>", Edit::RemoveFirst, "p{h t1}(r+{t2})",
     "\r\n<p>h t1\r\n\t<r/>t2\r\n</p>"},
    {"all children's texts join the parent's", "<p>h<q/>t1<r/>t2</p>", Edit::RemoveAll, "p{h t1 t2}",
     "\r\n<p>h t1 t2</p>"},
    {"a text moves with its child", "<p>h<q/>t1<r/>t2</p>", Edit::Reverse, "p{h}(r+{t2},q+{t1})",
     "\r\n<p>h\r\n\t<r/>t2\r\n\t<q/>t1\r\n</p>"},
    {"a left-out child's text joins the kept one before", "<p><q/>t1<r/>t2<s/></p>", Edit::KeepLast, "p{t1 t2}(s)",
     "\r\n<p>t1 t2\r\n\t<s/>\r\n</p>"},
    {"text after a CDATA section of the parent", "<p><![CDATA[c]]><q/>t</p>", Edit::RemoveAll, "p{<![CDATA[c]]> t}",
     "\r\n<p><![CDATA[c]]> t</p>"},
    {"a CDATA section after the only child", "<p><q/><![CDATA[ c ]]></p>", Edit::RemoveAll, "p!{c}",
     "\r\n<p><![CDATA[c]]></p>"},
    {"GBK text of entries taken out of a pool", "<pool>\xB1\xB8<stk/>\xD7\xA2<stk/>&amp;</pool>", Edit::RemoveAll,
     "pool{\xB1\xB8 \xD7\xA2 &amp;}", "\r\n<pool>\xB1\xB8 \xD7\xA2 &amp;</pool>"},
};

class MixedEdit : public ::testing::TestWithParam<EditCase> {};

TEST_P(MixedEdit, KeepsTheTextBesideTheChildren) {
    const EditCase& c = GetParam();
    Document doc;
    ASSERT_TRUE(doc.read(std::string(c.text)).ok());
    const NodeId root = doc.root();
    std::vector<NodeId> children;
    for (NodeId k = doc.firstChild(root); k != kNoNode; k = doc.nextSibling(k)) {
        children.push_back(k);
    }
    switch (c.edit) {
        case Edit::RemoveFirst:
            ASSERT_TRUE(doc.remove(children.front()));
            break;
        case Edit::RemoveAll:
            ASSERT_TRUE(doc.removeChildren(root, std::vector<std::uint8_t>(children.size(), 1)));
            break;
        case Edit::Reverse:
            ASSERT_TRUE(doc.setChildren(root, {children.rbegin(), children.rend()}));
            break;
        case Edit::KeepLast:
            ASSERT_TRUE(doc.setChildren(root, {children.back()}));
            break;
    }
    EXPECT_EQ(documentText(doc), c.tree);
    EXPECT_EQ(saved(doc, c.text.size()), std::string(kDeclaration) + std::string(c.written));
}

INSTANTIATE_TEST_SUITE_P(Cases, MixedEdit, ::testing::ValuesIn(kEdits),
                         [](const ::testing::TestParamInfo<EditCase>& info) {
                             return tessivar::testing::caseName(info.param.what);
                         });

}  // namespace
}  // namespace tessivar
