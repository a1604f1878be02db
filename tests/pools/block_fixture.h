#pragma once
// A blocknew folder for the block tests: its cfg from records, its .blk files from bytes. Names are GBK.

#include <filesystem>
#include <string>
#include <vector>

#include "pools/block_folder.h"
#include "support/temp_dir.h"

namespace tessivar::testing {

// GBK of the names the tests use.
inline const std::string kGbkOwn = "\xD7\xD4\xD1\xA1\xB9\xC9";  // 自选股
inline const std::string kGbkLong = "\xB3\xA4\xCF\xDF";         // 长线
inline const std::string kGbkShort = "\xB6\xCC\xCF\xDF";        // 短线
inline const std::string kGbkWatch = "\xB9\xDB\xB2\xEC";        // 观察

struct BlockFixture {
    TempDir dir;
    std::string folder;

    explicit BlockFixture(const std::string& sub = "T0002/blocknew") {
        std::filesystem::create_directories(dir.path() / sub);
        folder = dir.file(sub);
    }
    [[nodiscard]] std::string path(const std::string& name) const { return folder + "/" + name; }
    std::string write(const std::string& name, const std::string& bytes) const {
        writeBytes(path(name), bytes);
        return path(name);
    }
    std::string cfg(const std::vector<BlockRecord>& records) const {
        return write("blocknew.cfg", writeBlockCatalogue(records));
    }
    // 自选股 with two stocks, 长线 with two, 短线 empty, 观察 with one.
    void standard() const {
        write("zxg.blk", "\r\n1600000\r\n0000001");
        write("ZX1.blk", "\r\n1600519\r\n0300750");
        write("ZX2.blk", "");
        write("TSV1.blk", "\r\n2920001");
        cfg({{kGbkLong, "ZX1"}, {kGbkShort, "ZX2"}, {kGbkWatch, "TSV1"}});
    }
};

}  // namespace tessivar::testing
