#include "ui/tool.h"

namespace tessivar::ui {

void releaseTables(ToolTables& tables) {
    tables.source.clear();
    tables.source.shrink_to_fit();
    tables.target.clear();
    tables.target.shrink_to_fit();
}

int runTool(ToolPlatform& platform) {
    // Nothing was brought up, so there is nothing to shut down.
    if (!platform.initialise()) {
        platform.reportStartFailure();
        return 1;
    }
    ToolTables tables;
    // A window that cannot be made ends the tool at once, and not with the exit code of success.
    if (!platform.createMainWindow(tables)) {
        platform.reportStartFailure();
        releaseTables(tables);
        platform.shutdown();
        return 1;
    }
    platform.runMessageLoop();
    releaseTables(tables);
    platform.shutdown();
    return 0;
}

}  // namespace tessivar::ui
