#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "document_text.h"
#include "platform/file_io.h"
#include "support/case_name.h"
#include "xml/document.h"
#include "xml/document_reader.h"

namespace tessivar {
namespace {

using testing::documentText;

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"gb18030\"?>";

struct WriteCase {
    const char* what;
    std::string_view read;     // read, then written with the defaults
    std::string_view written;  // what follows the declaration
};

const WriteCase kWriteCases[] = {
    {"pool layout", "<root><cells id=\"1\"><stk setcode=\"1\" code=\"2\"/></cells></root>",
     "\r\n<root>\r\n\t<cells id=\"1\">\r\n\t\t<stk setcode=\"1\" code=\"2\"/>\r\n\t</cells>\r\n</root>"},
    {"one child without anything", "<root><stk></stk></root>", "\r\n<root>\r\n\t<stk/>\r\n</root>"},
    {"text on both sides of a child", "<a>one<b/>two</a>", "\r\n<a>one\r\n\t<b/>two\r\n</a>"},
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

class WriteDocument : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteDocument, FixedLayout) {
    const WriteCase& c = GetParam();
    Document doc;
    ASSERT_TRUE(doc.read(std::string(c.read)).ok());
    const std::string text = doc.write();
    EXPECT_EQ(text, std::string(kDeclaration) + std::string(c.written));
    EXPECT_EQ(doc.measure(), text.size());

    // What the writer produced reads back as the same tree and writes the same bytes.
    Document again;
    ASSERT_TRUE(again.read(text).ok());
    EXPECT_EQ(documentText(again), documentText(doc));
    EXPECT_EQ(again.write(), text);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteDocument, ::testing::ValuesIn(kWriteCases),
                         [](const ::testing::TestParamInfo<WriteCase>& info) {
                             return tessivar::testing::caseName(info.param.what);
                         });

TEST(WriteDocument, Options) {
    Document doc;
    ASSERT_TRUE(doc.read("<a><b><c/></b></a>").ok());
    EXPECT_EQ(doc.write({"utf-8", "\n", "  "}),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<a>\n  <b>\n    <c/>\n  </b>\n</a>");
    EXPECT_EQ(doc.write({{}, "", ""}), std::string(kDeclaration) + "<a><b><c/></b></a>");
    EXPECT_EQ(doc.measure({"utf-8", "\n", "  "}), doc.write({"utf-8", "\n", "  "}).size());
}

TEST(WriteDocument, RefusesTextBeyondTheLimit) {
    Document doc;
    ASSERT_TRUE(doc.read("<root><stk code=\"1\"/></root>").ok());
    const std::string expected = doc.write();
    std::string out = "kept";
    EXPECT_FALSE(doc.write(out, expected.size() - 1));
    EXPECT_EQ(out, "kept");
    EXPECT_TRUE(doc.write(out, expected.size()));
    EXPECT_EQ(out, expected);

    Document none;
    EXPECT_FALSE(none.write(out, 1000));
    EXPECT_EQ(out, expected);
}

TEST(WriteDocument, OutputBound) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    EXPECT_EQ(outputBound(0), 64 * kMiB);
    EXPECT_EQ(outputBound(14 * kMiB), 64 * 14 * kMiB + 64 * kMiB);
    EXPECT_EQ(outputBound(static_cast<std::size_t>(-1) / 2), static_cast<std::size_t>(-1));  // saturates
}

TEST(WriteDocument, BuiltTree) {
    Document doc;
    ASSERT_TRUE(doc.read("<root/>").ok());
    const NodeId root = doc.root();
    doc.appendChild(root, "e", "", true);  // nothing to wrap: written like any empty element
    doc.appendChild(root, "c", "a<b", true, TextForm::Plain);
    const NodeId stk = doc.appendChild(root, "stk", "", false);
    EXPECT_TRUE(doc.addAttribute(stk, "code", "600000"));
    EXPECT_TRUE(doc.addAttribute(stk, "empty", ""));
    EXPECT_EQ(doc.write(), std::string(kDeclaration) +
                               "\r\n<root>\r\n\t<e/>\r\n\t<c><![CDATA[a<b]]></c>\r\n\t<stk code=\"600000\" "
                               "empty=\"\"/>\r\n</root>");
}

// The writer fills a small buffer and hands it on when full: a text longer than the buffer, an
// indentation that runs over its end, and many elements that cross it at every offset all come out
// whole and in order.
TEST(WriteDocument, TextsAcrossTheWritersBuffer) {
    struct Built {
        const char* what;
        std::string read;
        std::string written;
    };
    const std::string big(100000, 'x');
    std::string deepRead;
    std::string deepWritten;
    constexpr std::size_t kDepth = 300;  // its last lines alone are longer than the buffer
    for (std::size_t d = 0; d < kDepth; ++d) {
        deepRead += "<a>";
        deepWritten += "\r\n" + std::string(d, '\t') + "<a>";
    }
    deepRead += "<b/>";
    deepWritten += "\r\n" + std::string(kDepth, '\t') + "<b/>";
    for (std::size_t d = kDepth; d-- > 0;) {
        deepRead += "</a>";
        deepWritten += "\r\n" + std::string(d, '\t') + "</a>";
    }
    std::string manyRead = "<r>";
    std::string manyWritten = "\r\n<r>";
    for (std::size_t k = 0; k < 20000; ++k) {
        // Sizes that vary, so that the buffer's end falls on every kind of piece the writer puts.
        const std::string stk = "<stk code=\"" + std::to_string(k) + "\" v=\"" + std::string(k % 11, 'v') + "\"/>";
        manyRead += stk;
        manyWritten += "\r\n\t" + stk;
    }
    manyRead += "</r>";
    manyWritten += "\r\n</r>";
    const Built cases[] = {
        {"content longer than the buffer", "<a>" + big + "</a>", "\r\n<a>" + big + "</a>"},
        {"value longer than the buffer", "<a v=\"" + big + "\"/>", "\r\n<a v=\"" + big + "\"/>"},
        {"indentation across the buffer", deepRead, deepWritten},
        {"elements across the buffer", manyRead, manyWritten},
    };
    for (const Built& c : cases) {
        Document doc;
        ASSERT_TRUE(doc.read(c.read).ok()) << c.what;
        const std::string text = doc.write();
        EXPECT_TRUE(text == std::string(kDeclaration) + c.written) << c.what;
        EXPECT_EQ(doc.measure(), text.size()) << c.what;
    }
}

// The sample files of both layouts, by either path for tags: the same bytes, and a text that reads
// back and writes again as itself.
TEST(WriteDocument, SampleFilesByBothTagPaths) {
    for (const char* name : {"tdx-status-pools.xml", "dzh-status-pools.xml"}) {
        std::string bytes;
        ASSERT_TRUE(readWholeFile(std::string(TESSIVAR_SOURCE_DIR) + "/examples/" + name, bytes)) << name;
        Document simple;
        ASSERT_TRUE(readDocument(simple, bytes, TagPath::Simple).ok()) << name;
        const std::string expected = simple.write();
        Document general;
        ASSERT_TRUE(readDocument(general, bytes, TagPath::General).ok()) << name;
        EXPECT_TRUE(general.write() == expected) << name;
        Document again;
        ASSERT_TRUE(again.read(expected).ok()) << name;
        EXPECT_TRUE(again.write() == expected) << name;
    }
}

}  // namespace
}  // namespace tessivar
