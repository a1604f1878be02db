#include "pools/stock_names.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "platform/text.h"
#include "pools/code_list.h"

// The tables' layout is written up in docs/stock-names.md.

namespace tessivar {
namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
constexpr std::string_view kSeparators = "\\/";
#else
constexpr char kSeparator = '/';
constexpr std::string_view kSeparators = "/";
#endif

constexpr std::size_t kTableHeader = 50;
// A full market is about 5 MB; a file many times that is no table, and is not read into memory.
constexpr std::uint64_t kTableLimit = 256ULL << 20;

struct TableLayout {
    char letter;  // the file name's last letter before ".tnf"
    std::size_t record;
    std::size_t nameAt;
    std::size_t nameMax;
};

// The newer layout first: it is the one to read when both are there and equally new.
constexpr TableLayout kLayouts[] = {{'s', 360, 31, 32}, {'m', 314, 23, 49}};

struct TableMarket {
    std::string_view prefix;
    char market;
};

constexpr TableMarket kTableMarkets[] = {{"sz", '0'}, {"sh", '1'}, {"bj", '2'}};

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameIgnoringCase(std::string_view a, std::string_view lowerB) {
    if (a.size() != lowerB.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerB[i]) {
            return false;
        }
    }
    return true;
}

bool sixDigits(std::string_view code) {
    if (code.size() != 6) {
        return false;
    }
    for (const char c : code) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// Market digit and code as one number; only called with a checked market and six digits.
std::uint32_t keyOf(char market, std::string_view code) {
    std::uint32_t key = static_cast<std::uint32_t>(market - '0');
    for (const char c : code) {
        key = key * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return key;
}

class TableNames final : public StockNames {
public:
    [[nodiscard]] const std::string* find(char market, std::string_view code) const override {
        if (market < '0' || market > '2' || !sixDigits(code)) {
            return nullptr;
        }
        const auto found = names_.find(keyOf(market, code));
        return found == names_.end() ? nullptr : &found->second;
    }
    [[nodiscard]] bool empty() const override { return names_.empty(); }

    void reserve(std::size_t more) { names_.reserve(names_.size() + more); }
    // The first record of a code wins; returns whether it was new.
    bool add(char market, std::string_view code, std::string_view name) {
        return names_.try_emplace(keyOf(market, code), name).second;
    }

private:
    std::unordered_map<std::uint32_t, std::string> names_;
};

// The name field as a name: up to its first NUL, trailing blanks and a character cut off by the field's
// end taken away. Empty when nothing is left or the field holds control bytes (a damaged record).
std::string_view nameIn(std::string_view field) {
    field = field.substr(0, field.find('\0'));
    std::size_t whole = 0;
    while (whole < field.size()) {
        const auto byte = static_cast<unsigned char>(field[whole]);
        if (byte < 0x20 || byte == 0x7F) {
            return {};
        }
        const std::size_t length = gbkCharLength(field, whole);
        if (length == 0) {
            if (whole + 1 == field.size() && byte >= 0x81) {
                break;  // a lead byte whose trail lay past the field
            }
            ++whole;
            continue;
        }
        whole += length;
    }
    field = field.substr(0, whole);
    while (!field.empty() && field.back() == ' ') {
        field.remove_suffix(1);
    }
    return field;
}

// The names of one table whose size fits its layout; how many it gave.
std::size_t readTable(std::string_view bytes, const TableLayout& layout, char market, TableNames& names) {
    const std::size_t records = (bytes.size() - kTableHeader) / layout.record;
    names.reserve(records);
    std::size_t added = 0;
    for (std::size_t at = kTableHeader; at + layout.record <= bytes.size(); at += layout.record) {
        const std::string_view record = bytes.substr(at, layout.record);
        const std::string_view code = record.substr(0, 6);
        if (!sixDigits(code)) {
            continue;
        }
        const std::string_view name = nameIn(record.substr(layout.nameAt, layout.nameMax));
        if (!name.empty() && names.add(market, code, name)) {
            ++added;
        }
    }
    return added;
}

bool fitsLayout(std::size_t size, const TableLayout& layout) {
    return size >= kTableHeader && (size - kTableHeader) % layout.record == 0;
}

std::string inFolder(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (!path.empty() && kSeparators.find(path.back()) == std::string_view::npos) {
        path += kSeparator;
    }
    path += name;
    return path;
}

// The entries of folder by their names in lower case, as Windows matches them.
std::map<std::string, FolderEntry> entriesByLowerName(const std::string& folder, bool folders) {
    std::map<std::string, FolderEntry> found;
    std::vector<FolderEntry> entries;
    if (!listFolder(folder, entries)) {
        return found;
    }
    for (const FolderEntry& entry : entries) {
        const bool wanted =
            folders ? entry.kind == EntryKind::Folder : entry.kind == EntryKind::File || entry.kind == EntryKind::Link;
        if (!wanted) {
            continue;
        }
        std::string lower = entry.name;
        for (char& c : lower) {
            c = lowerAscii(c);
        }
        found.try_emplace(std::move(lower), entry);
    }
    return found;
}

// The folder's subfolder of that name in any letter case, empty when there is none.
std::string subfolder(const std::string& folder, const std::string& lowerName) {
    const auto folders = entriesByLowerName(folder, true);
    const auto found = folders.find(lowerName);
    return found == folders.end() ? std::string() : inFolder(folder, found->second.name);
}

struct ReadTable {
    std::string bytes;
    FileSnapshot snapshot;
    const TableLayout* layout = nullptr;
};

// One market's names: of its tables whose size fits their layout, the newer one (the newer layout when
// both are as new), the other only when the first gives no name.
void readMarket(const std::string& cache, const std::map<std::string, FolderEntry>& files, const TableMarket& market,
                TableNames& names) {
    std::vector<ReadTable> tables;
    for (const TableLayout& layout : kLayouts) {
        std::string lower(market.prefix);
        lower += layout.letter;
        lower += ".tnf";
        const auto file = files.find(lower);
        if (file == files.end()) {
            continue;
        }
        ReadTable table;
        table.layout = &layout;
        if (file->second.size > kTableLimit) {
            continue;
        }
        if (readRegularFile(inFolder(cache, file->second.name), table.bytes, &table.snapshot) == ReadStatus::Ok &&
            fitsLayout(table.bytes.size(), layout)) {
            tables.push_back(std::move(table));
        }
    }
    if (tables.size() == 2 && tables[1].snapshot.modified > tables[0].snapshot.modified) {
        std::swap(tables[0], tables[1]);
    }
    for (const ReadTable& table : tables) {
        if (readTable(table.bytes, *table.layout, market.market, names) > 0) {
            return;
        }
    }
}

// The path's folders with "." and ".." worked out, after its root ("/", "\\", or nothing before "D:").
struct PathParts {
    std::string root;
    std::vector<std::string_view> folders;
};

PathParts partsOf(std::string_view path) {
    PathParts parts;
    const std::size_t first = path.find_first_not_of(kSeparators);
    parts.root = std::string(path.substr(0, first == std::string_view::npos ? path.size() : first));
    path.remove_prefix(parts.root.size());
    while (!path.empty()) {
        const std::size_t end = path.find_first_of(kSeparators);
        const std::string_view part = path.substr(0, end);
        if (part == "..") {
            if (!parts.folders.empty()) {
                parts.folders.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.folders.push_back(part);
        }
        if (end == std::string_view::npos) {
            break;
        }
        path.remove_prefix(end + 1);
    }
    return parts;
}

std::string joined(const PathParts& parts, std::size_t count) {
    std::string path = parts.root;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            path += kSeparator;
        }
        path += parts.folders[i];
    }
    // "D:" alone would name the drive's working folder.
    if (path.empty() || path.back() == ':') {
        path += kSeparator;
    }
    return path;
}

// Each install's names, read at its first use; the slot is made under the lock, filled outside it, so
// one slow install holds up no other.
struct Slot {
    std::once_flag read;
    std::shared_ptr<const StockNames> names;
};

std::shared_ptr<Slot> slotFor(const std::string& install) {
    static std::mutex guard;
    static std::map<std::string, std::shared_ptr<Slot>> slots;
    const std::lock_guard<std::mutex> lock(guard);
    std::shared_ptr<Slot>& slot = slots[install];
    if (!slot) {
        slot = std::make_shared<Slot>();
    }
    return slot;
}

}  // namespace

std::string tdxInstallOf(const std::string& path) {
    if (path.empty()) {
        return {};
    }
    const std::string real = resolvedPath(path);
    const PathParts parts = partsOf(real);
    // The last part is the file itself; the T0002 nearest to it is the one that holds it.
    for (std::size_t i = parts.folders.size(); i-- > 1;) {
        if (sameIgnoringCase(parts.folders[i - 1], "t0002")) {
            if (i - 1 == 0 && parts.root.empty()) {
                return {};  // a relative path that resolvedPath could not make absolute
            }
            return joined(parts, i - 1);
        }
    }
    return {};
}

std::shared_ptr<const StockNames> readStockNames(const std::string& install) {
    auto names = std::make_shared<TableNames>();
    const std::string t0002 = subfolder(install, "t0002");
    const std::string cache = t0002.empty() ? std::string() : subfolder(t0002, "hq_cache");
    if (cache.empty()) {
        return names;
    }
    const auto files = entriesByLowerName(cache, false);
    for (const TableMarket& market : kTableMarkets) {
        readMarket(cache, files, market, *names);
    }
    return names;
}

const std::string* stockNameOf(const StockNames* names, PoolFormat format, const EntryRecord& entry) {
    if (names == nullptr) {
        return nullptr;
    }
    const std::optional<ListedStock> stock = entryStock(format, entry);
    return stock ? names->find(static_cast<char>('0' + static_cast<int>(stock->market)), stock->code) : nullptr;
}

std::shared_ptr<const StockNames> stockNamesFor(const std::string& path) {
    const std::string install = tdxInstallOf(path);
    if (install.empty()) {
        return nullptr;
    }
    const std::shared_ptr<Slot> slot = slotFor(install);
    std::call_once(slot->read, [&] {
        std::shared_ptr<const StockNames> names = readStockNames(install);
        if (!names->empty()) {
            slot->names = std::move(names);
        }
    });
    return slot->names;
}

}  // namespace tessivar
