/*
 * Checks how paths are resolved to elements, split into segments and read as positions. Lookups
 * run on a parsed document, while segment counts and positions need only the path string.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "path_cases.h"
#include "xml/document.h"
#include "xml/document_path.h"

namespace tessivar {
namespace {

using testing::kDocument;
using testing::kPaths;
using testing::PathCase;

TEST(DocumentPath, FindsElement) {
    Document doc;
    ASSERT_TRUE(doc.read(std::string(kDocument)).ok());
    for (const PathCase& c : kPaths) {
        const NodeId e = findPath(doc, c.path);
        if (c.id == nullptr) {
            EXPECT_EQ(e, kNoNode) << c.path;
        } else {
            ASSERT_NE(e, kNoNode) << c.path;
            EXPECT_EQ(doc.attributeValue(e, static_cast<std::size_t>(doc.findAttribute(e, "id"))), c.id) << c.path;
        }
    }
    // A document that was never read has no root, so even the first position finds nothing.
    EXPECT_EQ(findPath(Document(), "@1"), kNoNode);
}

TEST(DocumentPath, SlashAsSecondByteDoesNotSplit) {
    // "\x81/" is one two-byte character whose second byte is "/", so the child's name is "\x81/x".
    Document doc;
    ASSERT_TRUE(doc.read("<r><\x81/x k=\"1\"/><y/></r>").ok());
    const NodeId e = findPath(doc, "r/\x81/x");
    ASSERT_NE(e, kNoNode);
    EXPECT_EQ(doc.name(e), "\x81/x");
    EXPECT_EQ(doc.name(findPath(doc, "@1/@2")), "y");
    EXPECT_EQ(pathSegments("r/\x81/x"), 2U);
}

// Two tests share this type: in Positions the second field holds the expected position, not a
// count.
struct CountCase {
    std::string_view path;
    std::size_t segments;
};

TEST(DocumentPath, SegmentsAsRemovalCountsThem) {
    // One trailing slash adds no segment, but an empty stretch before a slash counts, so "@1//@1"
    // gives 3 and "/" gives 1.
    const CountCase cases[] = {
        {"@1", 1}, {"@1/", 1}, {"a", 1}, {"@1/@1", 2}, {"@1/@1/", 2}, {"@1//@1", 3}, {"", 0}, {"/", 1},
    };
    for (const CountCase& c : cases) {
        EXPECT_EQ(pathSegments(c.path), c.segments) << c.path;
    }
}

TEST(DocumentPath, Positions) {
    // Zero means the segment is no position. Only digits may follow the @: "@02" gives 2, "@1x"
    // gives 0.
    const CountCase cases[] = {
        {"@1", 1}, {"@02", 2}, {"@0", 0}, {"@", 0}, {"@-1", 0}, {"@ 1", 0}, {"@1x", 0}, {"1", 0}, {"@x", 0},
    };
    for (const CountCase& c : cases) {
        EXPECT_EQ(pathPosition(c.path), c.segments) << c.path;
    }
    EXPECT_GT(pathPosition("@99999999999999999999999"), std::size_t{1} << 40);  // held, not wrapped
}

}  // namespace
}  // namespace tessivar
