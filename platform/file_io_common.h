#pragma once
// Shared by the two file seams: the fault hook and the temporary file's name.

#include <string>

#include "platform/file_io.h"

namespace tessivar::detail {

// True when the test hook wants this step of a replacement to fail.
bool stepFails(WriteStep step);

// A name beside target that no other save of this process or another one uses at the same time
// (attempt makes retries differ).
std::string temporaryName(const std::string& target, unsigned long processId, unsigned attempt);

}  // namespace tessivar::detail
