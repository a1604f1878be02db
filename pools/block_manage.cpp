/*
 * Creates, renames and deletes the blocks of a block folder and words the outcome for the user.
 * The changes share one path: open finds the folder, locks it and reads it into an Opened, the
 * change is worked out on a copy of the records, and commitCatalogue writes that copy together
 * with its history record. What goes wrong on the way travels as a BlockChangeResult inside the
 * returned BlockChange, which blockChangeMessage turns into text. The Opened must stay alive to
 * the end of a change, because its lock covers the reading and the writing alike.
 */
#include "pools/block_manage.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "platform/history.h"
#include "platform/text.h"

namespace tessivar {
namespace {

using Result = BlockChangeResult;

// Folds ASCII letters only, so ABC and abc are one stem, while bytes from 0x80 up, such as those
// of Chinese text, must match exactly. Folding keeps the length, so unequal sizes settle the
// matter at once.
bool sameStem(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// Narrows the file layer's answers to those a user can act on: the four backup cases share one
// result, and a name too long or a plain failure leaves the switch for NotSaved.
Result fromCommit(CommitStatus status) {
    switch (status) {
        case CommitStatus::Done:
            return Result::Done;
        case CommitStatus::ReadOnly:
            return Result::ReadOnly;
        case CommitStatus::InUse:
            return Result::InUse;
        case CommitStatus::Changed:
            return Result::Changed;
        case CommitStatus::BackupNotAFile:
        case CommitStatus::BackupReadOnly:
        case CommitStatus::BackupNotOurs:
        case CommitStatus::BackupInUse:
            return Result::BackupBlocked;
        case CommitStatus::NameTooLong:
        case CommitStatus::Failed:
            break;
    }
    return Result::NotSaved;
}

// The folder read under its lock, ready for a change.
struct Opened {
    Result result = Result::NotSaved;
    FolderLock lock;
    BlockFolder folder;
};

// The order matters: the lock comes first, so that the leftovers settled and the records read
// below do not belong to another command's change still under way. The caller may go on only when
// opened.result is Done.
void open(const std::string& given, Opened& opened) {
    const std::optional<std::string> found = findBlockFolder(given);
    if (!found) {
        opened.result = Result::NoFolder;
        return;
    }
    const std::string cfg = blockPath(*found, kBlockCatalogueName);
    switch (opened.lock.acquire(cfg)) {
        case FolderLock::Status::Held:
            break;
        case FolderLock::Status::Busy:
            opened.result = Result::Busy;
            return;
        case FolderLock::Status::NotAFile:
            opened.result = Result::LockNotAFile;
            return;
        case FolderLock::Status::Failed:
            opened.result = Result::NotSaved;
            return;
    }
    // Asked before settleLeftovers, so that nothing is settled around a link. The flag set by the
    // reading is asked as well, since the entry may have changed in between.
    if (entryKind(cfg) == EntryKind::Link) {
        opened.result = Result::CatalogueLink;
        return;
    }
    // What a killed change left beside the cfg and its blocks, before it is read.
    settleLeftovers(cfg);
    settleBlockFiles(*found);
    opened.folder = readBlockFolder(*found, false);
    BlockFolder& folder = opened.folder;
    if (folder.catalogueLink) {
        opened.result = Result::CatalogueLink;
        return;
    }
    // A missing history folder is no obstacle, as it can still be made. Anything else under its
    // name ends the change here, before a .blk or the catalogue is written.
    const EntryKind history = entryKind(historyFolderOf(folder.catalogue));
    if (history != EntryKind::Missing && history != EntryKind::Folder) {
        opened.result = Result::HistoryNotAFolder;
        return;
    }
    switch (folder.state) {
        // A writable folder whose readStatus is not Ok has no catalogue yet: there is no file to
        // check, and commitCatalogue will make it.
        case BlockFolderState::Writable:
            // What the cfg's save would refuse is refused before the .blk is touched.
            opened.result =
                folder.readStatus == ReadStatus::Ok ? fromCommit(checkCommit(folder.catalogue)) : Result::Done;
            return;
        case BlockFolderState::ReadOnly:
        case BlockFolderState::Refused:
            opened.result = Result::UnknownLayout;
            return;
        case BlockFolderState::Unreadable:
            break;
    }
    // Unreadable ends here. A catalogue held by another program gets its own answer, because
    // closing that program is the remedy.
    opened.result = folder.readStatus == ReadStatus::InUse ? Result::InUse : Result::FolderUnreadable;
}

// The record of stem among the cfg's; 自选股 and unknown stems answered in change.
std::optional<std::size_t> recordOf(const BlockFolder& folder, std::string_view stem, BlockChange& change) {
    if (sameStem(stem, kOwnBlockStem)) {
        change.result = Result::OwnBlock;
        return std::nullopt;
    }
    // The records hold GBK and stem is UTF-8, so each is converted before comparing, and one that
    // does not convert is passed over. The first match wins and change.stem takes the catalogue's
    // spelling: asked for abc with ABC on record, it becomes ABC.
    for (std::size_t k = 0; k < folder.records.size(); ++k) {
        std::string spelled;
        if (gbkToUtf8(folder.records[k].stem, spelled) && sameStem(spelled, stem)) {
            change.stem = spelled;
            return k;
        }
    }
    change.result = Result::NoSuchBlock;
    return std::nullopt;
}

// The folder opened for a change of the record of stem; nothing, with change's result set, when it cannot be.
std::optional<std::size_t> openRecord(const std::string& given, std::string_view stem, Opened& opened,
                                      BlockChange& change) {
    // Set before opening, so that the message for an unknown stem can quote what was asked for.
    change.stem = stem;
    open(given, opened);
    if (opened.result != Result::Done) {
        change.result = opened.result;
        return std::nullopt;
    }
    return recordOf(opened.folder, stem, change);
}

// The cfg replaced by bytes and the change recorded; a cfg not there yet is made.
Result commitCatalogue(const BlockFolder& folder, const std::vector<BlockRecord>& records, ChangeRecord record) {
    const std::string bytes = writeBlockCatalogue(records);
    // The bytes and the snapshot from the reading go along, so that a catalogue altered since then
    // can be told from the one this change is based on.
    if (folder.readStatus == ReadStatus::Ok) {
        return fromCommit(commitRecorded(folder.catalogue, bytes, folder.bytes, folder.snapshot, std::move(record)));
    }
    FoundEntry found;
    // The catalogue was absent when the folder was read. If something stands there now, or the
    // look itself fails, the change stops instead of replacing content it has not seen.
    if (findEntry(folder.catalogue, found) != ReadStatus::Ok || found.kind != FoundEntry::Kind::None) {
        return Result::Changed;
    }
    PendingVersion pending;
    // The history is made ready before the catalogue is placed, so that a history that cannot be
    // kept stops the change while the catalogue is still absent.
    switch (prepareVersion(folder.catalogue, pending)) {
        case HistoryStatus::Done:
            break;
        case HistoryStatus::NotAFolder:
            return Result::HistoryNotAFolder;
        case HistoryStatus::Failed:
            return Result::NotSaved;
    }
    const Result placed = fromCommit(replaceEntry(folder.catalogue, bytes, found));
    if (placed != Result::Done) {
        // Only a history folder made by this call is taken back; one that stood there before is
        // left alone.
        if (pending.madeFolder) {
            removeEmptyFolder(pending.folder);
        }
        return placed;
    }
    record.sizeAfter = bytes.size();
    record.hashAfter = textHash(bytes);
    recordChange(folder.catalogue, std::move(record));  // the cfg stands either way; undo will not vouch
    return Result::Done;
}

// The stem goes into poolId and the UTF-8 name into poolText. Files, versions, sizes and hashes
// are left for later steps to fill.
ChangeRecord blockRecord(std::string_view action, std::string_view stem, std::string_view name) {
    ChangeRecord record;
    record.action = action;
    record.poolId = stem;
    record.poolText = name;
    return record;
}

// Both separators count, so T0002\blocknew/ABC.blk gives ABC.blk. A path without a separator comes
// back whole.
std::string lastName(const std::string& path) {
    std::size_t at = path.size();
    while (at > 0 && path[at - 1] != '/' && path[at - 1] != '\\') {
        --at;
    }
    return path.substr(at);
}

}  // namespace

BlockChange newBlock(const std::string& given, std::string_view name) {
    BlockChange change;
    change.given = name;
    Opened opened;
    open(given, opened);
    if (opened.result != Result::Done) {
        change.result = opened.result;
        return change;
    }
    BlockFolder& folder = opened.folder;
    std::string gbk;
    // gbk receives the name in the form the records store; the history record further down takes
    // the UTF-8 name instead.
    change.name = checkBlockName(name, folder.records, gbk);
    if (change.name != BlockNameProblem::None) {
        change.result = Result::BadName;
        return change;
    }
    // A stem whose file the history keeps versions of stays taken, so that a block's history and the undo
    // of its deletion never meet another block's.
    std::vector<FolderEntry> taken = folder.entries;
    for (const ChangeRecord& past : fileRecords(folder.catalogue)) {
        for (const std::string& name : past.alsoFiles) {
            taken.push_back(FolderEntry{.name = name, .kind = EntryKind::File});
        }
    }
    change.stem = newBlockStem(folder.records, taken);
    const std::string file = change.stem + ".blk";
    const std::string blk = blockPath(folder.folder, file);
    FoundEntry nothing;
    // Looked up again although the folder was listed, since a file that appeared meanwhile must
    // not be replaced by an empty one. The entry found as None is then what replaceEntry is given.
    if (findEntry(blk, nothing) != ReadStatus::Ok || nothing.kind != FoundEntry::Kind::None) {
        change.result = Result::Changed;
        return change;
    }
    change.result = fromCommit(replaceEntry(blk, "", nothing));
    if (change.result != Result::Done) {
        return change;
    }
    std::vector<BlockRecord> records = folder.records;
    records.push_back(BlockRecord{gbk, change.stem});
    ChangeRecord record = blockRecord("block-new", change.stem, name);
    // The four lists run in parallel, entry 0 of each describing the .blk. Its version name is
    // empty because there was no earlier content to keep.
    record.alsoFiles = {file};
    record.alsoVersions = {""};
    record.alsoSizes = {0};
    record.alsoHashes = {0};
    change.result = commitCatalogue(folder, records, std::move(record));
    if (change.result != Result::Done) {
        // The empty file made above, unless someone has written to it since.
        FoundEntry made;
        if (findEntry(blk, made) == ReadStatus::Ok && made.kind == FoundEntry::Kind::File && made.text.empty()) {
            removeFile(blk);
        }
    }
    return change;
}

// Changes the name in the catalogue only. The stem stays and with it the .blk, which is why the
// history record names no further file.
BlockChange renameBlock(const std::string& given, std::string_view stem, std::string_view name) {
    BlockChange change;
    change.given = name;
    Opened opened;
    const std::optional<std::size_t> at = openRecord(given, stem, opened, change);
    if (!at) {
        return change;
    }
    const BlockFolder& folder = opened.folder;
    std::string gbk;
    change.name = checkBlockName(name, folder.records, gbk, at);
    if (change.name != BlockNameProblem::None) {
        change.result = Result::BadName;
        return change;
    }
    // Compared as GBK bytes, the stored form. Equal bytes skip the commit, so the history gains no
    // entry for a rename that changes nothing.
    if (folder.records[*at].name == gbk) {
        change.result = Result::Done;  // already so: nothing to write
        return change;
    }
    std::vector<BlockRecord> records = folder.records;
    records[*at].name = gbk;
    change.result = commitCatalogue(folder, records, blockRecord("block-rename", change.stem, name));
    return change;
}

BlockChange deleteBlock(const std::string& given, std::string_view stem) {
    BlockChange change;
    change.given = stem;
    Opened opened;
    const std::optional<std::size_t> at = openRecord(given, stem, opened, change);
    if (!at) {
        return change;
    }
    const BlockFolder& folder = opened.folder;
    std::string blk;
    // Counts the listed blocks with this stem in any letter case. ABC and abc together give 2 and
    // the file must stay; 1 lets it go with its record; 0 leaves blk empty, which ends in Changed
    // below.
    std::size_t sharing = 0;
    for (const ListedBlock& block : folder.blocks) {
        if (!block.own && sameStem(block.stem, change.stem)) {
            blk = block.file;
            ++sharing;
        }
    }
    std::vector<BlockRecord> records = folder.records;
    // Read before the erase, after which the index would mean the following record or the end of
    // the list.
    const std::string name = gbkToUtf8(records[*at].name);
    records.erase(records.begin() + static_cast<std::ptrdiff_t>(*at));
    // Another record shows the same file: only this record goes, the file stays for the other.
    if (sharing > 1) {
        change.result = commitCatalogue(folder, records, blockRecord("block-delete", change.stem, name));
        return change;
    }
    FoundEntry found;
    if (blk.empty()) {
        change.result = Result::Changed;  // listed with its file a moment ago
        return change;
    }
    // The text read here is what the history will keep, so a file that cannot be read stops the
    // deletion while its record and content are still in place.
    switch (findEntry(blk, found)) {
        case ReadStatus::Ok:
            break;
        case ReadStatus::InUse:
            change.result = Result::InUse;
            return change;
        default:
            change.result = Result::NotSaved;
            return change;
    }
    switch (found.kind) {
        case FoundEntry::Kind::File:
            break;
        case FoundEntry::Kind::None:
            change.result = Result::Changed;
            return change;
        case FoundEntry::Kind::Link:
        case FoundEntry::Kind::Other:
            change.result = Result::BlockNotAFile;
            return change;
    }
    // Refused this early because a read-only file might resist removal after the catalogue has
    // already lost its record.
    if (found.readOnly) {
        change.result = Result::ReadOnly;
        return change;
    }
    PendingVersion pending;
    switch (prepareVersion(blk, pending)) {
        case HistoryStatus::Done:
            break;
        case HistoryStatus::NotAFolder:
            change.result = Result::HistoryNotAFolder;
            return change;
        case HistoryStatus::Failed:
            change.result = Result::NotSaved;
            return change;
    }
    // The version has to be stored before the catalogue drops the record; otherwise a stop in
    // between could leave a deletion without its kept content.
    if (keepVersion(blk, found.text, pending) != HistoryStatus::Done) {
        change.result = Result::NotSaved;
        return change;
    }
    ChangeRecord record = blockRecord("block-delete", change.stem, name);
    // Ties the deletion to the kept version: the bare file name, the version's name, and the size
    // and hash of the text that was stored.
    record.alsoFiles = {lastName(blk)};
    record.alsoVersions = {pending.versionName};
    record.alsoSizes = {found.text.size()};
    record.alsoHashes = {textHash(found.text)};
    change.result = commitCatalogue(folder, records, std::move(record));
    // The block is still listed, so the version stored for its deletion has no record naming it
    // and is removed again.
    if (change.result != Result::Done) {
        removeFile(pending.versionPath);
        return change;
    }
    // Its stocks are in the history now; only the name leaves the folder.
    change.fileLeft = !removeFile(blk);
    return change;
}

void settleBlockFiles(const std::string& given) {
    const std::string folder = given.empty() ? std::string(".") : given;
    std::vector<FolderEntry> entries;
    if (!listFolder(folder, entries) ||
        std::none_of(entries.begin(), entries.end(), [](const FolderEntry& e) { return isSaveTemporary(e.name); })) {
        return;
    }
    std::vector<std::string> names;
    const auto add = [&](const std::string& name) {
        // Spellings that differ in ASCII case count as one file: Abc.blk from the folder and
        // ABC.blk from the history are settled once, under the folder's spelling, which is added
        // first.
        const bool known =
            std::any_of(names.begin(), names.end(), [&](const std::string& n) { return sameStem(n, name); });
        if (!known) {
            names.push_back(name);
        }
    };
    for (const FolderEntry& entry : entries) {
        const std::size_t dot = entry.name.rfind('.');
        if (entry.kind == EntryKind::File && dot != std::string::npos && sameStem(entry.name.substr(dot), ".blk")) {
            add(entry.name);
        }
    }
    for (const ChangeRecord& record : fileRecords(blockPath(folder, kBlockCatalogueName))) {
        for (const std::string& name : record.alsoFiles) {
            // Only a bare file name is taken from the history, since a separator or a colon could
            // lead the joined path out of the folder.
            if (name.find_first_of("/\\:") == std::string::npos) {
                add(name);
            }
        }
    }
    for (const std::string& name : names) {
        settleLeftovers(blockPath(folder, name));
    }
}

// An empty string means there is nothing to tell, which is Done without fileLeft. NotSaved leaves
// the switch for the general message at the end.
std::string blockChangeMessage(const BlockChange& change) {
    switch (change.result) {
        case Result::Done:
            return change.fileLeft ? "板块已删除，但板块文件无法从文件夹中移走（它的内容已存入历史）" : "";
        case Result::NoFolder:
            return "找不到通达信的板块目录（T0002\\blocknew）";
        case Result::FolderUnreadable:
            return "板块目录或 blocknew.cfg 无法读取";
        case Result::UnknownLayout:
            return std::string(messages::kBlockFolderUnknown);
        case Result::CatalogueLink:
            return "blocknew.cfg 是一个链接，不能修改";
        case Result::BadName:
            // Relies on change.name and change.given, which newBlock and renameBlock both set
            // before they return BadName.
            return blockNameMessage(change.name, change.given);
        case Result::NoSuchBlock:
            return "没有板块 " + change.stem;
        case Result::OwnBlock:
            return "自选股不能重命名或删除";
        case Result::BlockNotAFile:
            return "板块文件的位置上不是普通文件，未删除";
        case Result::Busy:
            return "另一个转移正在改写该文件夹中的文件，请稍后再试";
        case Result::LockNotAFile:
            return "文件夹中的锁文件 .tessivar.lock 不是普通文件，请删除它后再试";
        case Result::HistoryNotAFolder:
            return "文件夹中的 .tessivar-history 不是文件夹，无法保留修改前的内容，请移走它后再试";
        case Result::ReadOnly:
            return "blocknew.cfg 或板块文件是只读的，请取消只读后再试";
        case Result::InUse:
            return "blocknew.cfg 或板块文件正被其他程序使用，请关闭通达信后再试";
        case Result::Changed:
            return "板块目录在修改中被其他程序改动，未修改，请重试";
        case Result::BackupBlocked:
            return "blocknew.cfg.bak 无法替换（不是普通文件、只读或正被使用），未修改";
        case Result::NotSaved:
            break;
    }
    return "板块目录无法保存，请检查磁盘空间和写入权限";
}

}  // namespace tessivar
