// The transfer command: both files read in the engine's order, then the engine or its dry run.

#include <string>
#include <utility>

#include "app/cli/cli.h"
#include "app/cli/cli_parts.h"
#include "platform/file_io.h"
#include "pools/pool_catalogue.h"
#include "transfer/transfer.h"
#include "transfer/transfer_messages.h"

namespace tessivar::cli {

// Loads both files, lists their pools, resolves the two names, then hands the chosen rows and the
// files already read to the engine or to the dry run. A fault in a file or a name returns before
// either of them is called.
int transfer(const Invocation& inv, Streams& s) {
    const std::string& sourceFile = inv.operands[0];
    const std::string& sourcePool = inv.operands[1];
    const std::string& targetFile = inv.operands[2];
    const std::string& targetPool = inv.operands[3];

    // The engine's order: both files exist, target first, then both read. The trees go on to the
    // engine; a source that is the target is read once, as the target.
    DiscardLines lines;
    PoolTable targetTable;
    PoolTable sourceTable;
    ReadFiles files;
    {
        const FileState target = loadFile(targetFile, files.target, true);
        // sameFile is asked only once the target has loaded. If the target failed, the source is
        // loaded by itself, and its state still takes part in the checks below.
        const bool sourceIsTarget = target == FileState::Ok && sameFile(sourceFile, targetFile);
        const FileState source = sourceIsTarget ? target : loadFile(sourceFile, files.source, false);
        if (target == FileState::Missing) {
            return s.fail(transferMessage(TransferResult::TargetFileMissing));
        }
        // Both missing-file checks come before the read faults, so a malformed target with a
        // missing source is reported as the missing source.
        if (source == FileState::Missing) {
            return s.fail(transferMessage(TransferResult::SourceFileMissing));
        }
        if (target == FileState::Device || source == FileState::Device) {
            return s.fail(transferMessage(TransferResult::DeviceName));
        }
        if (target == FileState::InUse) {
            return s.fail(transferMessage(TransferResult::TargetInUse));
        }
        if (target == FileState::Unreadable) {
            return s.fail(transferMessage(TransferResult::TargetFileUnreadable));
        }
        if (target == FileState::Malformed) {
            return s.fail(transferMessage(TransferResult::TargetFileMalformed, files.target.tree.lastParse().at));
        }
        // When both operands name one file, source is Ok here, so the three source checks pass and
        // files.source, which was not loaded, is left alone.
        if (source == FileState::InUse) {
            return s.fail(transferMessage(TransferResult::SourceInUse));
        }
        if (source == FileState::Unreadable) {
            return s.fail(transferMessage(TransferResult::SourceFileUnreadable));
        }
        if (source == FileState::Malformed) {
            return s.fail(transferMessage(TransferResult::SourceFileMalformed, files.source.tree.lastParse().at));
        }
        listPoolCatalogue(files.target.tree, lines, targetTable, inv.format);
        if (sourceIsTarget) {
            sourceTable = targetTable;
        } else {
            listPoolCatalogue(files.source.tree, lines, sourceTable, inv.format);
        }
    }
    // The target is resolved first: with both names wrong, only the target's message is given.
    auto targetIndex = resolvePool(targetTable, targetPool, "目标", s);
    if (!targetIndex) {
        return kExitFailed;
    }
    auto sourceIndex = resolvePool(sourceTable, sourcePool, "来源", s);
    if (!sourceIndex) {
        return kExitFailed;
    }

    // copyPoolRow takes a row number one above the index that resolvePool gives, so index 0
    // becomes row 1.
    const PoolRow targetRow = copyPoolRow(targetTable, static_cast<int>(*targetIndex) + 1, targetFile);
    const PoolRow sourceRow = copyPoolRow(sourceTable, static_cast<int>(*sourceIndex) + 1, sourceFile);
    // files is moved away either here or in the engine call below, so nothing may read it after
    // that point.
    if (inv.dryRun) {
        return previewTransfer(inv, targetRow, sourceRow, std::move(files), s);
    }
    TextPosition faultAt;
    const TransferResult result = transferFromRead(inv.format, targetRow, TransferSource::pool(sourceRow), inv.mode,
                                                   std::move(files), {}, &faultAt);
    if (result != TransferResult::Done) {
        return s.fail(transferMessage(result, faultAt));
    }
    return kExitOk;
}

}  // namespace tessivar::cli
