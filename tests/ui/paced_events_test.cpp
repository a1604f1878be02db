// Pending events during long work: run by the clock, not at every call.

#include "ui/paced_events.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace tessivar::testing {
namespace {

using ui::PacedEvents;
using namespace std::chrono_literals;

TEST(PacedEvents, RunsAtTheFirstCallThenOncePerSliceCountedFromTheEndOfARun) {
    struct Case {
        const char* name;
        std::vector<int> callTimes;  // ms since start, one per call
        int runTakes;                // ms that the events of a run take
        std::vector<int> runsAt;     // elapsed ms handed to each run
    };
    const Case cases[] = {
        {"calls inside one slice wait for its end", {0, 1, 5, 14, 15, 16, 29, 30}, 0, {0, 15, 30}},
        {"a late call runs at once", {3, 100, 101}, 0, {3, 100}},
        {"a long run does not eat the next slice", {0, 10, 20, 24, 25}, 10, {0, 25}},
        {"no calls, no runs", {}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = PacedEvents::Clock::time_point{} + 1h;
        PacedEvents::Clock::time_point now = start;
        std::vector<int> runsAt;
        PacedEvents paced(
            [&](PacedEvents::Clock::duration elapsed) {
                runsAt.push_back(
                    static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
                now += std::chrono::milliseconds(c.runTakes);
            },
            [&] { return now; });
        for (int t : c.callTimes) {
            now = std::max(now, start + std::chrono::milliseconds(t));
            paced();
        }
        EXPECT_EQ(runsAt, c.runsAt);
        EXPECT_EQ(paced.calls(), static_cast<long>(c.callTimes.size()));
        EXPECT_EQ(paced.runs(), static_cast<long>(c.runsAt.size()));
    }
}

}  // namespace
}  // namespace tessivar::testing
