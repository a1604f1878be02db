// What each mode leaves in the target pool: which entries, in which order, with which attributes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "transfer/transfer.h"
#include "transfer/transfer_fixture.h"

namespace tessivar {
namespace {

using testing::entriesOfBytes;
using testing::poolFile;
using testing::poolPath;
using testing::poolRow;
using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

// One transfer between two pools. The name becomes part of the test's name, so it must be unique
// within its suite and made of letters, digits and underscores.
struct ModeCase {
    const char* name;
    PoolFormat format;
    MergeMode mode;
    std::string target;  // children of the target pool
    std::string source;  // children of the source pool
    // The target pool's children afterwards, in order, each as its element name followed by
    // name=value for each attribute. Values stand as the file stores them, so an escaped ampersand
    // is expected as &amp;amp; and not as a bare one.
    std::vector<std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ModeCase. Without it a failing case would be printed as a dump of the object's bytes.
void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.name;
}

// The fixture holds no state; each case builds its files inside the test body.
class TransferModes : public ::testing::TestWithParam<ModeCase> {};

// The target pool is pool 1 of its file, beside a bystander pool; the source pool is pool 2 of its file.
TEST_P(TransferModes, LeavesExactlyTheseEntries) {
    const ModeCase& c = GetParam();
    // No case uses this key. It stands beside the target and also as pool 1 of the source file, so
    // an edit to the wrong target pool, or a copy from the wrong source pool, shows up in the
    // comparisons.
    const std::string bystander = "<stk setcode=\"9\" code=\"Z\" label=\"Z\"/>";
    TempDir dir;
    const std::string targetPath = dir.file("target.xml");
    const std::string sourcePath = dir.file("source.xml");
    writeBytes(targetPath, poolFile(c.format, {c.target, bystander}));
    writeBytes(sourcePath, poolFile(c.format, {bystander, c.source}));
    // Taken before the transfer, because a transfer may read the source file but must leave each
    // byte of it alone.
    const std::string sourceBefore = readBytes(sourcePath);

    const TransferResult result =
        transferPool(c.format, poolRow(c.format, targetPath, 1), poolRow(c.format, sourcePath, 2), c.mode);

    // An assertion that ends the test, since comparing the entries of a transfer that did not run
    // would only add misleading failures.
    ASSERT_EQ(result, TransferResult::Done);
    const std::string after = readBytes(targetPath);
    // The vectors are compared element by element, so a wrong order, a leftover duplicate or an
    // extra attribute fails the case just as a missing entry does.
    EXPECT_EQ(entriesOfBytes(after, poolPath(c.format, 1)), c.expected);
    EXPECT_EQ(entriesOfBytes(after, poolPath(c.format, 2)), std::vector<std::string>{"stk setcode=9 code=Z label=Z"})
        << "the other pool is not edited";
    EXPECT_EQ(readBytes(sourcePath), sourceBefore);
}

// A first child that is not named stk, which a Tdx pool treats as its header. It has neither
// setcode nor code, so its key is a pair of empty texts.
const std::string kHdr = "<hdr v=\"h\"/>";

// The setcode and code form the key, and now is only carried along. Most cases give target entries
// 1 and source entries 2 there, so the result tells which copy survived. Values are pasted in
// without escaping.
std::string tdx(const std::string& setcode, const std::string& code, const std::string& now) {
    return "<stk setcode=\"" + setcode + "\" code=\"" + code + "\" now=\"" + now + "\"/>";
}
// What tdx() looks like when read back. The attributes must stay in the same order in both
// helpers, as the comparison is textual.
std::string tdxSeen(const std::string& setcode, const std::string& code, const std::string& now) {
    return "stk setcode=" + setcode + " code=" + code + " now=" + now;
}
// The label is the key, while p tells the copies apart: with p 1 in the target and 2 in the
// source, a surviving entry shows its side. The t value is the same throughout.
std::string dzh(const std::string& p, const std::string& label) {
    return "<stk p=\"" + p + "\" t=\"x\" label=\"" + label + "\"/>";
}
// The read-back form of dzh(), with the same attribute order. The label is not escaped here, so
// labels with special characters are written out in the cases themselves.
std::string dzhSeen(const std::string& p, const std::string& label) {
    return "stk p=" + p + " t=x label=" + label;
}

// Entries of this format match only if setcode and code are both equal: 0/A and 1/A are two
// stocks. A missing attribute counts as an empty text.
const PoolFormat kTdx = PoolFormat::Tdx;
// Entries of this format match by label alone, whatever setcode and code say, and the first child
// is an entry like the others.
const PoolFormat kDzh = PoolFormat::Dzh;
// Replaces the target's entries with copies of the source's. In a Tdx pool the target's header
// stays in front and the source's is not copied.
const MergeMode kOverwrite = MergeMode::Overwrite;
// Puts copies of the source's entries behind the target's, then keeps the last entry of each key.
// That is why the source's copy wins and why a kept entry can move towards the end.
const MergeMode kAppend = MergeMode::Append;
// Removes target entries whose key the source lacks and copies nothing, so survivors keep the
// target's attributes, order and duplicates.
const MergeMode kIntersect = MergeMode::Intersect;

// The edge cases turn on the header and on empty pools. An upper-case STK as first child is a
// header, since the name is compared with case. With A at positions 2, 5 and 7, append keeps the
// seventh and leaves X1, X3, X4, X6, A, even though the source is empty. Intersecting with a
// source that has no children changes nothing, but a source with just a header counts as a pool
// without entries and removes the target's entries. Copies carry the known fields in a fixed order
// and lose other attributes, text and child elements.
INSTANTIATE_TEST_SUITE_P(
    Tdx, TransferModes,
    ::testing::Values(
        ModeCase{"OverwriteKeepsTargetHeaderDropsSourceHeader",
                 kTdx,
                 kOverwrite,
                 kHdr + tdx("0", "A", "1") + tdx("0", "B", "1"),
                 "<head v=\"s\"/>" + tdx("1", "C", "2") + tdx("1", "D", "2") + tdx("1", "E", "2"),
                 {"hdr v=h", tdxSeen("1", "C", "2"), tdxSeen("1", "D", "2"), tdxSeen("1", "E", "2")}},
        ModeCase{"OverwriteWithoutTargetHeader",
                 kTdx,
                 kOverwrite,
                 tdx("0", "A", "1") + tdx("0", "B", "1"),
                 kHdr + tdx("1", "C", "2"),
                 {tdxSeen("1", "C", "2")}},
        ModeCase{"OverwriteWithoutSourceHeader",
                 kTdx,
                 kOverwrite,
                 kHdr + tdx("0", "A", "1"),
                 tdx("1", "C", "2") + tdx("1", "D", "2"),
                 {"hdr v=h", tdxSeen("1", "C", "2"), tdxSeen("1", "D", "2")}},
        ModeCase{"OverwriteFromEmptySource", kTdx, kOverwrite, kHdr + tdx("0", "A", "1"), "", {"hdr v=h"}},
        ModeCase{"OverwriteTakesUpperCaseStkForAHeader",
                 kTdx,
                 kOverwrite,
                 "<STK setcode=\"0\" code=\"A\"/>",
                 tdx("1", "C", "2"),
                 {"STK setcode=0 code=A", tdxSeen("1", "C", "2")}},
        ModeCase{"CopiesCarryTheFieldsInFieldOrderOnly",
                 kTdx,
                 kOverwrite,
                 "",
                 "<stk volume=\"9\" rise=\"8\" now=\"7\" income=\"6\" inprice=\"5\" intime=\"4\" indate=\"3\" "
                 "code=\"2\" setcode=\"1\" extra=\"x\"/><item code=\"C\" other=\"o\" setcode=\"1\">text<sub/></item>",
                 {"stk setcode=1 code=2 indate=3 intime=4 inprice=5 income=6 now=7 rise=8 volume=9",
                  "stk setcode=1 code=C"}},
        ModeCase{"CopyOfAnEntryWithoutAFieldLacksIt",
                 kTdx,
                 kOverwrite,
                 "",
                 tdx("1", "C", "5") + "<stk code=\"D\"/>" + "<stk setcode=\"1\" now=\"6\"/>",
                 {tdxSeen("1", "C", "5"), "stk code=D", "stk setcode=1 now=6"}},
        ModeCase{"AppendLetsTheSourceCopyWin",
                 kTdx,
                 kAppend,
                 kHdr + tdx("0", "A", "1") + tdx("0", "B", "1"),
                 tdx("0", "B", "2") + tdx("0", "C", "2"),
                 {"hdr v=h", tdxSeen("0", "A", "1"), tdxSeen("0", "B", "2"), tdxSeen("0", "C", "2")}},
        ModeCase{"AppendKeepsEqualCodesOfOtherMarkets",
                 kTdx,
                 kAppend,
                 tdx("0", "A", "1"),
                 tdx("1", "A", "2"),
                 {tdxSeen("0", "A", "1"), tdxSeen("1", "A", "2")}},
        ModeCase{"AppendFromEmptySourceStillDedupes",
                 kTdx,
                 kAppend,
                 tdx("0", "A", "1") + tdx("0", "B", "1") + tdx("0", "A", "3"),
                 "",
                 {tdxSeen("0", "B", "1"), tdxSeen("0", "A", "3")}},
        ModeCase{"AppendKeepsTheLastOfPositionsTwoFiveSeven",
                 kTdx,
                 kAppend,
                 tdx("0", "X1", "") + tdx("0", "A", "2") + tdx("0", "X3", "") + tdx("0", "X4", "") +
                     tdx("0", "A", "5") + tdx("0", "X6", "") + tdx("0", "A", "7"),
                 "",
                 {tdxSeen("0", "X1", ""), tdxSeen("0", "X3", ""), tdxSeen("0", "X4", ""), tdxSeen("0", "X6", ""),
                  tdxSeen("0", "A", "7")}},
        ModeCase{"AppendDedupesTheSourcesOwnDuplicates",
                 kTdx,
                 kAppend,
                 tdx("0", "A", "1"),
                 tdx("0", "B", "2") + tdx("0", "B", "3"),
                 {tdxSeen("0", "A", "1"), tdxSeen("0", "B", "3")}},
        ModeCase{"AppendDropsTheSourceHeader",
                 kTdx,
                 kAppend,
                 tdx("0", "A", "1"),
                 kHdr + tdx("0", "B", "2"),
                 {tdxSeen("0", "A", "1"), tdxSeen("0", "B", "2")}},
        // The header child has the empty key pair, like an entry without key attributes.
        ModeCase{
            "AppendHeaderGoesWhenAKeylessEntryFollows", kTdx, kAppend, kHdr + "<stk now=\"1\"/>", "", {"stk now=1"}},
        ModeCase{"IntersectKeepsCommonEntriesAndTheHeader",
                 kTdx,
                 kIntersect,
                 kHdr + tdx("0", "X", "1") + tdx("0", "Y", "1") + tdx("0", "Z", "1"),
                 "<head/>" + tdx("0", "Y", "2") + tdx("0", "Q", "2"),
                 {"hdr v=h", tdxSeen("0", "Y", "1")}},
        ModeCase{"IntersectWithOnlyASourceHeader", kTdx, kIntersect, kHdr + tdx("0", "X", "1"), kHdr, {"hdr v=h"}},
        ModeCase{"IntersectWithOnlyASourceHeaderNoTargetHeader",
                 kTdx,
                 kIntersect,
                 tdx("0", "X", "1") + tdx("0", "Y", "1"),
                 kHdr,
                 {}},
        ModeCase{"IntersectWithEmptySourceChangesNothing",
                 kTdx,
                 kIntersect,
                 tdx("0", "X", "1") + tdx("0", "Y", "1"),
                 "",
                 {tdxSeen("0", "X", "1"), tdxSeen("0", "Y", "1")}},
        ModeCase{"IntersectOfEmptyTarget", kTdx, kIntersect, "", tdx("0", "X", "1"), {}},
        ModeCase{"IntersectKeepsTargetDuplicates",
                 kTdx,
                 kIntersect,
                 tdx("0", "Y", "1") + tdx("0", "X", "1") + tdx("0", "Y", "2"),
                 tdx("0", "Y", "9"),
                 {tdxSeen("0", "Y", "1"), tdxSeen("0", "Y", "2")}},
        ModeCase{"IntersectMatchesKeylessEntries",
                 kTdx,
                 kIntersect,
                 "<stk now=\"1\"/>" + tdx("0", "X", "1"),
                 "<stk now=\"9\"/>",
                 {"stk now=1"}},
        // The source's header takes no part, so its empty keys match nothing.
        ModeCase{"IntersectIgnoresTheSourceHeadersKeys",
                 kTdx,
                 kIntersect,
                 "<stk now=\"1\"/>" + tdx("0", "X", "1"),
                 kHdr + tdx("0", "X", "2"),
                 {tdxSeen("0", "X", "1")}},
        ModeCase{"IntersectNeedsBothKeyTexts",
                 kTdx,
                 kIntersect,
                 tdx("0", "X", "1") + tdx("1", "Y", "1"),
                 tdx("1", "X", "2") + tdx("1", "Y", "2"),
                 {tdxSeen("1", "Y", "1")}}),
    [](const auto& info) { return std::string(info.param.name); });

// There is no header here, so overwrite removes a leading hdr, intersect drops one whose label is
// not in the source, and a source's first child is copied too. Each copy is named stk whatever its
// original was called, and holds p, t and label in that order, leaving out those it lacked. An
// unknown reference such as &amp;#65; is not decoded: its ampersand is text and is escaped again,
// giving &amp;amp;#65;. Both spellings of the quote decode to the same label, so they count as one
// stock in append.
INSTANTIATE_TEST_SUITE_P(
    Dzh, TransferModes,
    ::testing::Values(ModeCase{"AppendLabelsSourceWins",
                               kDzh,
                               kAppend,
                               dzh("1", "A") + dzh("1", "B"),
                               dzh("2", "B") + dzh("2", "C"),
                               {dzhSeen("1", "A"), dzhSeen("2", "B"), dzhSeen("2", "C")}},
                      ModeCase{"AppendSameLabelIsOneStock",
                               kDzh,
                               kAppend,
                               "<stk p=\"1\" t=\"1\" label=\"A\"/>",
                               "<stk p=\"2\" t=\"2\" label=\"A\"/>",
                               {"stk p=2 t=2 label=A"}},
                      ModeCase{"AppendIgnoresSetcodeAndCode",
                               kDzh,
                               kAppend,
                               "<stk setcode=\"0\" code=\"A\" label=\"L\"/>",
                               "<stk setcode=\"1\" code=\"B\" label=\"L\"/>",
                               {"stk label=L"}},
                      ModeCase{"OverwriteRemovesEveryChildAndCopiesEvery",
                               kDzh,
                               kOverwrite,
                               "<hdr x=\"1\"/>" + dzh("1", "A"),
                               "<first label=\"H\"/><row p=\"1\" label=\"B\"/>",
                               {"stk label=H", "stk p=1 label=B"}},
                      ModeCase{"OverwriteFromEmptySourceEmptiesThePool", kDzh, kOverwrite, dzh("1", "A"), "", {}},
                      ModeCase{"CopiesStandInFieldOrder",
                               kDzh,
                               kOverwrite,
                               "",
                               "<stk label=\"L\" extra=\"e\" t=\"T\" p=\"P\"/>",
                               {"stk p=P t=T label=L"}},
                      // Values go out unescaped and back in escaped, so some stored spellings change.
                      ModeCase{
                          "CopiedValuesAreUnescapedThenEscaped",
                          kDzh,
                          kOverwrite,
                          "",
                          "<stk label=\"A&amp;B\"/><stk label=\"&quote;x\"/><stk label=\"&#65;\"/><stk label=\"'a'\"/>",
                          {"stk label=A&amp;B", "stk label=&quot;x", "stk label=&amp;#65;", "stk label=&apos;a&apos;"}},
                      ModeCase{"KeysCompareUnescaped",
                               kDzh,
                               kAppend,
                               "<stk label=\"&quote;x\"/>",
                               "<stk label=\"&quot;x\"/>",
                               {"stk label=&quot;x"}},
                      ModeCase{"IntersectByLabel",
                               kDzh,
                               kIntersect,
                               dzh("1", "A") + dzh("1", "B") + dzh("1", "C"),
                               "<x p=\"9\" label=\"C\"/><y label=\"A\"/>",
                               {dzhSeen("1", "A"), dzhSeen("1", "C")}},
                      ModeCase{"IntersectHasNoHeaderChild",
                               kDzh,
                               kIntersect,
                               "<hdr/>" + dzh("1", "A"),
                               dzh("2", "A"),
                               {dzhSeen("1", "A")}},
                      ModeCase{"TdxHeaderRulesDoNotApply",
                               kDzh,
                               kAppend,
                               "<hdr label=\"H\"/>",
                               "<head label=\"I\"/>",
                               {"hdr label=H", "stk label=I"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessivar
