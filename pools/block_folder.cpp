/*
 * Finds a block folder, matches the records of its catalogue with the .blk files beside it, and
 * decides from that whether the folder may be changed. readBlockFolder lists the folder once and
 * looks every file name up in that listing; the catalogue's bytes go to readBlockCatalogue first
 * and to brokerBlocks only when that gives nothing, and the .blk files are read last, for their
 * counts. newBlockStem and checkBlockName test a new stem or name against the records and entries
 * so gathered. Nothing here writes to disk: writeBlockCatalogue only builds the bytes.
 */
#include "pools/block_folder.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "platform/text.h"
#include "pools/block_file.h"

namespace tessivar {
namespace {

constexpr std::size_t kBrokerRecordSize = 40;
constexpr std::string_view kFolderName = "blocknew";
constexpr std::string_view kInstallFolderName = "T0002";
constexpr std::string_view kBlockEnding = ".blk";

bool isSeparator(char c) {
#ifdef _WIN32
    // Elsewhere a backslash is an ordinary character of a file name, so only Windows splits at it.
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

// Folds ASCII letters only; the bytes of other UTF-8 characters must match exactly.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// The result is a view into path and must not outlive it. A path that ends in a separator gives an
// empty component, which is why findBlockFolder strips those first.
std::string_view lastComponent(std::string_view path) {
    std::size_t at = path.size();
    while (at > 0 && !isSeparator(path[at - 1])) {
        --at;
    }
    return path.substr(at);
}

std::string withoutTrailingSeparators(std::string path) {
    // One character always stays, so the root "/" does not become an empty path.
    while (path.size() > 1 && isSeparator(path.back())) {
        path.pop_back();
    }
    return path;
}

// The entry of folder called name in any letter case, the exact spelling first; empty when none.
std::string entryNamed(const std::vector<FolderEntry>& entries, std::string_view name, bool folder) {
    std::string found;
    for (const FolderEntry& entry : entries) {
        // A link passes for a file but not for a folder.
        const bool fits =
            folder ? entry.kind == EntryKind::Folder : entry.kind == EntryKind::File || entry.kind == EntryKind::Link;
        if (!fits) {
            continue;
        }
        // An exact match wins even after a variant was found: with ZXG.blk listed before zxg.blk,
        // asking for zxg.blk gives the second. Among variants alone the first listed is kept.
        if (entry.name == name) {
            return entry.name;
        }
        if (found.empty() && sameIgnoringCase(entry.name, name)) {
            found = entry.name;
        }
    }
    return found;
}

// A field's bytes up to its first NUL.
std::string field(std::string_view bytes, std::size_t at, std::size_t width) {
    // at must lie within bytes, or substr throws; the callers step through whole records. Without
    // a NUL, find gives npos and the field is its full width.
    std::string_view text = bytes.substr(at, width);
    return std::string(text.substr(0, text.find('\0')));
}

// Leaves exactly one trace on the block: a count, missing, or a reason in unreadable. A file can
// vanish after the folder was listed, so Missing is possible here although the listing had it. The
// folder's state is already set by then and does not change.
void countBlock(ListedBlock& block) {
    std::string bytes;
    switch (readRegularFile(block.file, bytes)) {
        case ReadStatus::Ok:
            break;
        case ReadStatus::Missing:
            block.missing = true;
            return;
        case ReadStatus::InUse:
            block.unreadable = "板块文件正被其他程序使用，无法读取";
            return;
        case ReadStatus::NotRegular:
            block.unreadable = "板块文件的位置上不是普通文件，无法读取";
            return;
        case ReadStatus::Unreadable:
            block.unreadable = "板块文件无法读取";
            return;
    }
    const BlockFileRead read = readBlockFile(bytes);
    if (read.ok) {
        block.count = read.stocks.size();
    } else {
        block.unreadable = blockFileUnreadableMessage(lastComponent(block.file), read);
    }
}

// The 40-byte layout: a name each, its file <名称>.blk. Only the records whose file is there are listed.
std::vector<ListedBlock> brokerBlocks(const BlockFolder& folder) {
    std::vector<ListedBlock> blocks;
    // Zero bytes divide evenly by 40, so emptiness needs its own test.
    if (folder.bytes.empty() || folder.bytes.size() % kBrokerRecordSize != 0) {
        return blocks;
    }
    for (std::size_t at = 0; at < folder.bytes.size(); at += kBrokerRecordSize) {
        const std::string name = field(folder.bytes, at, kBrokerRecordSize);
        std::string stem;
        // The strict conversion is used because the result picks a file; a name with replacement
        // characters could match the wrong one.
        if (name.empty() || !gbkToUtf8(name, stem)) {
            continue;
        }
        const std::string file = blockFileName(folder.entries, stem);
        if (!file.empty()) {
            ListedBlock block;
            block.stem = stem;
            block.name = name;
            block.file = blockPath(folder.folder, file);
            blocks.push_back(std::move(block));
        }
    }
    return blocks;
}

}  // namespace

std::optional<std::vector<BlockRecord>> readBlockCatalogue(std::string_view bytes) {
    // Zero bytes pass and give an empty list, not nullopt, so a folder without a catalogue counts
    // as one with no blocks.
    if (bytes.size() % kBlockRecordSize != 0) {
        return std::nullopt;
    }
    std::vector<BlockRecord> records;
    records.reserve(bytes.size() / kBlockRecordSize);
    for (std::size_t at = 0; at < bytes.size(); at += kBlockRecordSize) {
        BlockRecord record{field(bytes, at, kBlockNameField), field(bytes, at + kBlockNameField, kBlockStemField)};
        // 120 is three 40-byte records: there the stem's place falls into a later record's padding.
        if (record.stem.empty()) {
            // One record without a stem rejects the whole catalogue, and readBlockFolder then
            // tries the 40-byte layout.
            return std::nullopt;
        }
        records.push_back(std::move(record));
    }
    return records;
}

std::string writeBlockCatalogue(const std::vector<BlockRecord>& records) {
    std::string bytes;
    bytes.reserve(records.size() * kBlockRecordSize);
    for (const BlockRecord& record : records) {
        // Cutting and then padding keeps each record at exactly 120 bytes; one field too long
        // would otherwise shift all records after it. The cut could halve a two-byte character, so
        // fields must fit beforehand.
        std::string name = record.name.substr(0, kBlockNameField);
        std::string stem = record.stem.substr(0, kBlockStemField);
        name.resize(kBlockNameField, '\0');
        stem.resize(kBlockStemField, '\0');
        bytes += name;
        bytes += stem;
    }
    return bytes;
}

std::string blockPath(const std::string& folder, std::string_view name) {
    std::string path = folder;
    // An empty folder gives the bare name, and a folder that already ends in a separator gets no
    // second one.
    if (!path.empty() && !isSeparator(path.back())) {
#ifdef _WIN32
        path += '\\';
#else
        path += '/';
#endif
    }
    path += name;
    return path;
}

std::optional<std::string> findBlockFolder(const std::string& given) {
    const std::string path = withoutTrailingSeparators(absolutePath(given));
    if (path.empty()) {
        return std::nullopt;
    }
    if (!isDirectory(path)) {
        // A path to a file is accepted only when it is an existing blocknew.cfg, and its folder is
        // the answer: /a/blocknew.cfg gives /a.
        if (sameIgnoringCase(lastComponent(path), kBlockCatalogueName) && pathExists(path)) {
            return withoutTrailingSeparators(path.substr(0, path.size() - lastComponent(path).size()));
        }
        return std::nullopt;
    }
    std::vector<FolderEntry> entries;
    if (!listFolder(path, entries)) {
        return std::nullopt;
    }
    // Tested before looking deeper, so a folder with its own blocknew.cfg wins over a blocknew
    // folder inside it. The name blocknew suffices even when there is no catalogue yet.
    if (sameIgnoringCase(lastComponent(path), kFolderName) ||
        !entryNamed(entries, kBlockCatalogueName, false).empty()) {
        return path;
    }
    // The entry's own spelling goes into the path, which matters where file names are
    // case-sensitive.
    if (const std::string inner = entryNamed(entries, kFolderName, true); !inner.empty()) {
        return blockPath(path, inner);
    }
    if (const std::string install = entryNamed(entries, kInstallFolderName, true); !install.empty()) {
        const std::string t0002 = blockPath(path, install);
        std::vector<FolderEntry> inside;
        if (listFolder(t0002, inside)) {
            if (const std::string inner = entryNamed(inside, kFolderName, true); !inner.empty()) {
                return blockPath(t0002, inner);
            }
        }
    }
    return std::nullopt;
}

std::string blockFileName(const std::vector<FolderEntry>& entries, std::string_view stem) {
    return entryNamed(entries, std::string(stem) + std::string(kBlockEnding), false);
}

BlockFolder readBlockFolder(const std::string& folderPath, bool counts) {
    BlockFolder folder;
    folder.folder = folderPath;
    // On failure state keeps its default, Unreadable, as it does at the return after the catalogue
    // is read.
    if (!listFolder(folderPath, folder.entries)) {
        folder.readStatus = ReadStatus::Unreadable;
        return folder;
    }
    const std::string cfgName = entryNamed(folder.entries, kBlockCatalogueName, false);
    folder.catalogue = blockPath(folderPath, cfgName.empty() ? kBlockCatalogueName : cfgName);
    folder.catalogueLink = entryKind(folder.catalogue) == EntryKind::Link;
    folder.readStatus = readRegularFile(folder.catalogue, folder.bytes, &folder.snapshot);
    // Missing goes on, so that a folder without a catalogue can still be listed.
    if (folder.readStatus != ReadStatus::Ok && folder.readStatus != ReadStatus::Missing) {
        return folder;
    }

    // Added before the catalogue's records because 自选股 comes first in blocks. Without its file it
    // is left out, not listed as missing.
    if (const std::string own = blockFileName(folder.entries, kOwnBlockStem); !own.empty()) {
        ListedBlock block;
        block.stem = kOwnBlockStem;
        block.name = utf8ToGbk(kOwnBlockName);
        block.file = blockPath(folderPath, own);
        block.own = true;
        folder.blocks.push_back(std::move(block));
    }
    if (std::optional<std::vector<BlockRecord>> records = readBlockCatalogue(folder.bytes)) {
        // Stays true when there are no records, which makes an empty catalogue Writable.
        bool everyFile = true;
        for (const BlockRecord& record : *records) {
            ListedBlock block;
            block.name = record.name;
            const bool spelled = gbkToUtf8(record.stem, block.stem);
            if (!spelled) {
                block.stem = gbkToUtf8(record.stem);  // shown only: no file can carry it
            }
            // A stem that does not convert strictly is never looked up. Its block counts as
            // missing, and that alone makes the folder ReadOnly.
            const std::string file = spelled ? blockFileName(folder.entries, block.stem) : std::string();
            block.missing = file.empty();
            block.file = blockPath(folderPath, file.empty() ? block.stem + std::string(kBlockEnding) : file);
            everyFile = everyFile && !block.missing;
            folder.blocks.push_back(std::move(block));
        }
        folder.records = std::move(*records);
        folder.state = everyFile ? BlockFolderState::Writable : BlockFolderState::ReadOnly;
    } else {
        std::vector<ListedBlock> found = brokerBlocks(folder);
        if (found.empty()) {
            // Drops 自选股 too, which may have been added above, so a refused folder lists no blocks.
            folder.blocks.clear();
            folder.state = BlockFolderState::Refused;
            return folder;
        }
        folder.blocks.insert(folder.blocks.end(), found.begin(), found.end());
        folder.state = BlockFolderState::ReadOnly;
    }
    for (ListedBlock& block : folder.blocks) {
        if (counts && !block.missing) {
            countBlock(block);
        }
    }
    return folder;
}

// Both sources count, since a record may lack its file and a file its record: with TSV1 in the
// catalogue and tsv2.blk on disk the result is TSV3. Entries of any kind block a stem, even a
// folder called TSV1.blk.
std::string newBlockStem(const std::vector<BlockRecord>& records, const std::vector<FolderEntry>& entries) {
    for (std::size_t n = 1;; ++n) {
        const std::string stem = "TSV" + std::to_string(n);
        const bool inCatalogue = std::ranges::any_of(
            records, [&](const BlockRecord& record) { return sameIgnoringCase(record.stem, stem); });
        const std::string file = stem + std::string(kBlockEnding);
        const bool onDisk =
            std::ranges::any_of(entries, [&](const FolderEntry& entry) { return sameIgnoringCase(entry.name, file); });
        if (!inCatalogue && !onDisk) {
            return stem;
        }
    }
}

// Problems are reported in the order tested, the first one found. gbk is meaningful only when the
// result is None.
BlockNameProblem checkBlockName(std::string_view utf8, const std::vector<BlockRecord>& records, std::string& gbk,
                                std::optional<std::size_t> keep) {
    if (utf8.empty()) {
        return BlockNameProblem::Empty;
    }
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // C0, DEL, and C1 as UTF-8 spells it (C2 80 … C2 9F).
        const bool c1 = c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) < 0xA0;
        // C2 85 is refused, while C2 A0, the no-break space, passes this test.
        if (c < 0x20 || c == 0x7F || c1) {
            return BlockNameProblem::Control;
        }
    }
    if (!utf8ToGbk(utf8, gbk)) {
        return BlockNameProblem::NotGbk;
    }
    // Counted in GBK bytes, not characters: 24 two-byte characters take 48 and fit, 25 take 50 and
    // do not.
    if (gbk.size() > kBlockNameLimit) {
        return BlockNameProblem::TooLong;
    }
    if (utf8 == kOwnBlockName) {
        return BlockNameProblem::Own;
    }
    for (std::size_t k = 0; k < records.size(); ++k) {
        // An empty keep differs from every k, so all records are compared; with an index, a block
        // being renamed may keep its own name. Names are compared byte for byte, so letter case
        // makes them different.
        if (k != keep && records[k].name == gbk) {
            return BlockNameProblem::Taken;
        }
    }
    return BlockNameProblem::None;
}

std::string blockNameMessage(BlockNameProblem problem, std::string_view utf8) {
    switch (problem) {
        case BlockNameProblem::None:
            return {};
        case BlockNameProblem::Empty:
            return "板块名称不能为空";
        case BlockNameProblem::TooLong:
            return std::string(messages::kBlockNameTooLong);
        case BlockNameProblem::NotGbk:
            return "板块名称中有通达信无法保存的字符（只能用 GBK 中的字符）";
        case BlockNameProblem::Control:
            return "板块名称不能含有控制字符";
        case BlockNameProblem::Own:
            return "板块名称不能是 自选股";
        case BlockNameProblem::Taken:
            return "已有名为 " + std::string(utf8) + " 的板块，请换一个名称";
    }
    // Reached only by a value outside the enumeration, as the switch covers each named one.
    return {};
}

}  // namespace tessivar
