#pragma once
// What the window and the command line say about the outcome of a transfer.

#include <string_view>

#include "transfer/transfer.h"

namespace tessivar::ui {

// The message for a result, UTF-8: "执行完成" or why nothing was written.
std::string_view transferMessage(TransferResult result);

}  // namespace tessivar::ui
