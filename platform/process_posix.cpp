#include "platform/process.h"

namespace tessivar {

// The stock programs run on Windows only; a copy under Wine is no process of this system.
bool programRunning(std::string_view) {
    return false;
}

}  // namespace tessivar
