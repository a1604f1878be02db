#pragma once
// A transfer from a pool or from a code list's entries, run for real or only computed (a preview).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_io.h"
#include "pools/pool_entries.h"
#include "transfer/transfer.h"
#include "xml/xml_tree.h"

namespace tessivar {

// Where the stocks come from: a pool of a file, named by its row as transferPool takes it, or the
// entries of a code list in list order (reading the list file is the caller's).
struct TransferSource {
    PoolRow row;
    std::vector<EntryRecord> entries;
    bool isList = false;

    static TransferSource pool(PoolRow row) { return {std::move(row), {}, false}; }
    // file: where the list was read, for the history's record only; it is not read again.
    static TransferSource list(std::vector<EntryRecord> entries, std::string file = {}) {
        PoolRow row;
        row.filePath = std::move(file);
        return {std::move(row), std::move(entries), true};
    }
};

// How an entry of the pool after a transfer stands to the pool before it.
enum class EntryChange : unsigned char { Kept, Added, Changed };

// An entry that a plan reports, by handle into the plan's document.
struct PlanEntry {
    NodeId node = kNoNode;
    bool operator==(const PlanEntry&) const = default;
};

// What a transfer does to the target pool, a 通达信 header child left out. Entries are matched by key,
// the k-th entry of a key after the transfer with the k-th of that key before it: after = before −
// removed + added as multisets of keys. changed: matched entries whose attributes differ, as they will be.
// The entries are read from the target as the transfer leaves it, where those it removes still read,
// so that none is copied unless a caller asks for it.
struct TransferPlan {
    TransferResult result = TransferResult::TargetNotSaved;
    std::size_t before = 0;
    std::size_t after = 0;
    std::vector<PlanEntry> added;    // in the order of the pool after
    std::vector<PlanEntry> removed;  // in the order of the pool before
    std::vector<PlanEntry> changed;  // in the order of the pool after

    // The pool's entries as the transfer leaves them, in their order, with how each came to be; and
    // for each removed entry how many of those entries stand before it where it stood, behind the
    // nearest entry before it that stays (first when none does).
    std::vector<PlanEntry> pool;
    std::vector<EntryChange> poolChanges;  // one per entry of pool
    std::vector<std::size_t> removedAt;    // one per entry of removed

    XmlTree document;  // holds the entries

    // The entry's attributes in the order of the file, as readPoolEntries gives them.
    [[nodiscard]] EntryRecord record(PlanEntry entry) const;
    [[nodiscard]] std::vector<EntryRecord> records(const std::vector<PlanEntry>& entries) const;
    // The value of the entry's first attribute of that name (unescaped), empty when it has none.
    [[nodiscard]] std::string value(PlanEntry entry, std::string_view name) const;
    [[nodiscard]] EntryKey key(PoolFormat format, PlanEntry entry) const;
};

// Every check of the transfer and its result; nothing is written, no undo copy either. Only result is
// set unless it is Done.
TransferPlan planTransfer(PoolFormat format, const PoolRow& target, const TransferSource& source, MergeMode mode,
                          const PendingEvents& pendingEvents = {});

// The transfer itself, with every check and the undo copy of transferPool, from either kind of source.
TransferResult transferFrom(PoolFormat format, const PoolRow& target, const TransferSource& source, MergeMode mode,
                            const PendingEvents& pendingEvents = {});

// A file a command has read already, so that the engine need not read it again: the tree as loaded
// (the target's by XmlTree::loadKeepingBytes, whose bytes the save compares with the file right before
// the replace) and the snapshot that readRegularFile gave. The engine takes it only while the row's
// file is still the file it was read from, and reads that file itself otherwise.
struct ReadFile {
    FileSnapshot snapshot;
    XmlTree tree;
};

// What a command has read for a transfer: the target, and the source unless it is a list or the target
// itself (a source that is the target is parsed from the target's bytes, never read twice).
struct ReadFiles {
    ReadFile target;
    ReadFile source;
};

// planTransfer and transferFrom on the files already read; every check, the lock and the results are
// theirs.
TransferPlan planTransferRead(PoolFormat format, const PoolRow& target, const TransferSource& source, MergeMode mode,
                              ReadFiles files, const PendingEvents& pendingEvents = {});
TransferResult transferFromRead(PoolFormat format, const PoolRow& target, const TransferSource& source, MergeMode mode,
                                ReadFiles files, const PendingEvents& pendingEvents = {});

// The difference between a pool's entries before and after, as planTransfer reports it (result untouched).
void comparePoolEntries(PoolFormat format, const std::vector<EntryRecord>& before,
                        const std::vector<EntryRecord>& after, TransferPlan& plan);

}  // namespace tessivar
