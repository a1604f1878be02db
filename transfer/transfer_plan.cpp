#include "transfer/transfer_plan.h"

#include <cstddef>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "platform/history.h"
#include "platform/text.h"
#include "pools/pool_view.h"
#include "transfer/merge_decision.h"
#include "transfer/plan_compare.h"
#include "transfer/transfer_sides.h"
#include "transfer/undo.h"
#include "xml/document_graft.h"

namespace tessivar {
namespace {

using detail::commitResult;
using detail::lockResult;

// Everything the transfer needs is copied out first: the pending events may let the window
// change the rows it handed in.
using Side = PoolRow;  // a copy, never a reference

// The target as read, both pools as views, and what the transfer keeps and brings, not yet applied.
// The views point into the trees: this stays where it was made.
struct Computed {
    std::string targetPath;
    FileSnapshot loaded;
    XmlTree targetTree;  // by loadKeepingBytes: its bytes are the target as read
    XmlTree sourceTree;  // the brought entries' texts, until the result is written
    PoolView target;
    PoolView source;
    MergeDecision decision;
    std::vector<NodeId> before;  // the pool's entries as loaded; a removed element still reads
    long long beforeCount = 0;   // how many there were
    TextPosition faultAt;        // of a file that reads as no document
};

// The source's pool as a view of the source's tree; false when the row no longer names it.
bool viewSource(PoolFormat format, const TransferSource& source, Computed& out) {
    if (source.isList) {
        out.source = PoolView(out.sourceTree.document(), out.sourceTree.root(), out.target.facts());
        return true;
    }
    RowMatch match = RowMatch::Changed;
    out.source = viewRow(out.sourceTree, source.row, format, &match);
    return match == RowMatch::Same;
}

// Every check and the decision of a transfer; the lock is held by the caller when the result is to be
// saved. Nothing here writes.
TransferResult compute(PoolFormat format, const Side& target, const TransferSource& source, MergeMode mode,
                       const PendingEvents& pendingEvents, bool keepBefore, ReadFiles& read, Computed& out) {
    XmlTree& targetTree = out.targetTree;
    TransferResult result = detail::readTarget(out.targetPath, read.target, targetTree, out.loaded, out.faultAt);
    if (result != TransferResult::Done) {
        return result;
    }
    result = detail::readSource(source, out.targetPath, targetTree, read.source, out.sourceTree, out.faultAt);
    if (result != TransferResult::Done) {
        return result;
    }
    // A format the tool does not know has no pools, so no row can still name one.
    RowMatch match = RowMatch::Changed;
    out.target = viewRow(targetTree, target, format, &match);
    if (match != RowMatch::Same) {
        return TransferResult::TargetPoolChanged;
    }
    if (!viewSource(format, source, out)) {
        return TransferResult::SourcePoolChanged;
    }
    if (keepBefore) {
        out.before = out.target.entries();
    }
    out.beforeCount = static_cast<long long>(out.target.count());
    out.decision = decideMerge(mode, out.target, out.source, pendingEvents);
    return TransferResult::Done;
}

// What the save would refuse before it writes, asked in the order the transfer asks it: a text equal to
// the loaded one is never saved, so nothing about the save can refuse it. A change after the read is the
// save's to find: the plan shows the files as they were read.
TransferResult checkSave(const Computed& computed, const std::string& text) {
    return detail::saveRefusal(computed.targetPath, computed.targetTree.loadedBytes(), text, computed.loaded);
}

TransferResult renderResult(RenderStatus status) {
    switch (status) {
        case RenderStatus::Ok:
            return TransferResult::Done;
        case RenderStatus::TooLarge:
            return TransferResult::TargetTooLarge;
        case RenderStatus::NotReadBack:
            return TransferResult::TargetNotReadBack;
    }
    return TransferResult::TargetNotReadBack;
}

// The target's text as its document now stands, checked as a save checks it; the pool's entries are
// not read back where each is proved to read back as written.
RenderStatus renderMade(const Computed& computed, std::string& text) {
    const std::size_t inputSize = computed.targetTree.loadedBytes().size();
    const Grafts none{.parent = computed.target.pool()};
    RenderStatus status = RenderStatus::NotReadBack;
    if (renderGrafted(computed.targetTree.document(), none, inputSize, {}, text, status)) {
        return status;
    }
    return computed.targetTree.render(inputSize, text);
}

// The text the decision leaves, checked as a save checks it. The brought entries are written from the
// source's bytes, and the check passes over what is proved to read back the same; where that cannot be
// shown they are copied into the target's document first.
RenderStatus renderDecided(PoolFormat format, const TransferSource& source, Computed& computed, std::string& text) {
    Document& doc = computed.targetTree.document();
    const MergeDecision& decision = computed.decision;
    const NodeId pool = computed.target.pool();
    if (!dropDecided(doc, pool, decision)) {
        return RenderStatus::NotReadBack;
    }
    BroughtGrafts grafts;
    RenderStatus status = RenderStatus::NotReadBack;
    if (graftsOf(computed.target, computed.source, decision, grafts)) {
        // Where the brought entries stand in the source's text as they will be written, only that text
        // is kept through the render: the source's elements and attributes are as large again.
        std::vector<Grafts::Bytes> verbatim;
        std::string sourceText;
        if (proveVerbatim(grafts.grafts, verbatim)) {
            sourceText = computed.sourceTree.releaseKeepingText();
            if (!sourceText.empty()) {
                grafts.grafts.from = nullptr;
                grafts.grafts.fromText = sourceText;
            }
        }
        if (renderGrafted(doc, grafts.grafts, computed.targetTree.loadedBytes().size(), {}, text, status)) {
            return status;
        }
        // The copies need the source's document again: its text reads as it did.
        if (!sourceText.empty() &&
            (!computed.sourceTree.loadText(std::move(sourceText)) || !viewSource(format, source, computed))) {
            return RenderStatus::NotReadBack;
        }
    }
    copyBrought(doc, pool, computed.source, decision);
    // The source is done with: its memory goes before the render needs its own.
    computed.sourceTree.clear();
    return renderMade(computed, text);
}

TransferPlan plan(PoolFormat format, const PoolRow& targetRow, const TransferSource& source, MergeMode mode,
                  ReadFiles& read, const PendingEvents& pendingEvents) {
    TransferPlan result;
    // A copy: the pending events may change the row the caller holds.
    const Side target = targetRow;  // NOLINT(performance-unnecessary-copy-initialization)
    Computed computed;
    result.result = detail::checkFiles(target, source, computed.targetPath);
    if (result.result != TransferResult::Done) {
        return result;
    }
    // The lock is asked as the transfer asks it, and let go at once: a dry run holds nobody up.
    result.result = lockResult(probeFolderLock(computed.targetPath));
    if (result.result != TransferResult::Done) {
        return result;
    }
    result.result = compute(format, target, source, mode, pendingEvents, true, read, computed);
    if (result.result != TransferResult::Done) {
        result.faultAt = computed.faultAt;
        return result;
    }
    // The plan reads its entries from one document, so the brought ones are copied into the target's.
    const NodeId pool = computed.target.pool();
    applyMerge(computed.targetTree.document(), pool, computed.source, computed.decision);
    computed.sourceTree.clear();
    // The render's checks are the save's: a result the save would refuse fails the preview alike.
    std::string text;
    result.result = renderResult(renderMade(computed, text));
    if (result.result != TransferResult::Done) {
        return result;
    }
    result.result = checkSave(computed, text);
    if (result.result != TransferResult::Done) {
        return result;
    }
    text = std::string();
    const std::vector<NodeId> after = PoolView(computed.targetTree.document(), pool, computed.target.facts()).entries();
    const PoolFormatFacts& facts = computed.target.facts();
    result.document = std::move(computed.targetTree);
    detail::comparePlanEntries(facts, computed.before, after, result);
    return result;
}

std::string_view modeWord(MergeMode mode) {
    switch (mode) {
        case MergeMode::Overwrite:
            return "overwrite";
        case MergeMode::Append:
            return "append";
        case MergeMode::Intersect:
            return "intersect";
    }
    return {};
}

// What the history keeps of this transfer; the pool texts are the file's GBK, the record's UTF-8.
ChangeRecord changeRecord(const Side& target, const TransferSource& source, MergeMode mode, const Computed& computed) {
    ChangeRecord record;
    record.action = source.isList ? "import" : "transfer";
    record.mode = modeWord(mode);
    record.poolId = gbkToUtf8(target.id);
    record.poolText = gbkToUtf8(target.text);
    record.sourceFile = source.row.filePath;
    if (!source.isList) {
        record.sourcePoolId = gbkToUtf8(source.row.id);
        record.sourcePoolText = gbkToUtf8(source.row.text);
    }
    record.before = computed.beforeCount;
    record.after = static_cast<long long>(countAfter(computed.target, computed.decision));
    return record;
}

TransferResult transfer(PoolFormat format, const PoolRow& targetRow, const TransferSource& source, MergeMode mode,
                        ReadFiles& read, const PendingEvents& pendingEvents, TextPosition& faultAt) {
    // A copy: the pending events may change the row the caller holds.
    const Side target = targetRow;  // NOLINT(performance-unnecessary-copy-initialization)
    Computed computed;
    TransferResult result = detail::checkFiles(target, source, computed.targetPath);
    if (result != TransferResult::Done) {
        return result;
    }

    // Held from before the target is read until after it is replaced, so that a second transfer into
    // this folder cannot read the same old text and have its result silently overwritten.
    FolderLock lock;
    result = lockResult(lock.acquire(computed.targetPath));
    if (result != TransferResult::Done) {
        return result;
    }
    // An undo cut short is finished first, so that the .bak this transfer replaces is the one the
    // user expects; what cannot be settled stays beside the target untouched.
    settleUndo(computed.targetPath);

    result = compute(format, target, source, mode, pendingEvents, false, read, computed);
    faultAt = computed.faultAt;
    if (result != TransferResult::Done) {
        return result;
    }
    // Counted before the decision is applied, from the decision itself.
    ChangeRecord record = changeRecord(target, source, mode, computed);
    std::string text;
    result = renderResult(renderDecided(format, source, computed, text));
    if (result != TransferResult::Done) {
        return result;
    }
    computed.sourceTree.clear();
    // The document's text is the target's bytes: it outlives the rest of the document for the commit.
    const std::string targetBytes = computed.targetTree.takeLoadedBytes();
    // A rerun that changes nothing keeps the undo copy of the run before it.
    if (text == targetBytes) {
        return TransferResult::Done;
    }
    return commitResult(commitRecorded(computed.targetPath, text, targetBytes, computed.loaded, std::move(record)));
}

}  // namespace

TransferPlan planTransfer(PoolFormat format, const PoolRow& target, const TransferSource& source, MergeMode mode,
                          const PendingEvents& pendingEvents) {
    return planTransferRead(format, target, source, mode, {}, pendingEvents);
}

TransferPlan planTransferRead(PoolFormat format, const PoolRow& target, const TransferSource& source, MergeMode mode,
                              ReadFiles files, const PendingEvents& pendingEvents) {
    TransferPlan failed;
    try {
        return plan(format, target, source, mode, files, pendingEvents);
    } catch (const std::bad_alloc&) {
        failed.result = TransferResult::OutOfMemory;
    } catch (...) {
        failed.result = TransferResult::TargetNotSaved;  // as the transfer itself says
    }
    return failed;
}

TransferResult transferFrom(PoolFormat format, const PoolRow& target, const TransferSource& source, MergeMode mode,
                            const PendingEvents& pendingEvents, TextPosition* faultAt) {
    return transferFromRead(format, target, source, mode, {}, pendingEvents, faultAt);
}

TransferResult transferFromRead(PoolFormat format, const PoolRow& target, const TransferSource& source, MergeMode mode,
                                ReadFiles files, const PendingEvents& pendingEvents, TextPosition* faultAt) {
    TextPosition at;
    if (faultAt != nullptr) {
        *faultAt = {};
    }
    try {
        const TransferResult result = transfer(format, target, source, mode, files, pendingEvents, at);
        if (faultAt != nullptr) {
            *faultAt = at;
        }
        return result;
    } catch (const std::bad_alloc&) {
        return TransferResult::OutOfMemory;
    } catch (...) {
        // Whatever else went wrong happened before the one step that writes, or inside it, which
        // leaves the files as they were.
        return TransferResult::TargetNotSaved;
    }
}

}  // namespace tessivar
