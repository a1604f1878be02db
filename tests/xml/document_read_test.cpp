/*
 * Feeds short texts to the reader and compares the outcome with tables: the tree that was built,
 * or the status, byte offset, line and column of the fault. Trees are compared as one string from
 * documentText, so names, attributes, nesting and text are checked together. The table tests run
 * each text through both the Simple and the General tag path, which must give the same result. The
 * remaining tests cover duplicates among many attributes, moving a document and clearing it.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "document_text.h"
#include "support/case_name.h"
#include "xml/document.h"
#include "xml/document_reader.h"

namespace tessivar {
namespace {

using testing::documentText;

// In the tree string, attributes stand in square brackets, an element's own text in braces and its
// children in parentheses. An exclamation mark after the name marks text that came from CDATA, and
// a plus sign leads in the text that follows a child inside its parent. So an element a holding
// "one", a child b and then "two" is written a{one}(b+{two}).
struct ReadCase {
    const char* what;
    // Comments are cut out wherever they stand, even within CDATA and quoted values, so a value of
    // 1, a comment and 2 reads as 12. A first byte takes the next byte with it, whatever that is:
    // after 0x81 a quote, a space or an angle bracket loses its meaning as markup.
    std::string_view text;
    // A lone CDATA section gives its trimmed content with the exclamation mark. Once other text or
    // a second section stands beside it, the whole stretch is kept as written, section markers
    // included, and the mark is gone.
    const char* tree;  // nullptr: the read fails
};

// GBK bytes below: "\xD7\xB4" is 状, "\xB9\xFA" is 国; 0x81 is a first byte, whatever follows it.
const ReadCase kReadCases[] = {
    // What a stock program's file looks like.
    {"declaration, comment, pool",
     "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<!-- saved -->\r\n<root>\r\n\t<cells id=\"1\">\r\n\t\t<stk "
     "setcode=\"1\" code=\"600000\"/>\r\n\t</cells>\r\n</root>\r\n",
     "root(cells[id=1](stk[setcode=1 code=600000]))"},
    {"other declared encoding is ignored", "<?xml version=\"1.0\" encoding=\"gb2312\"?><a>\xD7\xB4</a>", "a{\xD7\xB4}"},
    {"document type declaration skipped", "<!DOCTYPE a><a/>", "a"},

    // Content.
    {"entity kept in stored form", "<a>x &gt; y</a>", "a{x &gt; y}"},
    {"content trimmed of blanks, tabs, CR, LF", "<a> \t\r\nx y\r\n\t </a>", "a{x y}"},
    {"empty element", "<a/>", "a"},
    {"start and end tag", "<a></a>", "a"},
    {"blank content", "<a>  </a>", "a"},
    {"text on both sides of a child kept", "<a>one<b/>two</a>", "a{one}(b+{two})"},
    {"text after an end tag kept", "<a><b>in</b>out</a>", "a(b{in}+{out})"},
    {"text between children kept with each", "<a><b/> x <c/>\r\n\t<d/> y\r\n</a>", "a(b+{x},c,d+{y})"},
    {"text after the root dropped", "<a></a>tail", "a"},
    {"text on both sides of a processing instruction kept", "<a>x<?pi?>y</a>", "a{x<?pi?>y}"},
    {"processing instruction after the text left out", "<a>x<?pi?></a>", "a{x}"},
    {"text after a processing instruction kept", "<a><?pi?>y</a>", "a{<?pi?>y}"},
    {"text on both sides of <! construct kept", "<a>x<!DOCTYPE y>z</a>", "a{x<!DOCTYPE y>z}"},
    {"<! construct beside one text left out", "<a>x<!DOCTYPE y></a>", "a{x}"},
    {"construct alone after a child left out", "<a><b/><?pi?><!x></a>", "a(b)"},
    {"quote in content means nothing", "<a>say \"hi<b/></a>", "a{say \"hi}(b)"},
    {"second byte 0x20 is not trimmed", "<a>\x81 </a>", "a{\x81 }"},
    {"0x80 is a byte of its own", "<a>\x80<b/></a>", "a{\x80}(b)"},

    // CDATA.
    {"CDATA", "<a><![CDATA[ x<y ]]></a>", "a!{x<y}"},
    {"text around CDATA kept as it stands", "<a>pre<![CDATA[in]]>post</a>", "a{pre<![CDATA[in]]>post}"},
    {"comment removed inside CDATA", "<a><![CDATA[x<!--y-->z]]></a>", "a!{xz}"},
    // 0xB0 0x5D is the character 癩, whose second byte is "]": it does not start the closing "]]>".
    {"second byte ] does not close CDATA", "<a><![CDATA[\xB0]]>t]]></a>", "a!{\xB0]]>t}"},
    {"CDATA then a child", "<a><![CDATA[x]]><b/></a>", "a!{x}(b)"},
    {"text after CDATA kept", "<a><![CDATA[x]]>\xD7\xB4y\xB9\xFA</a>", "a{<![CDATA[x]]>\xD7\xB4y\xB9\xFA}"},
    {"two CDATA sections kept", "<a><![CDATA[ x ]]> <![CDATA[y]]></a>", "a{<![CDATA[ x ]]> <![CDATA[y]]>}"},
    {"CDATA after a child kept", "<a><b></b><![CDATA[x>\"]]></a>", "a(b+{<![CDATA[x>\"]]>})"},

    // Names.
    {"tab does not end a name", "<a\tx=\"1\"/>", "a\tx=\"1\""},
    {"line end does not end a name", "<a\ny=\"1\" z=\"2\"/>", "a\ny=\"1\"[z=2]"},
    {"space inside quotes does not end a name", "<a\"b c\"/>", "a\"b c\""},
    {"second byte 0x20 does not end a name", "<\x81 b/>", "\x81 b"},
    {"same names nest", "<a><a><a/></a></a>", "a(a(a))"},

    // Attributes.
    {"quoted, unquoted, bare", "<a x=\"1\" y=2 z/>", "a[x=1 y=2 z=1]"},
    {"apostrophes are plain bytes", "<a x='1'/>", "a[x='1']"},
    {"spaces around = and between", "<a  x = \"1\"   y= 2  />", "a[x=1 y=2]"},
    {"name right after a closing quote", "<a x=\"1\"y=\"2\"/>", "a[x=1 y=2]"},
    {"bare name then spaces then another", "<a z  w=3/>", "a[z=1 w=3]"},
    {"quoted value holds markup", "<a x=\"a=b <c> 'd' />\"/>", "a[x=a=b <c> 'd' />]"},
    {"empty quoted value", "<a x=\"\"/>", "a[x=]"},
    {"nothing after =", "<a x= />", "a[x=]"},
    {"comment inside a value is removed", "<a x=\"1<!-- c -->2\"/>", "a[x=12]"},
    {"second byte quote does not close a value", "<a v=\"\x81\"x\"/>", "a[v=\x81\"x]"},
    {"second byte quote far into a long value", "<a v=\"1234567\x81\"x\" w=\"\x80\"/>", "a[v=1234567\x81\"x w=\x80]"},
    {"attributes of a start tag", "<a k=\"\xB9\xFA\">t</a>", "a[k=\xB9\xFA]{t}"},

    // Comments.
    {"comment without end removes the rest", "<a/><!-- open", "a"},
    {"comments anywhere", "<!--x--><a><!--y-->t<!--z--></a><!---->", "a{t}"},
    {"trailing line ends after the root", "<a/>\r\n\r\n", "a"},

    // Failures.
    {"> in content", "<a>x > y</a>", nullptr},
    {"duplicate attribute", "<a x=\"1\" x=\"2\"/>", nullptr},
    {"quote after an empty-element tag hides the tags", "<a><b/>\"x<c/></a>", nullptr},
    {"end tag closes the wrong element", "<a><b></a>", nullptr},
    {"end tag case differs", "<a></A>", nullptr},
    {"elements open at the end", "<a><b>", nullptr},
    {"only a start tag", "<a>", nullptr},
    {"only a declaration and a comment", "<?xml version=\"1.0\"?><!-- only -->", nullptr},
    {"only a comment", "<!-- only -->", nullptr},
    {"empty text", "", nullptr},
    {"only blanks", " \r\n", nullptr},
    {"UTF-8 byte-order mark", "\xEF\xBB\xBF<?xml version=\"1.0\"?><a/>", nullptr},
    {"two top-level elements", "<a/><b/>", nullptr},
    {"end tag first", "</a>", nullptr},
    {"the tag </>", "<a></>", nullptr},
    {"space after <", "< a/>", nullptr},
    {"< inside a tag", "<a><<b/></a>", nullptr},
    {"> outside a tag", "><a/>", nullptr},
    {"> after the root", "<a/>>", nullptr},
    {"< as the last byte", "<a/><", nullptr},
    {"> after CDATA", "<a><![CDATA[x]]>></a>", nullptr},
    {"= without a name", "<a =1/>", nullptr},
    {"second = in an attribute", "<a x==1/>", nullptr},
    {"second = in an unquoted value", "<a x=1=2/>", nullptr},
    {"quote where a name begins", "<a \"x\"/>", nullptr},
    {"quote right after a name", "<a x\"y\"/>", nullptr},
    {"value never closed", "<a x=\"1/>", nullptr},
    {"first byte last in a long value", "<a v=\"12345678\xD7", nullptr},
    {"first byte last in content", "<a>\xD7", nullptr},
    {"first byte last after the root", "<a/>\xD7", nullptr},
    {"first byte swallows <", "<a>\x81<b/></a>", nullptr},
    {"first byte swallows > of a tag", "<a\x81></a>", nullptr},
};

// Both paths for tags read every case alike; a failed read keeps what the document held.
class ReadDocument : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadDocument, GivesTreeOrFails) {
    const ReadCase& c = GetParam();
    for (const TagPath path : {TagPath::Simple, TagPath::General}) {
        Document doc;
        // Gives the document known content first, so that a failed read which cleared or partly
        // replaced it would show up in the comparison below.
        ASSERT_TRUE(readDocument(doc, "<untouched/>", path).ok());
        const ParseResult result = readDocument(doc, std::string(c.text), path);
        if (c.tree == nullptr) {
            EXPECT_FALSE(result.ok()) << documentText(doc);
            // An offset equal to the size is allowed, because a fault such as an element left open
            // is only found at the end, one past the last byte.
            EXPECT_LE(result.offset, c.text.size());
            EXPECT_EQ(documentText(doc), "untouched");
        } else {
            ASSERT_TRUE(result.ok()) << static_cast<int>(result.status) << " at " << result.offset;
            EXPECT_EQ(documentText(doc), c.tree);
        }
    }
}

// The prefix names this suite Cases/ReadDocument, which keeps it apart from the plain ReadDocument
// tests below; a filter of ReadDocument.* runs only those. The leading colons on ::testing are
// needed because inside tessivar the bare name finds tessivar::testing.
INSTANTIATE_TEST_SUITE_P(Cases, ReadDocument, ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<ReadCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and aborts on duplicates, while the case descriptions are
                             // free text. A new case therefore needs a description that still
                             // differs from the others once converted.
                             return tessivar::testing::caseName(info.param.what);
                         });

struct FaultCase {
    std::string_view text;
    ParseStatus status;
    // Counted from 0, and the spot depends on the fault: a lone first byte is reported at itself,
    // a duplicate attribute at the start of its second name, a wrong end tag at its opening
    // bracket, and an element left open at the end of the text. A 14-byte comment ahead of a fault
    // at 5 moves it to 19.
    std::size_t offset;
};

// Where a read stops, in the bytes as given: comments before the fault count.
const FaultCase kFaults[] = {
    {"", ParseStatus::Empty, 0},
    {"<!-- only -->", ParseStatus::Empty, 13},
    {" \r\n", ParseStatus::NoElement, 3},
    {"<?xml version=\"1.0\"?>", ParseStatus::NoElement, 21},
    {"<a>\xD7", ParseStatus::LoneLeadByte, 3},
    {"<a/>\xD7", ParseStatus::LoneLeadByte, 4},
    {"<a v=\"12345678\xD7", ParseStatus::LoneLeadByte, 14},
    {"<a><![CDATA[x\xD7", ParseStatus::LoneLeadByte, 13},
    {"<a><<b/></a>", ParseStatus::MisplacedLess, 4},
    {"<a/><", ParseStatus::MisplacedLess, 4},
    {"><a/>", ParseStatus::MisplacedGreater, 0},
    {"<a>x > y</a>", ParseStatus::MisplacedGreater, 5},
    {"<!-- 12345 --><a>x > y</a>", ParseStatus::MisplacedGreater, 19},
    {"<a><!-- c -->\r\n<!-- d --><</a>", ParseStatus::MisplacedLess, 26},
    {"<a></>", ParseStatus::EmptyEndTag, 3},
    {"< a/>", ParseStatus::SpaceAfterLess, 1},
    {"<a =1/>", ParseStatus::BadAttribute, 3},
    {"<a x==1/>", ParseStatus::BadAttribute, 5},
    {"<a \"x\"/>", ParseStatus::BadAttribute, 3},
    {"<a x=\"1/>", ParseStatus::NoElement, 9},  // the quote hides the rest
    {"<a x=\"1\" x=\"2\"/>", ParseStatus::DuplicateAttribute, 9},
    {"<a><b></a>", ParseStatus::WrongEndTag, 6},
    {"</a>", ParseStatus::WrongEndTag, 0},
    {"<a/><b/>", ParseStatus::SecondRoot, 4},
    {"<a><b>", ParseStatus::OpenAtEnd, 6},
    {"<a><b><!-- open", ParseStatus::OpenAtEnd, 15},
};

TEST(ReadDocument, StatusAndOffsetOfTheFault) {
    for (const FaultCase& c : kFaults) {
        for (const TagPath path : {TagPath::Simple, TagPath::General}) {
            Document doc;
            const ParseResult result = readDocument(doc, std::string(c.text), path);
            EXPECT_EQ(result.status, c.status) << c.text;
            EXPECT_EQ(result.offset, c.offset) << c.text;
            // The document is new for each pass, so this shows that a failed read leaves no
            // partial tree behind.
            EXPECT_FALSE(doc.loaded());
        }
    }
}

// Lines and columns count from 1, and a two-byte character takes one column. In the case with two
// such characters, the tag b fills columns 1 to 3, the characters 4 and 5, the space 6, and the
// fault is at 7, where counting bytes would give 9. Only LF ends a line, and not when it is the
// second byte of a character; a CR takes no column.
struct PlaceCase {
    const char* what;
    std::string_view text;
    std::size_t line;
    std::size_t column;
};

// The line and column a user looks for in an editor: an offset shown as a byte count, a CR counted or a
// comment's LFs left out would send the user to the wrong place. 自 and 选 are two bytes each in GBK.
const PlaceCase kPlaces[] = {
    {"first byte", "><a/>", 1, 1},
    {"on line 1", "<a>x > y</a>", 1, 6},
    {"line after CRLFs", "<a>\r\n<b>\r\n</a>", 3, 1},
    {"CR inside a line", "<a>\r\n  <b>x\r > y</b>\r\n</a>", 2, 8},
    {"two-byte characters before it", "<a>\r\n<b>\xD7\xD4\xD1\xA1 > </b></a>", 2, 7},
    {"LF as a second byte", "<a>\x81\n > </a>", 1, 6},
    {"end of the text", "<a>\n<b>\n", 3, 1},
    {"end of a last line without LF", "<a>\r\n<b>", 2, 4},
    {"lone first byte at the end", "<a>\n\xD7", 2, 1},
    {"empty text", "", 1, 1},
    {"only a comment", "<!-- a\nb -->", 2, 6},
    {"after comments over lines", "<!-- one\ntwo\n -->\n<a>x > y</a>", 4, 6},
    {"comment ending on the fault's line", "<a><!-- c\nd --> > </a>", 2, 7},
    {"two-byte character in a comment", "<a><!--\xD7\xD4--> > </a>", 1, 13},
    {"comment open to the end", "<a>\n<b><!-- x\ny", 3, 2},
};

TEST(ReadDocument, LineAndColumnOfTheFault) {
    for (const PlaceCase& c : kPlaces) {
        for (const TagPath path : {TagPath::Simple, TagPath::General}) {
            Document doc;
            const ParseResult result = readDocument(doc, std::string(c.text), path);
            ASSERT_FALSE(result.ok()) << c.what;
            EXPECT_TRUE(result.placed()) << c.what;
            // The parentheses around TextPosition are needed: without them the preprocessor would
            // take the comma between the braces as separating macro arguments.
            EXPECT_EQ(result.at, (TextPosition{c.line, c.column}))
                << c.what << ": " << result.at.line << ":" << result.at.column;
        }
    }
    // A read that succeeds has no fault to point at, so its result must not claim a place.
    Document doc;
    const ParseResult fine = readDocument(doc, "<a/>");
    EXPECT_FALSE(fine.placed());
}

// The duplicate check switches to a table for tags with many attributes; it must still find the
// second use of a name wherever it stands.
TEST(ReadDocument, DuplicateAmongManyAttributes) {
    // The tag is left without its end so that each read below can append another attribute or
    // close it. Forty attributes must stay above the count at which the check switches to its
    // table, or the table goes untested.
    std::string tag = "<a";
    for (int i = 0; i < 40; ++i) {
        tag += " n" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    }
    Document doc;
    ASSERT_TRUE(doc.read(tag + "/>").ok());
    EXPECT_EQ(doc.attributeCount(doc.root()), 40U);
    // The result is the attribute's index in order of appearance, so the last of the forty is 39.
    EXPECT_EQ(doc.findAttribute(doc.root(), "n39"), 39);
    // The repeats hit the first name, two in the middle and the one directly before, and they come
    // quoted, bare and unquoted, so the check cannot depend on how the value is written.
    for (const char* again : {" n0=\"x\"", " n17=\"x\"", " n39", " n25=y"}) {
        const ParseResult result = doc.read(tag + again + "/>");
        EXPECT_EQ(result.status, ParseStatus::DuplicateAttribute) << again;
        // The appended piece begins with a space at tag.size(), so the repeated name starts one
        // byte later.
        EXPECT_EQ(result.offset, tag.size() + 1) << again;
    }
    EXPECT_EQ(doc.attributeCount(doc.root()), 40U);  // the failed reads kept the document
}

// Texts point into the document's own buffer, which a move must carry along, short or long.
TEST(ReadDocument, MovedDocumentKeepsItsTexts) {
    // In common string implementations a text of four bytes lies inside the string object and gets
    // a new address when moved, while the long one lies on the heap and keeps its address. Views
    // that were not adjusted would fail only for the short text.
    for (const std::string& text : {std::string("<a/>"), "<pool id=\"" + std::string(64, '7') + "\">t<x/></pool>"}) {
        Document doc;
        ASSERT_TRUE(doc.read(text).ok());
        const std::string picture = documentText(doc);
        Document moved = std::move(doc);
        EXPECT_EQ(documentText(moved), picture);
        // Move assignment is separate from the move construction above, so the same document goes
        // through both and is compared with the picture taken before the first move.
        Document assigned;
        assigned = std::move(moved);
        EXPECT_EQ(documentText(assigned), picture);
    }
}

TEST(ReadDocument, ClearEmptiesTheDocument) {
    Document doc;
    // The return value tells whether there was anything to clear: false for a document never read,
    // true once one is loaded.
    EXPECT_FALSE(doc.clear());
    ASSERT_TRUE(doc.read("<a><b/></a>").ok());
    EXPECT_TRUE(doc.clear());
    EXPECT_FALSE(doc.loaded());
    EXPECT_EQ(doc.root(), kNoNode);
    // Writing a cleared document is allowed and gives an empty string.
    EXPECT_EQ(doc.write(), "");
}

}  // namespace
}  // namespace tessivar
