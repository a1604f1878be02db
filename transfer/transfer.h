#pragma once
// Moving the stocks of one status pool into another: 覆盖, 追加, 交集.

#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pools/pool_catalogue.h"
#include "xml/xml_tree.h"

namespace tessivar {

// The item values of the operation drop-down list.
enum class MergeMode : int { Overwrite = 1, Append = 2, Intersect = 3 };

// The transfer's own copy of row (1-based) of table, carrying the side's file path; a row past the
// table's end gives empty texts, so that the engine finds no pool.
PoolRow copyPoolRow(const PoolTable& table, int row, std::string filePath);

// Runs the window's pending events from inside long loops and tells how far the work has come; may be
// empty. A loop reports its own steps; stage() maps them into its part of the whole transfer.
class PendingEvents {
public:
    using Run = std::function<void(double done)>;  // done: the part of the whole work, 0 to 1

    PendingEvents() = default;
    template <class F>
        requires std::invocable<F&, double>
    PendingEvents(F run) : state_(std::make_shared<State>(State{Run(std::move(run)), 0.0})) {}
    template <class F>
        requires(std::invocable<F&> && !std::invocable<F&, double>)
    PendingEvents(F run) : PendingEvents([run = std::move(run)](double) mutable { run(); }) {}

    explicit operator bool() const { return state_ != nullptr; }

    // Runs the events, the work being where it was last told.
    void operator()() const {
        if (state_) {
            state_->run(state_->done);
        }
    }
    // Runs the events at step of steps of this stage.
    void operator()(std::size_t step, std::size_t steps) const {
        if (!state_) {
            return;
        }
        const double within = steps == 0 ? 1.0 : static_cast<double>(step) / static_cast<double>(steps);
        state_->done = from_ + (to_ - from_) * within;
        state_->run(state_->done);
    }
    // The part [from, to) of this stage, for a loop inside it.
    [[nodiscard]] PendingEvents stage(double from, double to) const {
        PendingEvents part = *this;
        part.from_ = from_ + (to_ - from_) * from;
        part.to_ = from_ + (to_ - from_) * to;
        return part;
    }

private:
    struct State {
        Run run;
        double done;
    };
    std::shared_ptr<State> state_;
    double from_ = 0.0;
    double to_ = 1.0;
};

enum class TransferResult {
    Done,
    TargetFileMissing,
    SourceFileMissing,
    TargetFileUnreadable,
    SourceFileUnreadable,
    DeviceName,  // a reserved name of Windows (CON, NUL, aux.xml) names a device, not a file
    TargetPoolChanged,
    SourcePoolChanged,
    TargetNotSaved,
    TargetReadOnly,          // mode bits or the read-only attribute forbid writing
    TargetInUse,             // another program holds the file open against writing
    BackupInUse,             // another program holds the ".bak" open, so it cannot be replaced
    SourceInUse,             // another program holds the source open against reading
    TargetChangedMeanwhile,  // changed on disk between the load and the replace
    TransferRunning,         // another transfer holds the folder's lock
    TargetNotReadBack,       // the new text would not read back as the tree that was saved
    TargetTooLarge,          // the new text would pass the output bound
    TargetNameTooLong,       // no room for the ".bak" name
    BackupNotAFile,          // the ".bak" entry is no regular file and cannot be replaced
    BackupReadOnly,          // the ".bak" is read-only: the undo would refuse it, so the transfer does too
    BackupNotOurs,           // the ".bak" is another user's in a folder where only its owner may replace it
    SourceIsBackup,          // the source is the target's undo copy
    OutOfMemory,
    LockNotAFile,         // something that is no regular file stands at the folder's lock file
    TargetFileMalformed,  // read, but not as a document: the position says where
    SourceFileMalformed,
};

// The whole transfer, or nothing: no file is written unless every check passes, and the target
// is replaced in one step after its old content was kept beside it as path + ".bak".
TransferResult transferPool(PoolFormat format, const PoolRow& target, const PoolRow& source, MergeMode mode,
                            const PendingEvents& pendingEvents = {});

std::vector<std::string> fieldList(PoolFormat format);

}  // namespace tessivar
