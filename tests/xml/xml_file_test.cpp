/*
 * Exercises saving an XmlTree to disk and loading it back, using real files in a temporary folder.
 * Saved files are compared as raw bytes with what the document's own write() returns, so the file
 * step may neither add nor alter anything. Directory counts show whether a save leaves extra files
 * behind. The failure tests check that a load that fails empties the tree, and that an empty tree
 * then refuses to save.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/file_io.h"
#include "support/temp_dir.h"
#include "tree_text.h"
#include "xml/xml_tree.h"

namespace tessivar {
namespace {

using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

constexpr std::string_view kOld = "<?xml version=\"1.0\"?>\r\n<old>\r\n\t<stk code=\"1\"/>\r\n</old>";

// The root name and code differ from those in kOld, so a target that was not replaced cannot pass
// for a saved one.
XmlTree sampleTree() {
    XmlTree tree;
    EXPECT_TRUE(tree.load(XmlBytes("<new><stk code=\"2\"/></new>")));
    return tree;
}

// Counts direct entries only, without descending into subfolders.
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
    const XmlTree tree = sampleTree();
    ASSERT_TRUE(tree.save(path));
    EXPECT_EQ(readBytes(path), tree.document().write());
    EXPECT_EQ(entriesIn(dir.path()), 1U);  // no temporary file left behind
}

TEST(WriteFile, ReplacesExistingTarget) {
    TempDir dir;
    const std::string path = dir.file("pool.xml");
    writeBytes(path, kOld);
    const XmlTree tree = sampleTree();
    // The arguments after the path are encoding, line end and indentation, in the order write()
    // takes them below.
    ASSERT_TRUE(tree.save(path, "gbk", "\n", " "));
    EXPECT_EQ(readBytes(path), tree.document().write({"gbk", "\n", " "}));
    EXPECT_EQ(entriesIn(dir.path()), 1U);
}

TEST(WriteFile, MissingFolderAndEmptyPathFail) {
    TempDir dir;
    // Saving does not create the missing parent folders.
    EXPECT_FALSE(sampleTree().save(dir.file("no/such/pool.xml")));
    EXPECT_FALSE(sampleTree().save(""));
}

TEST(WriteFile, NonAsciiFileName) {
    TempDir dir;
    const std::string path = dir.file("\xE7\x8A\xB6\xE6\x80\x81\xE6\xB1\xA0.xml");  // 状态池.xml in UTF-8
    ASSERT_TRUE(sampleTree().save(path));
    EXPECT_TRUE(pathExists(path));
    XmlTree back;
    ASSERT_TRUE(back.load(path));
    EXPECT_EQ(testing::treeText(back), "new(stk[code=2])");
}

TEST(ReadFile, BytesUnchangedAndFailuresEmptyTheTree) {
    TempDir dir;
    const std::string path = dir.file("pool.xml");
    // CR LF inside content would change under text-mode reading; "\xD7\xB4" is 状.
    writeBytes(path, "<a>x\r\ny\xD7\xB4</a>");
    XmlTree tree;
    ASSERT_TRUE(tree.load(path));
    EXPECT_EQ(tree.document().content(tree.root()), "x\r\ny\xD7\xB4");

    // Any failed load leaves the tree empty.
    for (const std::string& failing : {dir.file("missing.xml"), std::string(), path}) {
        // Only the third name reaches this unclosed element; the other two fail as a missing file
        // and an empty path.
        writeBytes(path, "<a>");
        // Each round starts from a loaded tree, since the previous failure emptied it and loaded()
        // would be false anyway.
        ASSERT_TRUE(tree.load(XmlBytes("<kept/>")));
        EXPECT_FALSE(tree.load(failing)) << failing;
        EXPECT_FALSE(tree.loaded()) << failing;
    }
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
    // Only the declaration differs from kOld, which has no encoding; its body already has the
    // default layout.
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
