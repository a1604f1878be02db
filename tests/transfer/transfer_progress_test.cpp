// How far a transfer has come, as the window shows it: from the start to the whole, never backwards,
// whichever loops a mode runs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "transfer/transfer.h"
#include "transfer/transfer_fixture.h"

namespace tessivar {
namespace {

using testing::poolFile;
using testing::poolRow;
using testing::TempDir;
using testing::writeBytes;

// Codes run on from 100000 + from, so two calls with overlapping ranges name the same entries. In
// Tdx the code is an attribute of its own; in Dzh it is the tail of a label such as SH100020.
std::string entries(PoolFormat format, int n, int from) {
    std::string text;
    for (int i = from; i < from + n; ++i) {
        const std::string code = std::to_string(100000 + i);
        text += format == PoolFormat::Tdx ? "<stk setcode=\"1\" code=\"" + code + "\"/>"
                                          : "<stk label=\"SH" + code + "\"/>";
    }
    return text;
}

TEST(TransferProgress, RisesToTheWholeInEveryMode) {
    for (PoolFormat format : {PoolFormat::Tdx, PoolFormat::Dzh}) {
        for (MergeMode mode : {MergeMode::Overwrite, MergeMode::Append, MergeMode::Intersect}) {
            // The tens digit of the trace is the format and the last digit the mode.
            SCOPED_TRACE(static_cast<int>(format) * 10 + static_cast<int>(mode));
            TempDir dir;
            const std::string target = dir.file("t.xml");
            const std::string source = dir.file("s.xml");
            writeBytes(target, poolFile(format, {entries(format, 40, 0)}));
            // The target holds codes 100000 to 100039 and this source 100020 to 100079: 20 are
            // shared, 20 stand only in the target and 40 only in the source.
            writeBytes(source, poolFile(format, {entries(format, 60, 20)}));

            std::vector<double> seen;
            const PendingEvents events = [&seen](double done) { seen.push_back(done); };
            ASSERT_EQ(transferPool(format, poolRow(format, target, 1), poolRow(format, source, 1), mode, events),
                      TransferResult::Done);
            // Has to stop the test here, as front() and back() of an empty vector are undefined.
            ASSERT_FALSE(seen.empty());
            EXPECT_GT(seen.front(), 0.0);
            EXPECT_DOUBLE_EQ(seen.back(), 1.0);
            for (std::size_t i = 1; i < seen.size(); ++i) {
                // Equal neighbours pass, since a call may repeat the last value; only a step back
                // fails.
                ASSERT_GE(seen[i], seen[i - 1]) << "at call " << i;
            }
        }
    }
}

// A loop that reports no steps of its own still runs the events, where the work was last told to be.
TEST(TransferProgress, StagesMapIntoTheirPartOfTheWhole) {
    std::vector<double> seen;
    const PendingEvents events = [&seen](double done) { seen.push_back(done); };
    const PendingEvents second = events.stage(0.5, 1.0);
    // Stages nest: the second half of the range 0.5 to 1.0 is 0.75 to 1.0 of the whole.
    const PendingEvents secondHalfOfIt = second.stage(0.5, 1.0);
    events(1, 4);
    second(1, 2);
    second();
    secondHalfOfIt(0, 0);
    // 1 of 4 gives 0.25; 1 of 2 in the upper half gives 0.5 + 0.5 * 0.5 = 0.75, which the bare
    // call repeats; 0 of 0 counts as finished and gives the stage's end, 1.0.
    EXPECT_EQ(seen, (std::vector<double>{0.25, 0.75, 0.75, 1.0}));

    int plainRuns = 0;
    // A callback without a parameter is accepted too: it runs once per call, and the counts and
    // stages are dropped.
    const PendingEvents plain = [&plainRuns] { ++plainRuns; };
    plain(3, 10);
    plain.stage(0.2, 0.4)();
    EXPECT_EQ(plainRuns, 2);
    EXPECT_FALSE(PendingEvents{});
}

}  // namespace
}  // namespace tessivar
