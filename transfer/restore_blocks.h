#pragma once
// What a restore's dry run shows of 通达信 blocks: a block's file as its one line, blocknew.cfg as the
// blocks that come, go, are renamed or change their count.

#include <string>
#include <string_view>
#include <vector>

#include "transfer/restore.h"
#include "transfer/undo_also.h"

namespace tessivar {

// The block's line (block:STEM, its name from the folder's cfg) with its counts now and after.
std::vector<PoolCountChange> blockFileChange(const std::string& path, std::string_view nowText,
                                             std::string_view thenText);
// The blocks of the cfg now and in the version, their files' counts now and as also returns them.
std::vector<PoolCountChange> catalogueChanges(const std::string& path, std::string_view nowText,
                                              std::string_view thenText, const std::vector<AlsoFile>& also);

}  // namespace tessivar
