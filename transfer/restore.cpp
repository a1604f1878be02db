/*
 * Puts an older version of a file back, or reports which stock counts that would change. Both ways
 * go through prepare, which reads the current text and the version's text and makes the checks,
 * and then through prepareAlso for the block files that go with a block catalogue. planRestore
 * stops there and compares the texts. The real restore, in run, keeps a strict order under the
 * folder's lock: settle unfinished work, prepare, place the block files, commit, finish the block
 * files. The helpers' own statuses are mapped to RestoreResult at each step, with Done meaning "go
 * on".
 */
#include "transfer/restore.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "platform/text.h"
#include "pools/block_manage.h"
#include "pools/pool_catalogue.h"
#include "transfer/command_results.h"
#include "transfer/restore_blocks.h"
#include "transfer/undo.h"
#include "transfer/undo_also.h"
#include "xml/xml_tree.h"

namespace tessivar {
namespace {

// Discards the lines that listPoolCatalogue produces, because listBoth wants only the table it
// fills.
class NoLines final : public PoolLines {
public:
    void removeAllLines() override {}
    void appendLine(const std::string&) override {}
};

// For a status other than Ok: the default branch would turn Ok into FileUnreadable as well.
RestoreResult readFailure(ReadStatus status) {
    switch (status) {
        case ReadStatus::Missing:
            return RestoreResult::FileMissing;
        case ReadStatus::InUse:
            return RestoreResult::InUse;
        default:
            return RestoreResult::FileUnreadable;
    }
}

// Also maps success to Done, so run can return its value directly whichever way the commit went.
RestoreResult commitFailure(CommitStatus status) {
    return detail::commitResult<RestoreResult>(status, {.done = RestoreResult::Done,
                                                        .readOnly = RestoreResult::ReadOnly,
                                                        .inUse = RestoreResult::InUse,
                                                        .changed = RestoreResult::Changed,
                                                        .nameTooLong = RestoreResult::NameTooLong,
                                                        .backupNotAFile = RestoreResult::BackupNotAFile,
                                                        .backupReadOnly = RestoreResult::BackupReadOnly,
                                                        .backupNotOurs = RestoreResult::BackupNotOurs,
                                                        .backupInUse = RestoreResult::BackupInUse,
                                                        .failed = RestoreResult::NotSaved});
}

// Done here means the lock is held, or is free when the status comes from the dry run's probe.
RestoreResult lockFailure(FolderLock::Status status) {
    return detail::lockResult<RestoreResult>(status, {.held = RestoreResult::Done,
                                                      .busy = RestoreResult::Running,
                                                      .notAFile = RestoreResult::LockNotAFile,
                                                      .failed = RestoreResult::NotSaved});
}

// What the restore found before it writes.
struct Prepared {
    // Starts as a failure, so a Prepared counts as usable only once prepare has reached its end.
    RestoreResult result = RestoreResult::NotSaved;
    std::string target;
    std::string currentText;
    // Describes the file as it was read; it goes with currentText to checkReplaceable and to the
    // commit, so both judge against the same reading.
    FileSnapshot currentRead;
    std::string versionText;
    HistoryVersion version;
    std::vector<AlsoState> alsoStates;  // a blocknew.cfg's: the states its blocks' files return to
};

// Every check the commit makes, in the commit's order where they overlap, without writing.
Prepared prepare(const std::string& file, int number) {
    Prepared p;
    p.target = resolvedPath(file);
    if (const ReadStatus status = readRegularFile(p.target, p.currentText, &p.currentRead); status != ReadStatus::Ok) {
        p.result = readFailure(status);
        return p;
    }
    bool listed = false;
    for (HistoryVersion& v : fileHistory(p.target)) {
        if (v.number == number) {
            // Moved out of the temporary history list, which is gone after the loop.
            p.version = std::move(v);
            listed = true;
            break;
        }
    }
    if (!listed) {
        p.result = RestoreResult::NoSuchVersion;
        return p;
    }
    // A version is kept as it was read; one that no longer holds the text its record names is not put back.
    const HistoryVersion& v = p.version;
    // The order matters: the read fills versionText, which the later tests examine. Size is
    // compared before the hash, which spares hashing a text of the wrong length. When textKnown is
    // false both comparisons are skipped, but puttableText still has to accept the text.
    if (readRegularEntry(v.path, p.versionText) != ReadStatus::Ok ||
        (v.textKnown && (p.versionText.size() != v.textSize || textHash(p.versionText) != v.textHash)) ||
        !puttableText(p.target, p.versionText)) {
        p.result = RestoreResult::VersionDamaged;
        return p;
    }
    // A catalogue's version also implies a state for its blocks' files. The record is found again
    // by its version name because alsoStatesBack needs its index in the whole list; without a
    // match alsoStates stays empty.
    if (isBlockCatalogue(p.target)) {
        const std::vector<ChangeRecord> records = fileRecords(p.target);
        for (std::size_t k = 0; k < records.size(); ++k) {
            if (records[k].versionName == v.record.versionName) {
                p.alsoStates = alsoStatesBack(records, k);
                break;
            }
        }
    }
    // The commit's own checks (the name's room for ".bak", read-only, the .bak's rules), then a file held
    // open against replacing.
    if (const CommitStatus status = checkCommit(p.target); status != CommitStatus::Done) {
        p.result = commitFailure(status);
        return p;
    }
    // Made against the text and snapshot read at the top, so it belongs after that read and just
    // before success is reported.
    if (const CommitStatus status = checkReplaceable(p.target, p.currentText, p.currentRead);
        status != CommitStatus::Done) {
        p.result = commitFailure(status);
        return p;
    }
    p.result = RestoreResult::Done;
    return p;
}

// The pools of both texts in the first layout that lists any, keyed by id and its occurrence, so that a
// pool moved by another program is still compared with itself.
struct Listed {
    // The layout both tables were listed in; the later counts must use the same one.
    PoolFormat format = PoolFormat::Tdx;
    PoolTable now;
    PoolTable then;
    // Kept beside the tables because stock counts are read from the trees, by the rows' paths.
    XmlTree nowTree;
    XmlTree thenTree;
};

void listBoth(std::string_view nowText, std::string_view thenText, Listed& l) {
    l.nowTree.loadText(std::string(nowText));
    l.thenTree.loadText(std::string(thenText));
    NoLines lines;
    // Both texts are always listed in the same layout, and one pool in either is enough to settle
    // on it. If neither layout lists any, the loop ends with two empty tables and compare finds no
    // changes.
    for (const PoolFormat format : {PoolFormat::Tdx, PoolFormat::Dzh}) {
        l.format = format;
        l.now.clear();
        l.then.clear();
        listPoolCatalogue(l.nowTree, lines, l.now, format);
        listPoolCatalogue(l.thenTree, lines, l.then, format);
        if (!l.now.empty() || !l.then.empty()) {
            return;
        }
    }
}

// Pairs the pools of both texts by key, counts the stocks on each side and keeps the pairs whose
// counts differ. Pools of the current text come first, in its order, followed by those that exist
// only in the older version.
std::vector<PoolCountChange> compare(std::string_view nowText, std::string_view thenText) {
    Listed l;
    listBoth(nowText, thenText, l);
    using Key = std::pair<std::string, int>;
    const auto keyed = [](const PoolTable& table) {
        std::map<std::string, int> seen;
        std::vector<Key> keys;
        for (const PoolRow& row : table) {
            // The number tells apart pools that share an id: ids A, B, A become (A, 0), (B, 0),
            // (A, 1), so the second A is compared with the second A of the other text.
            keys.emplace_back(row.id, seen[row.id]++);
        }
        return keys;
    };
    const std::vector<Key> nowKeys = keyed(l.now);
    const std::vector<Key> thenKeys = keyed(l.then);
    std::map<Key, std::size_t> thenAt;
    for (std::size_t i = 0; i < thenKeys.size(); ++i) {
        thenAt[thenKeys[i]] = i;
    }

    std::vector<PoolCountChange> changes;
    const auto add = [&](const PoolRow& row, long long now, long long after) {
        // A pool on one side only counts as 0 on the other, so an empty pool that comes or goes
        // gives no line.
        if (now != after) {
            changes.push_back({gbkToUtf8(row.poolPath), gbkToUtf8(row.id), gbkToUtf8(row.text), now, after});
        }
    };
    std::vector<bool> matched(l.then.size(), false);
    for (std::size_t i = 0; i < l.now.size(); ++i) {
        const long long now = countPoolStocks(l.format, l.nowTree, l.now[i].poolPath);
        // Stays 0 when the older version lacks the pool: 12 stocks now are then reported as 12 to
        // 0.
        long long after = 0;
        if (const auto it = thenAt.find(nowKeys[i]); it != thenAt.end()) {
            matched[it->second] = true;
            after = countPoolStocks(l.format, l.thenTree, l.then[it->second].poolPath);
        }
        add(l.now[i], now, after);
    }
    // What the first loop did not match exists only in the older version and would come back with
    // the restore, so it counts as 0 now.
    for (std::size_t j = 0; j < l.then.size(); ++j) {
        if (!matched[j]) {
            add(l.then[j], 0, countPoolStocks(l.format, l.thenTree, l.then[j].poolPath));
        }
    }
    return changes;
}

// Failed leaves the switch and shares the final return with any value the cases do not name.
RestoreResult alsoFailure(AlsoStatus status) {
    switch (status) {
        case AlsoStatus::Done:
            return RestoreResult::Done;
        case AlsoStatus::Stands:
            return RestoreResult::BlockFileStands;
        case AlsoStatus::Blocked:
            return RestoreResult::BlockFileBlocked;
        case AlsoStatus::VersionGone:
            return RestoreResult::BlockVersionGone;
        case AlsoStatus::Failed:
            break;
    }
    return RestoreResult::NotSaved;
}

// True for an empty list, so a file with no block files beside it is judged by its text alone.
bool nothingToDo(const std::vector<AlsoFile>& also) {
    return std::ranges::all_of(also, [](const AlsoFile& f) { return f.step == AlsoFile::Step::Nothing; });
}

RestoreResult run(const std::string& file, int number, bool* fileLeft) {
    const std::string target = resolvedPath(file);
    if (target.empty() || !pathExists(target)) {
        return RestoreResult::FileMissing;
    }
    // Declared at function level so that it stays in scope through the commit and finishAlso; a
    // narrower scope would end it before the writing is done.
    FolderLock lock;
    if (const RestoreResult locked = lockFailure(lock.acquire(target)); locked != RestoreResult::Done) {
        return locked;
    }
    if (!lock.held()) {
        return RestoreResult::NotSaved;  // a status added later never goes on unlocked
    }
    // A commit or an undo cut short is settled first, as before a transfer.
    settleUndo(target);
    if (isBlockCatalogue(target)) {
        settleBlockFiles(folderPartOf(target));
    }
    // Has to follow the settling above, so that the text, snapshot and history it reads are the
    // settled ones.
    Prepared p = prepare(target, number);
    if (p.result != RestoreResult::Done) {
        return p.result;
    }
    std::vector<AlsoFile> also;
    if (const RestoreResult found = alsoFailure(prepareAlso(target, p.alsoStates, also));
        found != RestoreResult::Done) {
        return found;
    }
    // Both halves are needed: a catalogue's text can already match while one of its blocks' files
    // still has to come back or leave. Returning here adds no record to the history.
    if (p.currentText == p.versionText && nothingToDo(also)) {
        return RestoreResult::Done;
    }

    ChangeRecord record;
    record.action = "restore";
    // The pool of the change whose earlier text comes back, with its counts now and after.
    record.poolId = p.version.record.poolId;
    record.poolText = p.version.record.poolText;
    // Counts are taken only when the version's record names a pool, and not for a block catalogue,
    // whose text is not listed as a pool tree here.
    if ((!record.poolId.empty() || !record.poolText.empty()) && !isBlockCatalogue(target)) {
        Listed l;
        listBoth(p.currentText, p.versionText, l);
        // Finds the first row matching both id and text, converting each row to UTF-8 because the
        // record is already in it. -1 means the pool is not in that text, which differs from 0 for
        // an empty pool: 12 stocks now and no such pool in the version give before 12 and after
        // -1.
        const auto countOf = [&](const PoolTable& table, const XmlTree& tree) {
            for (const PoolRow& row : table) {
                if (gbkToUtf8(row.id) == record.poolId && gbkToUtf8(row.text) == record.poolText) {
                    return static_cast<long long>(countPoolStocks(l.format, tree, row.poolPath));
                }
            }
            return -1LL;
        };
        record.before = countOf(l.now, l.nowTree);
        record.after = countOf(l.then, l.thenTree);
    }
    // Block files are placed before the catalogue is committed; if that fails, the catalogue is
    // not committed.
    if (const RestoreResult placed = alsoFailure(placeAlso(also)); placed != RestoreResult::Done) {
        return placed;
    }
    // Must come before the commit, which stores this record.
    recordAlso(also, record);
    const CommitStatus status = commitRecorded(p.target, p.versionText, p.currentText, p.currentRead, record);
    // Called whether or not the commit succeeded, and told which, since the block files were
    // already placed. fileLeft is written only from here on; an earlier return leaves the caller's
    // value as it was.
    const bool cleared = finishAlso(also, status == CommitStatus::Done);
    if (fileLeft != nullptr) {
        *fileLeft = status == CommitStatus::Done && !cleared;
    }
    return commitFailure(status);
}

}  // namespace

// Follows the same checks as run but only probes the lock, and stops before placeAlso and the
// commit. Each step stores its status in plan.result, so an early return carries the reason with
// an empty pool list.
RestorePlan planRestore(const std::string& file, int number) {
    RestorePlan plan;
    try {
        const std::string target = resolvedPath(file);
        if (target.empty() || !pathExists(target)) {
            plan.result = RestoreResult::FileMissing;
            return plan;
        }
        // A busy lock refuses the dry run as it would the restore; asked without leaving a lock file.
        plan.result = lockFailure(probeFolderLock(target));
        if (plan.result != RestoreResult::Done) {
            return plan;
        }
        Prepared p = prepare(target, number);
        plan.result = p.result;
        if (p.result != RestoreResult::Done) {
            return plan;
        }
        std::vector<AlsoFile> also;
        plan.result = alsoFailure(prepareAlso(target, p.alsoStates, also));
        if (plan.result != RestoreResult::Done) {
            return plan;
        }
        // compare reads both texts as XML pool lists, so the two kinds of block file are sent to
        // their own comparisons first. The catalogue's also takes the block files prepared above.
        if (isBlockCatalogue(target)) {
            plan.pools = catalogueChanges(target, p.currentText, p.versionText, also);
        } else if (isBlockFileName(target)) {
            plan.pools = blockFileChange(target, p.currentText, p.versionText);
        } else {
            plan.pools = compare(p.currentText, p.versionText);
        }
    } catch (const std::bad_alloc&) {
        // Drops a result or pool list that was only partly built, so OutOfMemory comes with no
        // pools.
        plan = RestorePlan{};
        plan.result = RestoreResult::OutOfMemory;
    }
    return plan;
}

// Keeps exceptions from the caller: running out of memory has its own result, and anything else
// becomes NotSaved.
RestoreResult restoreVersion(const std::string& file, int number, bool* fileLeft) {
    try {
        return run(file, number, fileLeft);
    } catch (const std::bad_alloc&) {
        return RestoreResult::OutOfMemory;
    } catch (...) {
        // The one write is the commit, which leaves the file as it was on anything but success.
        return RestoreResult::NotSaved;
    }
}

// Each enumerator has a case and there is no default, so a new result needs its own case here;
// without one it would fall to the last return and read like NotSaved.
std::string_view restoreMessage(RestoreResult result) {
    switch (result) {
        case RestoreResult::Done:
            return {};
        case RestoreResult::FileMissing:
            return "文件不存在";
        case RestoreResult::FileUnreadable:
            return "文件无法读取";
        case RestoreResult::NoSuchVersion:
            return "该文件的历史中没有这个版本";
        case RestoreResult::VersionDamaged:
            return "这个版本已损坏（为空、不是完整的状态池文件或与记录不符），不能恢复，文件未改动";
        case RestoreResult::ReadOnly:
            return "文件是只读的，请取消只读后再恢复";
        case RestoreResult::InUse:
            return "文件正被其他程序使用，请关闭该程序后再恢复";
        case RestoreResult::Changed:
            return "文件在恢复中被其他程序改动，未恢复，请重新恢复";
        case RestoreResult::Running:
            return "另一个转移正在改写该文件夹中的文件，请稍后再恢复";
        case RestoreResult::LockNotAFile:
            return "文件夹中的锁文件 .tessivar.lock 不是普通文件，请删除它后再恢复";
        case RestoreResult::NotSaved:
            return "恢复失败，文件未改动";
        case RestoreResult::NameTooLong:
            return "文件名太长，无法在旁边保存备份（.bak），未恢复";
        case RestoreResult::BackupNotAFile:
            return "文件的备份（.bak）不是普通文件，未恢复";
        case RestoreResult::BackupReadOnly:
            return "文件的备份（.bak）是只读的，请取消只读后再恢复";
        case RestoreResult::BackupInUse:
            return "文件的备份（.bak）正被其他程序使用，请关闭该程序后再恢复";
        case RestoreResult::BackupNotOurs:
            return "文件的备份（.bak）属于其他用户，无法替换，请让该用户或管理员移走后再恢复";
        case RestoreResult::OutOfMemory:
            return "内存不足，恢复未完成，文件未改动";
        case RestoreResult::BlockFileStands:
            return messages::kBlockFileStands;
        case RestoreResult::BlockFileBlocked:
            return messages::kBlockFileBlocked;
        case RestoreResult::BlockVersionGone:
            return messages::kBlockVersionGone;
    }
    return "恢复失败，文件未改动";
}

}  // namespace tessivar
