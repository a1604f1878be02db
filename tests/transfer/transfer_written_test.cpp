// The text a transfer writes, whichever way it is made: the brought entries written straight from the
// source's bytes must give exactly the text of their copies in the target's document, which the plan
// renders, and the same verdict where the save refuses it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "transfer/transfer.h"
#include "transfer/transfer_fixture.h"
#include "transfer/transfer_plan.h"

namespace tessivar::testing {
namespace {

// Runs a table of small pool files through two routes and compares the outcome byte for byte. Each
// case is tried under three merge modes, with its target and source written to a fresh folder
// every time. The plan is made and rendered first, while the target file still holds its original
// text; the real transfer then rewrites that file. The plan's verdict and rendered text serve as
// the expectation, so a case needs no hand-written result.
struct WrittenCase {
    const char* name;
    PoolFormat format;
    std::string targetFile;  // pool 1 is the target pool
    std::string sourceFile;  // pool 1 is the source pool
};

// The given text becomes the first of two pools. The second one keeps pool 1 from being the last,
// so the comparison of whole files also covers what follows the changed pool.
std::string tdx(const std::string& pool) {
    return tdxGroupedFile({pool, "<stk setcode=\"1\" code=\"later\"/>"});
}

std::string dzh(const std::string& pool) {
    return dzhGroupedFile({pool, "<stk label=\"later\"/>"});
}

// An entry whose fields stand behind more attributes than a graft can pick by index.
std::string lateFields() {
    std::string entry = "<stk";
    // x0 to x299 come first, which makes label the 301st attribute and p the 302nd.
    for (int k = 0; k < 300; ++k) {
        entry += " x" + std::to_string(k) + "=\"v\"";
    }
    return entry + " label=\"L\" p=\"1\"/>";
}

// The plain case's source repeats the setcode and code of the first entry here, but carries rise
// where this one has now.
const std::string kTdxPair = "<stk setcode=\"0\" code=\"600000\" now=\"1.5\"/><stk setcode=\"1\" code=\"000001\"/>";

TEST(TransferWritten, BroughtEntriesReadAsTheirCopies) {
    // In the cut-off case the lone B0 is a GBK lead byte directly before the closing quote: a
    // reader that pairs bytes blindly would take the quote as its second half and run on into the
    // markup.
    const WrittenCase cases[] = {
        {"plain entries", PoolFormat::Tdx, tdx(kTdxPair), tdx("<stk setcode=\"0\" code=\"600000\" rise=\"2\"/>")},
        {"gbk texts and an unknown attribute left behind", PoolFormat::Dzh,
         dzh("<stk label=\"\xC6\xBD\xB0\xB2\" p=\"1\"/>"),
         dzh("<stk x=\"y\" label=\"\xD6\xD0\xB9\xFA\" t=\"\xB9\xC9\"/>")},
        {"a value that escaping respells", PoolFormat::Dzh, dzh("<stk label=\"A\"/>"), dzh("<stk label=\"it's\"/>")},
        {"a stored reference", PoolFormat::Dzh, dzh(""), dzh("<stk label=\"a&amp;b\"/><stk label=\"c\"/>")},
        {"a two-byte character cut off at a value's end", PoolFormat::Dzh, dzh("<stk label=\"A\"/>"),
         dzh("<stk label='\xB0'/><stk label=\"B\"/>")},
        {"an empty target pool written as an empty element", PoolFormat::Tdx, tdx(""), tdx(kTdxPair)},
        {"a target pool with text before its entries", PoolFormat::Dzh, dzh("note<stk label=\"A\"/>"),
         dzh("<stk label=\"B\"/>")},
        {"a target pool with only text", PoolFormat::Dzh, dzh("<![CDATA[x<y]]>"), dzh("<stk label=\"B\"/>")},
        {"a header child kept and the source's left", PoolFormat::Tdx, tdx("<hdr v=\"1\"/>"),
         tdx("<shdr/>" + kTdxPair)},
        {"a target entry with children of its own", PoolFormat::Dzh, dzh("<stk label=\"A\"><sub k=\"1\"/></stk>"),
         dzh("<stk label=\"B\"/>")},
        {"a comment in the target", PoolFormat::Dzh, dzh("<!-- c --><stk label=\"A\"/>"), dzh("<stk label=\"B\"/>")},
        {"a source entry without fields", PoolFormat::Dzh, dzh("<stk label=\"A\"/>"), dzh("<stk other=\"1\"/>")},
        {"fields behind hundreds of attributes", PoolFormat::Dzh, dzh("<stk label=\"A\"/>"), dzh(lateFields())},
        {"an entry in the source with every field out of order", PoolFormat::Tdx, tdx(""),
         tdx("<stk volume=\"9\" rise=\"8\" now=\"7\" income=\"6\" inprice=\"5\" intime=\"4\" indate=\"3\" code=\"2\" "
             "setcode=\"1\"/>")},
    };
    for (const WrittenCase& c : cases) {
        for (const MergeMode mode : {MergeMode::Overwrite, MergeMode::Append, MergeMode::Intersect}) {
            SCOPED_TRACE(std::string(c.name) + " / mode " + std::to_string(static_cast<int>(mode)));
            // Made anew for each mode, since a finished transfer changes the target and the next
            // mode must start from the case's own text.
            TempDir dir;
            const std::string target = dir.write("t.xml", c.targetFile);
            const std::string source = dir.write("s.xml", c.sourceFile);
            const PoolRow targetRow = poolRow(c.format, target, 1);
            const TransferSource from = TransferSource::pool(poolRow(c.format, source, 1));

            TransferPlan plan = planTransfer(c.format, targetRow, from, mode);
            std::string planned;
            if (plan.result == TransferResult::Done) {
                // A failed render ends the whole test, not just this case; for a plan that is not
                // Done, planned stays empty and is never compared.
                ASSERT_EQ(plan.document.render(c.targetFile.size(), planned), RenderStatus::Ok);
            }
            const TransferResult result = transferFrom(c.format, targetRow, from, mode);
            EXPECT_EQ(result, plan.result);
            if (result == TransferResult::Done) {
                EXPECT_EQ(readBytes(target), planned);
            } else {
                // Any verdict other than Done must leave the target's bytes as they were.
                EXPECT_EQ(readBytes(target), c.targetFile);
            }
        }
    }
}

}  // namespace
}  // namespace tessivar::testing
