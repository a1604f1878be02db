#pragma once
// The fixture of the 执行 tests: a window over two small files of either layout, both sides' second pool
// selected.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "platform/file_io.h"
#include "support/temp_dir.h"
#include "ui/fake_controls.h"
#include "ui/pool_files.h"

namespace tessivar::testing {

// Mode entries of 组合框操作.
constexpr int kOverwrite = 0;
constexpr int kAppend = 1;
constexpr int kIntersect = 2;

// Target pools: {X} and {A, B}; source pools: {Z, Y, W, V} and {B, C}. The second pool of each side is
// selected, so a row taken from the wrong line, or the two sides swapped, shows in the counts.
struct Files {
    PoolFormat format;
    std::string target;
    std::string source;
    std::string targetPool;  // node path of the selected target pool
};

inline Files writeFiles(const TempDir& dir, PoolFormat format) {
    Files f{format, dir.file("target.xml"), dir.file("source.xml"), ""};
    if (format == PoolFormat::Tdx) {
        writeBytes(f.target, tdxFile({tdxPool("1", kName自选, {"X"}), tdxPool("2", kName短线, {"A", "B"})}));
        writeBytes(f.source,
                   tdxFile({tdxPool("3", kName观察, {"Z", "Y", "W", "V"}), tdxPool("4", kName自选, {"B", "C"})}));
        f.targetPool = "@1/@1/@1/@3";
    } else {
        writeBytes(f.target, dzhFile({dzhPool("1", kName自选, {"X"}), dzhPool("2", kName短线, {"A", "B"})}));
        writeBytes(f.source,
                   dzhFile({dzhPool("3", kName观察, {"Z", "Y", "W", "V"}), dzhPool("4", kName自选, {"B", "C"})}));
        f.targetPool = "@1/@1/@2";
    }
    return f;
}

// A write hook that fails every step of a save.
inline bool failEveryWrite(WriteStep) {
    return true;
}

class TransferRequest : public ::testing::Test {
protected:
    void prepare(PoolFormat format = PoolFormat::Tdx, int modeEntry = kAppend) {
        w.create();
        files = writeFiles(dir, format);
        w.pickLayout(format == PoolFormat::Tdx ? 0 : 1);
        w.pickMode(modeEntry);
        w.dropTarget(files.target);
        w.dropSource(files.source);
        w.selectTarget(1);
        w.selectSource(1);
        ASSERT_EQ(w.标签5.caption(), countText(2));
        sourceBytes = readBytes(files.source);
    }

    // What the user does the first time the engine lets pending events run.
    void whileRunning(std::function<void()> action) {
        w.onPendingEvents = [action = std::move(action), done = false]() mutable {
            if (!done) {
                done = true;
                action();
            }
        };
    }

    int targetPoolCount() const { return countPoolStocks(files.format, files.target, files.targetPool); }

    TempDir dir;
    FakeWindow w;
    Files files;
    std::string sourceBytes;
};

}  // namespace tessivar::testing
