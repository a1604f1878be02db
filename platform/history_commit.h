#pragma once
// What the two commit seams take from the history: the one step that keeps a target's old file as its
// pending version. Shared by the seams and platform/history.cpp only.

#include <string>
#include <string_view>

#include "platform/history.h"

namespace tessivar::detail {

// Keeps the old file of target as pending's version: a second link when mayLink and the volume allows
// it, a copy of oldText otherwise. True when the version stands, flushed; nothing is left otherwise.
bool keepVersionInCommit(const std::string& target, std::string_view oldText, const PendingVersion& pending,
                         bool mayLink);

}  // namespace tessivar::detail
