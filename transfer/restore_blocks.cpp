/*
 * Works out which block changes a restore would show, by comparing the text now with the text to
 * be restored, either for one block file or for a whole catalogue. Counts after come from the
 * texts passed in, while names and the catalogue's current counts are read from the folder around
 * path, so the result is a preview only while that folder is still as it was before the restore.
 * Catalogue records hold GBK; ids and names leave here as UTF-8.
 */
#include "transfer/restore_blocks.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "platform/text.h"
#include "pools/block_file.h"
#include "pools/block_folder.h"

namespace tessivar {
namespace {

bool sameStem(std::string_view a, std::string_view b) {
    return sameNameAnyCase(a, b);
}

// A bare file name has no folder part, so "." stands in for it and the folder read still gets a
// usable path.
std::string folderOf(const std::string& path) {
    const std::string folder = folderPartOf(path);
    return folder.empty() ? std::string(".") : folder;
}

// Text that does not parse counts as 0, the same as a block without stocks.
long long countOf(std::string_view text) {
    const BlockFileRead read = readBlockFile(text);
    return read.ok ? static_cast<long long>(read.stocks.size()) : 0;
}

// An unreadable catalogue becomes an empty one: if only nowText fails to parse, catalogueChanges
// reports the blocks of thenText as new.
std::vector<BlockRecord> recordsOf(std::string_view text) {
    std::optional<std::vector<BlockRecord>> records = readBlockCatalogue(text);
    return records ? std::move(*records) : std::vector<BlockRecord>{};
}

// The first match wins. The pointer leads into records, so it must not outlive that vector; null
// means no such stem.
const BlockRecord* findStem(const std::vector<BlockRecord>& records, std::string_view stem) {
    for (const BlockRecord& record : records) {
        if (sameStem(record.stem, stem)) {
            return &record;
        }
    }
    return nullptr;
}

}  // namespace

std::vector<PoolCountChange> blockFileChange(const std::string& path, std::string_view nowText,
                                             std::string_view thenText) {
    std::string stem = lastNameOf(path);
    // Only the last extension goes: "a.b.blk" gives "a.b". Without a dot, rfind returns npos and
    // substr keeps the whole name.
    stem = stem.substr(0, stem.rfind('.'));
    std::string name;
    if (sameStem(stem, kOwnBlockStem)) {
        name = kOwnBlockName;
    } else {
        const BlockFolder folder = readBlockFolder(folderOf(path), false);
        // The stem is converted to GBK to match the records; with no match the name stays empty
        // and the line is still returned.
        if (const BlockRecord* record = findStem(folder.records, utf8ToGbk(stem))) {
            name = gbkToUtf8(record->name);
        }
    }
    return {PoolCountChange{
        .path = "block:" + stem, .id = stem, .text = name, .now = countOf(nowText), .after = countOf(thenText)}};
}

std::vector<PoolCountChange> catalogueChanges(const std::string& path, std::string_view nowText,
                                              std::string_view thenText, const std::vector<AlsoFile>& also) {
    const std::vector<BlockRecord> now = recordsOf(nowText);
    const std::vector<BlockRecord> then = recordsOf(thenText);
    const BlockFolder folder = readBlockFolder(folderOf(path), true);
    const auto countNow = [&](const std::string& stem) {
        for (const ListedBlock& block : folder.blocks) {
            if (!block.own && sameStem(utf8ToGbk(block.stem), stem)) {
                return static_cast<long long>(block.count.value_or(0));
            }
        }
        return 0LL;
    };
    // A file that comes back with the catalogue decides the count, and an empty version there
    // means 0; a block not in also keeps its count now.
    const auto countAfter = [&](const std::string& stem) {
        for (const AlsoFile& file : also) {
            if (sameStem(file.state.name, stem + ".blk")) {
                return file.state.version.empty() ? 0LL : countOf(file.text);
            }
        }
        return countNow(stem);
    };
    std::vector<PoolCountChange> changes;
    // At most one side may be null: no before means the block comes, no after means it goes, and
    // the missing side counts 0. A block of 12 stocks whose file returns with 15 is reported as 12
    // to 15; with the same name and 12 again it is left out.
    const auto add = [&](const BlockRecord* before, const BlockRecord* after) {
        const BlockRecord& either = after != nullptr ? *after : *before;
        const long long n = before != nullptr ? countNow(either.stem) : 0;
        const long long m = after != nullptr ? countAfter(either.stem) : 0;
        const bool same = before != nullptr && after != nullptr && before->name == after->name && n == m;
        if (!same) {
            changes.push_back(PoolCountChange{.path = "block:" + gbkToUtf8(either.stem),
                                              .id = gbkToUtf8(either.stem),
                                              .text = gbkToUtf8(either.name),
                                              .now = n,
                                              .after = m});
        }
    };
    for (const BlockRecord& record : then) {
        add(findStem(now, record.stem), &record);
    }
    // Only blocks gone from then are added here, since those in both were compared above and would
    // otherwise appear twice.
    for (const BlockRecord& record : now) {
        if (findStem(then, record.stem) == nullptr) {
            add(&record, nullptr);
        }
    }
    return changes;
}

}  // namespace tessivar
