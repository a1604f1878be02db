#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/file_io.h"
#include "support/temp_dir.h"
#include "tree_text.h"
#include "xml/xml_text.h"
#include "xml/xml_tree.h"

namespace tessivar {
namespace {

using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

constexpr std::string_view kOld = "<?xml version=\"1.0\"?>\r\n<old>\r\n\t<stk code=\"1\"/>\r\n</old>";

XmlElement sampleRoot() {
    XmlElement root;
    EXPECT_TRUE(readXmlText("<new><stk code=\"2\"/></new>", root));
    return root;
}

std::size_t entriesIn(const std::filesystem::path& dir) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) {
        ++n;
    }
    return n;
}

TEST(WriteFile, CreatesMissingTarget) {
    TempDir dir;
    const std::string path = dir.file("pool.xml");
    const XmlElement root = sampleRoot();
    ASSERT_TRUE(writeXmlFile(path, root));
    EXPECT_EQ(readBytes(path), writeXmlText(root));
    EXPECT_EQ(entriesIn(dir.path()), 1U);  // no temporary file left behind
}

TEST(WriteFile, ReplacesExistingTarget) {
    TempDir dir;
    const std::string path = dir.file("pool.xml");
    writeBytes(path, kOld);
    const XmlElement root = sampleRoot();
    ASSERT_TRUE(writeXmlFile(path, root, "gbk", "\n", " "));
    EXPECT_EQ(readBytes(path), writeXmlText(root, "gbk", "\n", " "));
    EXPECT_EQ(entriesIn(dir.path()), 1U);
}

TEST(WriteFile, MissingFolderAndEmptyPathFail) {
    TempDir dir;
    EXPECT_FALSE(writeXmlFile(dir.file("no/such/pool.xml"), sampleRoot()));
    EXPECT_FALSE(writeXmlFile("", sampleRoot()));
}

TEST(WriteFile, NonAsciiFileName) {
    TempDir dir;
    const std::string path = dir.file("\xE7\x8A\xB6\xE6\x80\x81\xE6\xB1\xA0.xml");  // 状态池.xml in UTF-8
    ASSERT_TRUE(writeXmlFile(path, sampleRoot()));
    EXPECT_TRUE(pathExists(path));
    XmlElement back;
    ASSERT_TRUE(readXmlFile(path, back));
    EXPECT_EQ(testing::treeText(back), "new(stk[code=2])");
}

TEST(ReadFile, BytesUnchangedAndFailuresKeepRoot) {
    TempDir dir;
    const std::string path = dir.file("pool.xml");
    // CR LF inside content would change under text-mode reading; "\xD7\xB4" is 状.
    writeBytes(path, "<a>x\r\ny\xD7\xB4</a>");
    XmlElement root;
    ASSERT_TRUE(readXmlFile(path, root));
    EXPECT_EQ(root.content, "x\r\ny\xD7\xB4");

    root.name = "kept";
    EXPECT_FALSE(readXmlFile(dir.file("missing.xml"), root));
    EXPECT_FALSE(readXmlFile("", root));
    writeBytes(path, "<a>");
    EXPECT_FALSE(readXmlFile(path, root));
    EXPECT_EQ(root.name, "kept");
}

TEST(XmlTreeFile, SaveNeedsDocumentAndPath) {
    TempDir dir;
    const std::string path = dir.file("pool.xml");
    XmlTree tree;
    EXPECT_FALSE(tree.load(dir.file("missing.xml")));
    EXPECT_FALSE(tree.save(path));
    EXPECT_FALSE(pathExists(path));  // no file opened, none created

    writeBytes(path, kOld);
    ASSERT_TRUE(tree.load(path));
    EXPECT_FALSE(tree.save(""));
    ASSERT_TRUE(tree.save(path));
    EXPECT_EQ(readBytes(path),
              "<?xml version=\"1.0\" encoding=\"gb18030\"?>\r\n<old>\r\n\t<stk code=\"1\"/>\r\n</old>");
    EXPECT_EQ(tree.nodeName("@1/@1"), "stk");  // unchanged by saving

    // A failed load of a bad file leaves the tree empty, so a following save writes nothing.
    const std::string bad = dir.file("bad.xml");
    writeBytes(bad, "<a>");
    EXPECT_FALSE(tree.load(bad));
    EXPECT_FALSE(tree.save(bad));
    EXPECT_EQ(readBytes(bad), "<a>");
}

}  // namespace
}  // namespace tessivar
