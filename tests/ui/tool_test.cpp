// Start-up and shutdown over a platform that records what it is asked to do.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/tool.h"

namespace tessivar::testing {
namespace {

// Checks the order in which runTool takes a platform from start to shutdown, and the exit code it
// returns. The fake platform notes each call by name, can fail either of the first two steps, and
// keeps the address of the tables it is given with the window. Its message loop puts a row in each
// table and its shutdown counts what is left, so the tables have to be emptied, yet still exist,
// by then.
class FakePlatform : public ui::ToolPlatform {
public:
    bool initialiseSucceeds = true;
    bool windowSucceeds = true;
    std::vector<std::string> calls;
    ui::ToolTables* tables = nullptr;
    std::size_t rowsAtShutdown = 0;

    bool initialise() override {
        calls.push_back("initialise");
        return initialiseSucceeds;
    }
    bool createMainWindow(ui::ToolTables& t) override {
        calls.push_back("createMainWindow");
        tables = &t;
        // The extra entry makes the comparison of the calls fail, so tables that are not empty
        // show up without a separate check.
        if (!t.source.empty() || !t.target.empty()) {
            calls.push_back("tables not empty at creation");
        }
        return windowSucceeds;
    }
    void reportStartFailure() override { calls.push_back("reportStartFailure"); }
    void runMessageLoop() override {
        calls.push_back("runMessageLoop");
        // The user drops a file on each side before closing.
        tables->source.push_back(PoolRow{"", "@1/@1/@1/@2", "cell", "1", "8", "a"});
        tables->target.push_back(PoolRow{"", "@1/@1/@2", "pool", "2", "200", "b"});
    }
    void shutdown() override {
        calls.push_back("shutdown");
        // Still null if no window was ever asked for, in which case the count stays 0.
        if (tables != nullptr) {
            rowsAtShutdown = tables->source.size() + tables->target.size();
        }
    }
};

TEST(RunTool, RunsFromStartToShutdown) {
    struct Case {
        const char* name;
        bool initialiseSucceeds;
        bool windowSucceeds;
        std::vector<std::string> calls;
        int exitCode;
    };
    // Shutdown belongs to a successful initialise: it still follows a window that could not be
    // created, but not a platform that never started.
    const Case cases[] = {
        {"normal run", true, true, {"initialise", "createMainWindow", "runMessageLoop", "shutdown"}, 0},
        {"window cannot be created",
         true,
         false,
         {"initialise", "createMainWindow", "reportStartFailure", "shutdown"},
         1},
        {"platform cannot start", false, true, {"initialise", "reportStartFailure"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlatform platform;
        platform.initialiseSucceeds = c.initialiseSucceeds;
        platform.windowSucceeds = c.windowSucceeds;
        EXPECT_EQ(ui::runTool(platform), c.exitCode);
        EXPECT_EQ(platform.calls, c.calls);
        EXPECT_EQ(platform.rowsAtShutdown, 0u);  // the tables are released before the platform goes
    }
}

}  // namespace
}  // namespace tessivar::testing
