#pragma once
// A 通达信 custom-block folder (T0002\blocknew): blocknew.cfg names the blocks in display order, one
// 120-byte record each (the name, GBK, NUL-padded to 50 bytes; the stem of <stem>.blk, NUL-padded to 70),
// with no header and no terminator; zxg.blk (自选股) sits beside them and is never in the cfg. Some broker
// builds keep 40-byte records of a name alone and call the files <名称>.blk; nothing more is known of
// that layout, so such a folder is only read. blocknew.clr, zxgmore.dat and LastSync are 通达信's own and
// never touched.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_io.h"
#include "pools/code_list.h"

namespace tessivar {

inline constexpr std::string_view kBlockCatalogueName = "blocknew.cfg";
inline constexpr std::string_view kOwnBlockStem = "zxg";
inline constexpr std::string_view kOwnBlockName = "自选股";
inline constexpr std::size_t kBlockRecordSize = 120;
inline constexpr std::size_t kBlockNameField = 50;
inline constexpr std::size_t kBlockStemField = 70;
inline constexpr std::size_t kBlockNameLimit = kBlockNameField - 1;  // a NUL always follows the name

// One record of the cfg, each field its bytes up to the first NUL (GBK).
struct BlockRecord {
    std::string name;
    std::string stem;
};

// The records of a cfg of whole 120-byte records, each with a stem; nothing for any other cfg.
std::optional<std::vector<BlockRecord>> readBlockCatalogue(std::string_view bytes);
// The cfg's bytes: each field NUL-padded to its width. Fields must fit (names checked by checkBlockName).
std::string writeBlockCatalogue(const std::vector<BlockRecord>& records);

// The blocknew folder that path names: the folder itself (it holds blocknew.cfg, or is called blocknew),
// its blocknew.cfg, a folder holding blocknew (T0002), or one holding T0002\blocknew (the install).
// Names are matched in any letter case. Nothing when none of these is found.
std::optional<std::string> findBlockFolder(const std::string& path);

// The path of name inside folder.
std::string blockPath(const std::string& folder, std::string_view name);

// Writable: the cfg is whole 120-byte records whose every stem has its .blk, or there is no cfg yet.
// ReadOnly: listed as far as the .blk files can be matched, never written. Refused: the cfg matches no
// .blk. Unreadable: the cfg or the folder cannot be read (readStatus tells why).
enum class BlockFolderState { Writable, ReadOnly, Refused, Unreadable };

struct ListedBlock {
    std::string stem;  // UTF-8: "zxg" for 自选股
    std::string name;  // GBK, as the cfg holds it (自选股 in GBK for zxg)
    std::string file;  // the .blk's path, spelled as the folder holds it; the expected path when missing
    bool own = false;  // 自选股
    bool missing = false;
    std::optional<std::size_t> count;  // none when the .blk is missing or unreadable
    std::string unreadable;            // UTF-8, why the .blk could not be read; empty otherwise
};

struct BlockFolder {
    std::string folder;
    std::string catalogue;  // the cfg's path
    BlockFolderState state = BlockFolderState::Unreadable;
    ReadStatus readStatus = ReadStatus::Ok;  // of the cfg (Missing: there is none yet)
    bool catalogueLink = false;              // the cfg is a link: read through it, never written
    std::string bytes;                       // the cfg as read
    FileSnapshot snapshot;
    std::vector<BlockRecord> records;  // Writable: the cfg's records
    std::vector<ListedBlock> blocks;   // 自选股 first, then the cfg's order
    std::vector<FolderEntry> entries;  // the folder's entries as listed
};

// Reads the cfg and the folder, and with counts each .blk for its count.
BlockFolder readBlockFolder(const std::string& folder, bool counts = true);

// The .blk file of stem among entries, in any letter case (the exact spelling first); empty when none.
std::string blockFileName(const std::vector<FolderEntry>& entries, std::string_view stem);

// The lowest free TSV1, TSV2, … in any letter case among the records' stems and the folder's .blk files.
std::string newBlockStem(const std::vector<BlockRecord>& records, const std::vector<FolderEntry>& entries);

enum class BlockNameProblem { None, Empty, TooLong, NotGbk, Control, Own, Taken };

// A name a block may take: 1–49 GBK bytes, no control character, not 自选股, not another record's
// (except the one at keep). gbk gets the name's bytes for the cfg.
BlockNameProblem checkBlockName(std::string_view utf8, const std::vector<BlockRecord>& records, std::string& gbk,
                                std::optional<std::size_t> keep = {});

namespace messages {

inline constexpr std::string_view kBlockNameTooLong = "板块名称最多 49 个字节（约 24 个汉字）";
inline constexpr std::string_view kBlockFolderUnknown = "该通达信版本的板块目录格式未知，只能读取，不能修改";
inline constexpr std::string_view kBlockFileMissing = "文件缺失";

}  // namespace messages

// UTF-8; empty for None.
std::string blockNameMessage(BlockNameProblem problem, std::string_view utf8);

}  // namespace tessivar
