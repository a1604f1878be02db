// The main window's handlers around 通达信 custom blocks: a blocknew folder listed on either side, 执行 and
// 预览 into a block, 新建 / 重命名 / 删除, 导出到板块…, and the warning while 通达信 runs.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "pools/block_folder.h"
#include "pools/block_manage.h"
#include "pools/stock_names.h"
#include "transfer/block_transfer.h"
#include "transfer/transfer_messages.h"
#include "ui/guarded.h"
#include "ui/main_window.h"
#include "ui/stock_view.h"
#include "ui/texts.h"

namespace tessivar::ui {

using detail::guarded;

namespace {

// Turns a text constant into the std::string that setCaption and the joins with + below work on.
std::string text(std::string_view s) {
    return std::string(s);
}

// The value stored with the entry is cast, not its position in the drop-down, so the entries can
// be reordered without changing what each one means.
PoolFormat selectedFormat(const MainWindowControls& c) {
    return static_cast<PoolFormat>(c.组合框1.itemValue(c.组合框1.selectedIndex()));
}

MergeMode selectedMode(const MainWindowControls& c) {
    return static_cast<MergeMode>(c.组合框操作.itemValue(c.组合框操作.selectedIndex()));
}

}  // namespace

// Fills a side from a folder in two stages: everything is read into local lines and rows first,
// and only then are the controls and the table replaced. A folder that is refused or unreadable
// returns before that second stage, so the side keeps its list, labels and state. The caller shows
// the returned message.
std::string MainWindow::loadBlocks(Side which, const std::string& folder) {
    bool source = which == Side::Source;
    BlockFolder read = readBlockFolder(folder, false);
    switch (read.state) {
        case BlockFolderState::Writable:
        case BlockFolderState::ReadOnly:
            break;
        case BlockFolderState::Refused:
            return text(messages::kBlockFolderUnknown);
        case BlockFolderState::Unreadable:
            return text(source ? texts::kSourceFileUnreadable : texts::kTargetFileUnreadable);
    }
    // Block names are kept in the file's encoding, so the prefix is converted to it before the two
    // are joined; a line mixing two encodings could not be shown properly. Without a converter the
    // prefix is used as it is.
    const std::string prefix = controls_.utf8ToFileText ? controls_.utf8ToFileText(text(texts::kBlockLinePrefix))
                                                        : text(texts::kBlockLinePrefix);
    std::vector<std::string> lines;
    PoolTable table;
    // Lines and rows are pushed in the same pass, so line k of the list belongs to row k of the
    // table. selectedBlock and blockSourceFor rely on that.
    for (ListedBlock& block : read.blocks) {
        lines.push_back(prefix + block.name);
        PoolRow row;
        row.id = block.stem;
        row.text = block.name;
        row.poolPath = block.file;  // a block is found by its file, as a pool by its node
        table.push_back(std::move(row));
    }
    SideControls s = side(which);
    std::string_view noCount = source ? texts::k标签4 : texts::k标签5;
    // Any of these calls may throw after an earlier one has taken effect, for instance with the
    // new lines shown over the old rows. The handler therefore empties the whole side instead of
    // trying to restore it.
    try {
        s.list.setLines(lines);
        s.table.swap(table);
        s.fileLabel.setCaption(read.folder);
        s.countLabel.setCaption(text(noCount));
    } catch (...) {
        // Emptying the list may fail as well; its own try lets the table, the labels and the state
        // still be cleared.
        try {
            s.list.removeAllLines();
        } catch (...) {
        }
        s.table.clear();
        try {
            s.fileLabel.setCaption("");
            s.countLabel.setCaption(text(noCount));
        } catch (...) {
        }
        state(which) = {};
        return text(source ? texts::kSourceLoadFailed : texts::kTargetLoadFailed);
    }
    // Starts from a fresh state so that nothing of an earlier code list or pool file survives; a
    // codeList flag left set would make blockSourceFor read the folder as a list file.
    state(which) = SideState{};
    state(which).hasFile = true;
    state(which).blocks = true;
    state(which).blocksReadOnly = read.state == BlockFolderState::ReadOnly;
    state(which).blockFolder = read.folder;
    // A read-only folder stays listed, and its blocks can be counted or used as a source, but the
    // message already says that it cannot be written. blockToChange and transferIntoSelectedBlock
    // refuse it later by the same flag.
    if (state(which).blocksReadOnly) {
        return text(messages::kBlockFolderUnknown);
    }
    return text(source ? texts::kSourceBlocksOk : texts::kTargetBlocksOk);
}

// The pointer leads into the side's table and holds only until that table is refilled. Callers
// copy the path, id or name out of it before they open a dialog or list the folder again.
const PoolRow* MainWindow::selectedBlock(Side which) {
    if (!state(which).blocks) {
        return nullptr;
    }
    SideControls s = side(which);
    int k = s.list.selectedIndex();
    if (k < 0 || static_cast<std::size_t>(k) >= s.table.size()) {
        return nullptr;
    }
    return &s.table[static_cast<std::size_t>(k)];
}

// Reads the block's file anew for each count, so the number is that of the file now, not of when
// the folder was listed. With no block selected the label stays as it is.
void MainWindow::showBlockCount(Side which) {
    SideControls s = side(which);
    const PoolRow* block = selectedBlock(which);
    if (block == nullptr) {
        return;
    }
    std::vector<ListedStock> stocks;
    std::string problem;
    if (blockAsSource(block->poolPath, stocks, problem)) {
        s.countLabel.setCaption(text(texts::kCountPrefix) + std::to_string(stocks.size()) + text(texts::kCountSuffix));
    } else if (!pathExists(block->poolPath)) {
        s.countLabel.setCaption(text(messages::kBlockFileMissing));
    } else {
        s.countLabel.setCaption(problem.empty() ? text(texts::kCountFileLost) : problem);
    }
}

std::string MainWindow::blockListSource(std::vector<ListedStock>& stocks) {
    // The list's check before writing: it still reads to the stocks it showed when it was dropped.
    if (std::string message = readCodeListFile(controls_.标签10.caption(), sourceState_.listKind, stocks);
        !message.empty()) {
        return message;
    }
    // The vectors are compared element by element, so the same stocks read back in another order
    // also count as a change and stop the transfer.
    if (stocks != sourceState_.listStocks) {
        return text(texts::kCodeListChanged);
    }
    return {};
}

// Gathers the stocks from one of four origins, tried in this order: entries sent from a stock
// window, a code list, a block, a pool of a pool file. An empty return means that source is
// filled; otherwise the text says why not, and source may be partly filled and must not be used.
std::string MainWindow::blockSourceFor(Side which, BlockSource& source) {
    // Limited to the source side, so that an export from the target list takes the target's own
    // line even while sendSource_ is set.
    if (which == Side::Source && sendSource_) {
        // 发送到目标池 from a stock window: its stocks, whatever the source list shows.
        source = {};
        source.file = sendSource_->row.filePath;
        source.poolText = text(texts::kSentStocks);
        for (const EntryRecord& entry : sendSource_->entries) {
            // An entry that yields no stock is left out without a message, so source.stocks can be
            // shorter than the entries sent.
            if (std::optional<ListedStock> stock = entryStock(selectedFormat(controls_), entry)) {
                source.stocks.push_back(std::move(*stock));
            }
        }
        return {};
    }
    SideControls s = side(which);
    int k = s.list.selectedIndex();
    if (k < 0 || static_cast<std::size_t>(k) >= s.table.size()) {
        return text(texts::kSelectBoth);
    }
    const PoolRow& row = s.table[static_cast<std::size_t>(k)];
    source = {};
    source.file = s.fileLabel.caption();
    source.poolText = toUtf8(row.text);
    if (which == Side::Source && sourceState_.codeList) {
        return blockListSource(source.stocks);
    }
    std::string problem;
    if (state(which).blocks) {
        // For a folder the file label holds the folder, so the file set above is replaced by the
        // block's own file.
        source.file = row.poolPath;
        if (!blockAsSource(row.poolPath, source.stocks, problem)) {
            return problem;
        }
        return {};
    }
    PoolTable& table = s.table;
    if (!poolAsBlockSource(selectedFormat(controls_), copyPoolRow(table, k + 1, s.fileLabel.caption()), source,
                           problem)) {
        return problem;
    }
    return {};
}

// Shared by executeTransfer, which writes, and previewIntoBlock, which passes dryRun. The refusals
// before transferIntoBlock return TargetNotSaved with their own message; both callers only compare
// the result with Done and show the message.
TransferResult MainWindow::transferIntoSelectedBlock(bool dryRun, BlockTransferOutcome& outcome, std::string& message) {
    const PoolRow* target = selectedBlock(Side::Target);
    if (target == nullptr) {
        message = text(texts::kSelectBoth);
        return TransferResult::TargetNotSaved;
    }
    if (targetState_.blocksReadOnly) {
        message = text(messages::kBlockFolderUnknown);
        return TransferResult::TargetNotSaved;
    }
    // Copied now: the lists may change under a dialog or a pending event.
    const std::string file = target->poolPath;
    const std::string name = toUtf8(target->text);
    BlockSource source;
    if (std::string problem = blockSourceFor(Side::Source, source); !problem.empty()) {
        message = problem;
        return TransferResult::TargetNotSaved;
    }
    outcome = transferIntoBlock(file, name, source, selectedMode(controls_), dryRun);
    // A specific problem text goes before the general message for the result.
    message = outcome.problem.empty() ? transferMessage(outcome.result, outcome.plan.faultAt) : outcome.problem;
    return outcome.result;
}

// Runs the transfer as a dry run and turns its plan into a listing for the stock window, so the
// preview comes from the same call as the real transfer.
void MainWindow::previewIntoBlock() {
    BlockTransferOutcome outcome;
    std::string message;
    if (transferIntoSelectedBlock(true, outcome, message) != TransferResult::Done) {
        failTransfer(message);
        return;
    }
    TransferPlan& plan = outcome.plan;
    StockListing listing;
    // Looked up again because the transfer keeps its target to itself. It may be null, in which
    // case the title has no target name and the listing no stock names.
    const PoolRow* target = selectedBlock(Side::Target);
    const PoolTable& sources = tables_.source;
    int k = controls_.列表框来源.selectedIndex();
    const std::string sourceName = sendSource_ ? text(texts::kSentStocks)
                                   : k >= 0 && static_cast<std::size_t>(k) < sources.size()
                                       ? toUtf8(sources[static_cast<std::size_t>(k)].text)
                                       : std::string();
    MergeMode mode = selectedMode(controls_);
    // Whatever is neither Overwrite nor Append gets the intersect word.
    std::string_view modeWord = mode == MergeMode::Overwrite ? texts::kModeOverwrite
                                : mode == MergeMode::Append  ? texts::kModeAppend
                                                             : texts::kModeIntersect;
    listing.title = text(modeWord) + " " + sourceName + text(texts::kPreviewArrow) +
                    (target ? toUtf8(target->text) : std::string()) + text(texts::kPreviewTitleSuffix);
    // With 10 stocks before, 3 added and 1 removed, the plan's after is 12 and the line reads 执行前
    // 10 支，执行后 12 支，新增 3 支，移除 1 支.
    listing.summary = "执行前 " + std::to_string(plan.before) + " 支，执行后 " + std::to_string(plan.after) +
                      " 支，新增 " + std::to_string(plan.added.size()) + " 支，移除 " +
                      std::to_string(plan.removed.size()) + " 支";
    // The format is fixed to Tdx, whatever 组合框1 shows, because a block's entries are always in
    // that form.
    fillPreviewRows(PoolFormat::Tdx, plan, listing);
    if (target != nullptr) {
        listing.names = stockNamesFor(target->poolPath);
    }
    controls_.showStocks(std::move(listing));
}

// The tests run from left to right, so tdxRunning is asked only for a Tdx target. Without a
// tdxRunning callback the answer is true, as if nothing were running.
bool MainWindow::continueDespiteTdx(bool tdxTarget) {
    if (!tdxTarget || !controls_.tdxRunning || !controls_.tdxRunning()) {
        return true;
    }
    // Without an askContinue callback nobody can agree, so this counts as a cancel.
    if (controls_.askContinue && controls_.askContinue(text(texts::kTdxRunning))) {
        return true;
    }
    controls_.标签2.setCaption(text(texts::kTdxRunningCancelled));
    return false;
}

bool MainWindow::isTdxFile(const std::string& path) {
    const std::string folder = folderOfPath(path);
    for (Side which : {Side::Source, Side::Target}) {
        const SideState& st = state(which);
        // Equal spelling settles it at once; sameFile is asked only when the two paths are written
        // differently.
        if (st.blocks && (st.blockFolder == folder || sameFile(st.blockFolder, folder))) {
            return true;
        }
    }
    return selectedFormat(controls_) == PoolFormat::Tdx;
}

// A non-empty selectStem is selected on each side that shows the folder; an empty one keeps each
// side's own selection. Both sides are visited because the same folder may be listed on both.
void MainWindow::relistBlocks(const std::string& folder, const std::string& selectStem) {
    for (Side which : {Side::Source, Side::Target}) {
        if (!state(which).blocks ||
            (state(which).blockFolder != folder && !sameFile(state(which).blockFolder, folder))) {
            continue;
        }
        // These are references, so after loadBlocks has swapped the table s.table already shows
        // the new rows.
        SideControls s = side(which);
        std::string keep = selectStem;
        if (keep.empty()) {
            if (const PoolRow* block = selectedBlock(which)) {
                keep = block->id;
            }
        }
        std::string message = loadBlocks(which, folder);
        // loadBlocks clears this flag when filling the controls failed; the side is then empty and
        // has no line to select.
        if (!state(which).blocks) {
            controls_.标签2.setCaption(message);
            continue;
        }
        for (std::size_t i = 0; i < s.table.size(); ++i) {
            if (s.table[i].id == keep) {
                s.list.setSelectedIndex(static_cast<int>(i));
                // The count is asked for here directly, as onPoolSelected does for the other list,
                // rather than left to a selection event.
                showPoolCount(which);
                break;
            }
        }
    }
}

void MainWindow::onOpenFolder(Side which) {
    guarded(controls_.标签2, [&] {
        if (transferRunning_ || !controls_.chooseFolder) {
            return;
        }
        std::string folder = controls_.chooseFolder(text(texts::kChooseBlockFolder));
        // Checked a second time because window events run while the dialog is open, and a transfer
        // may have started meanwhile.
        if (folder.empty() || transferRunning_) {
            return;
        }
        // Handing the folder to the drop handler makes both ways in share one path:
        // findBlockFolder, loadBlocks and the recent list.
        DropReceiver& receiver = side(which).receiver;
        if (receiver.filesDropped) {
            receiver.filesDropped(folder);
        }
    });
}

void MainWindow::onNewBlock(Side which) {
    guarded(controls_.标签2, [&] {
        if (!canManageBlocks(which) || !controls_.askText) {
            return;
        }
        if (state(which).blocksReadOnly) {
            controls_.标签2.setCaption(text(messages::kBlockFolderUnknown));
            return;
        }
        // A copy, since relistBlocks resets the state that holds this string.
        const std::string folder = state(which).blockFolder;
        std::string name = controls_.askText(text(texts::kNewBlockPrompt), "");
        // An empty name ends the action quietly. The question about the running program comes
        // last, so it is put only once there is something to write.
        if (name.empty() || transferRunning_ || !continueDespiteTdx(true)) {
            return;
        }
        BlockChange change = newBlock(folder, name);
        controls_.标签2.setCaption(blockChangeMessage(change));
        if (change.result == BlockChangeResult::Done) {
            // relistBlocks may put its own message in 标签2, so the result of the change is kept and
            // shown again afterwards.
            std::string message = controls_.标签2.caption();
            relistBlocks(folder, change.stem);
            controls_.标签2.setCaption(message);
        }
    });
}

const PoolRow* MainWindow::blockToChange(Side which) {
    const PoolRow* block = selectedBlock(which);
    if (block == nullptr) {
        controls_.标签2.setCaption(text(texts::kNoBlockSelected));
        return nullptr;
    }
    if (state(which).blocksReadOnly) {
        controls_.标签2.setCaption(text(messages::kBlockFolderUnknown));
        return nullptr;
    }
    return block;
}

void MainWindow::onRenameBlock(Side which) {
    guarded(controls_.标签2, [&] {
        if (!canManageBlocks(which) || !controls_.askText) {
            return;
        }
        const PoolRow* block = blockToChange(which);
        if (block == nullptr) {
            return;
        }
        const std::string folder = state(which).blockFolder;
        // The stem identifies the block from here on; the row behind block may be gone once the
        // box has been open.
        const std::string stem = block->id;
        std::string name = controls_.askText(text(texts::kRenameBlockPrompt), toUtf8(block->text));
        if (name.empty() || transferRunning_ || !continueDespiteTdx(true)) {
            return;
        }
        BlockChange change = renameBlock(folder, stem, name);
        std::string message = blockChangeMessage(change);
        if (change.result == BlockChangeResult::Done) {
            relistBlocks(folder, stem);
        }
        controls_.标签2.setCaption(message);
    });
}

void MainWindow::onDeleteBlock(Side which) {
    guarded(controls_.标签2, [&] {
        if (!canManageBlocks(which) || !controls_.confirm) {
            return;
        }
        const PoolRow* block = blockToChange(which);
        if (block == nullptr) {
            return;
        }
        const std::string folder = state(which).blockFolder;
        const std::string stem = block->id;
        // The question is complete before confirm opens, so block is not used once events can run.
        std::string question = text(texts::kDeleteBlockAsk) + toUtf8(block->text) + text(texts::kDeleteBlockAskEnd);
        if (!controls_.confirm(question) || transferRunning_ || !continueDespiteTdx(true)) {
            return;
        }
        BlockChange change = deleteBlock(folder, stem);
        std::string message = blockChangeMessage(change);
        if (change.result == BlockChangeResult::Done) {
            relistBlocks(folder, "-");  // no stem is "-": nothing stays selected
        }
        controls_.标签2.setCaption(message);
    });
}

// Works in four steps: take the stocks of the selected line, settle the folder, create an empty
// block under the name asked for, then fill it by an ordinary block transfer. A stop at any
// question comes before newBlock, so nothing has been written by then.
void MainWindow::onExportToBlock(Side which) {
    guarded(controls_.标签2, [&] {
        if (!canExportToBlock(which) || !controls_.askText) {
            return;
        }
        // Copied before any dialog: the lists may change while one is open.
        BlockSource source;
        if (std::string problem = blockSourceFor(which, source); !problem.empty()) {
            controls_.标签2.setCaption(problem);
            return;
        }
        // The folder used earlier in this run goes first, then the one in the settings. Either is
        // checked again by findBlockFolder, so one that is no longer found leads to the dialog
        // instead of an error.
        std::string folder = exportBlockFolder_;
        if (folder.empty() && settings_ != nullptr) {
            folder = settings_->settings().blockFolder;
        }
        std::optional<std::string> found = folder.empty() ? std::nullopt : findBlockFolder(folder);
        if (!found) {
            std::string chosen = controls_.chooseFolder ? controls_.chooseFolder(text(texts::kChooseBlockFolder)) : "";
            if (chosen.empty() || transferRunning_) {
                return;
            }
            found = findBlockFolder(chosen);
            if (!found) {
                controls_.标签2.setCaption(text(texts::kNotBlockFolder));
                return;
            }
            // Remembered only after it proved to be a block folder, and saved only when it differs
            // from the stored one.
            exportBlockFolder_ = *found;
            if (settings_ != nullptr && settings_->settings().blockFolder != *found) {
                settings_->settings().blockFolder = *found;
                saveSettings();
            }
        }
        // The source's name is offered as the name of the new block.
        std::string name = controls_.askText(text(texts::kExportBlockPrompt), source.poolText);
        if (name.empty() || transferRunning_ || !continueDespiteTdx(true)) {
            return;
        }
        BlockChange change = newBlock(*found, name);
        if (change.result != BlockChangeResult::Done) {
            controls_.标签2.setCaption(blockChangeMessage(change));
            return;
        }
        // The change gives only the stem of the new block; its path comes from reading the folder
        // again and finding that stem.
        BlockFolder listed = readBlockFolder(*found, false);
        std::string file;
        for (const ListedBlock& block : listed.blocks) {
            if (block.stem == change.stem) {
                file = block.file;
            }
        }
        // Always Overwrite, whatever 组合框操作 shows: the block is new, and an intersection with an
        // empty block would leave nothing in it.
        BlockTransferOutcome outcome = transferIntoBlock(file, name, source, MergeMode::Overwrite, false);
        if (outcome.result != TransferResult::Done) {
            controls_.标签2.setCaption(outcome.problem.empty() ? transferMessage(outcome.result, outcome.plan.faultAt)
                                                               : outcome.problem);
            return;
        }
        // The empty stem leaves each side's selected block selected, unlike onNewBlock, which
        // moves to the new one. The message is set after it so that the relisting cannot replace
        // it.
        relistBlocks(*found, {});
        controls_.标签2.setCaption(text(texts::kExportedToBlock) + name + "：" + std::to_string(source.stocks.size()) +
                                   text(texts::kStockCountSuffix));
    });
}

}  // namespace tessivar::ui
