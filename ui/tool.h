#pragma once
// Start-up and shutdown of the tool, over a small platform interface.

#include "pools/pool_catalogue.h"

namespace tessivar::ui {

// The tool's only global data: the rows of the two lists.
struct ToolTables {
    PoolTable source;
    PoolTable target;
};

void releaseTables(ToolTables& tables);

class ToolPlatform {
public:
    virtual ~ToolPlatform() = default;
    // The windowing layer and the shell's drag and drop, ready before any receiver is bound.
    virtual bool initialise() = 0;
    // Creates and shows the main window over tables; its created event runs onMainWindowCreated
    // before any user input. False when the window cannot be created.
    virtual bool createMainWindow(ToolTables& tables) = 0;
    // Tells the user that the start window could not be loaded.
    virtual void reportStartFailure() = 0;
    // Dispatches events until the main window is gone.
    virtual void runMessageLoop() = 0;
    virtual void shutdown() = 0;
};

// Runs the tool from start to shutdown; returns the process's exit code.
int runTool(ToolPlatform& platform);

}  // namespace tessivar::ui
