#pragma once
// 新建板块, 重命名 and 删除板块: each one change of blocknew.cfg, made as a pool file is saved (the
// folder's lock, the change check, no link written through, the .bak, a version in the history) and
// recorded in the cfg's history together with the .blk it concerns. 新建 writes the empty .blk first and
// then the cfg, so that a kill between leaves a stray empty file and never a record without its file;
// 删除 keeps the .blk as a version, then writes the cfg, then takes the .blk's name away, so that its
// stocks always stay in the folder or in its history.

#include <string>
#include <string_view>

#include "pools/block_folder.h"

namespace tessivar {

enum class BlockChangeResult {
    Done,
    NoFolder,           // no blocknew folder at the path given
    FolderUnreadable,   // the folder or its cfg cannot be read
    UnknownLayout,      // the cfg is not 120-byte records with a .blk each: read only
    CatalogueLink,      // the cfg is a link, which would be written through
    BadName,            // BlockChange::name tells why
    NoSuchBlock,        // no record has the stem
    OwnBlock,           // 自选股 is no record of the cfg
    BlockNotAFile,      // a link, folder or device stands at the block's .blk
    Busy,               // another command holds the folder's lock
    LockNotAFile,       // something that is no regular file stands at the folder's lock
    HistoryNotAFolder,  // something that is no folder stands at .tessivar-history
    ReadOnly,           // the cfg or the .blk may not be written
    InUse,              // a program holds the cfg or the .blk against replacing
    Changed,            // another program changed the folder meanwhile
    BackupBlocked,      // the cfg's .bak cannot be replaced
    NotSaved,
};

struct BlockChange {
    BlockChangeResult result = BlockChangeResult::NotSaved;
    BlockNameProblem name = BlockNameProblem::None;
    std::string stem;       // UTF-8: the block's (新建: the new one)
    std::string given;      // UTF-8: the name asked for, or the stem asked for
    bool fileLeft = false;  // 删除 Done: the .blk could not be taken from the folder (it is in the history too)
};

// folder is what the user named (see findBlockFolder); names are UTF-8.
BlockChange newBlock(const std::string& folder, std::string_view name);
BlockChange renameBlock(const std::string& folder, std::string_view stem, std::string_view name);
BlockChange deleteBlock(const std::string& folder, std::string_view stem);

// What killed commands left beside the block files of folder (the .blk files there and those its cfg's
// history names): settled as before a save of each, so that a change of the folder that runs to its end
// leaves no temporary of another block behind. Only a folder holding such a temporary is looked at further.
// The caller holds the folder's lock.
void settleBlockFiles(const std::string& folder);

// What the front ends say, UTF-8.
std::string blockChangeMessage(const BlockChange& change);

}  // namespace tessivar
