/*
 * Checks which elements of a pools file are listed as pools, and with what position, element name,
 * id, type and text. A table of small XML texts drives the main test: each text is written to one
 * path in a temporary folder, loaded under the format its case names, and compared with the pools
 * the case expects. The other two tests cover a file that does not exist and a path with Chinese
 * characters, which a table of contents cannot express.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pool_test_support.h"
#include "pools/pool_catalogue.h"
#include "support/temp_dir.h"

namespace tessivar {
namespace {

using testing::ExpectedPool;
using testing::LoadedCatalogue;
using testing::loadFromPath;

// 自选股 and 短线观察 in GBK.
const std::string kZxg = "\xD7\xD4\xD1\xA1\xB9\xC9";
const std::string kDxgc = "\xB6\xCC\xCF\xDF\xB9\xDB\xB2\xEC";

// One XML text, the layout it is read as, and the pools that must come out. An empty pools list is
// a real expectation: the load must list nothing, whether the file is well formed or not.
struct CatalogueCase {
    const char* name;
    // Handed to the load as it is and not worked out from the XML, so a case can read a text under
    // the other layout's rules.
    PoolFormat format;
    std::string xml;
    // In document order, with the fields position, element name, id, type and text.
    std::vector<ExpectedPool> pools;
};

// Both layouts number elements from @1 at the root. In the first case a, b and cells are children
// 1 to 3 of blocks, so the pool after the type 1 cell is @1/@1/@3/@3: the cell that is no pool
// still takes a number. The comment before the root takes none.
std::vector<CatalogueCase> catalogueCases() {
    const PoolFormat tdx = PoolFormat::Tdx;
    const PoolFormat dzh = PoolFormat::Dzh;
    // Tdx pools have type 8 and sit in the first cells under the root's first child; dzh pools
    // have type 200 and sit in the first cells directly under the root. The element's own name is
    // free: cell, pool and c are all listed. The malformed case lacks the closing root tag and
    // gives no pool, not even the complete one before the error. The last text is a good dzh file,
    // so its empty result comes from the format value alone.
    return {
        {"tdx pools among other cells: positions count every cell",
         tdx,
         "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<!-- pools -->\r\n"
         "<root><blocks><a/><b/><cells>"
         "<cell id=\"11\" type=\"8\" text=\"" +
             kZxg +
             "\"><head/><stk setcode=\"0\" code=\"000001\"/></cell>"
             "<cell id=\"2\" type=\"1\" text=\"all\"/>"
             "<pool id=\"12\" type=\"8\" text=\"" +
             kDxgc + "\"/></cells></blocks></root>",
         {{"@1/@1/@3/@1", "cell", "11", "8", kZxg}, {"@1/@1/@3/@3", "pool", "12", "8", kDxgc}}},
        {"dzh pools under the root's cells",
         dzh,
         "<dzh><config/><cells><c id=\"1\" type=\"100\" text=\"x\"/><c id=\"1001\" type=\"200\" text=\"" + kZxg +
             "\"><item label=\"SH600519\"/></c></cells></dzh>",
         {{"@1/@2/@2", "c", "1001", "200", kZxg}}},
        {"tdx: a cells element outside the root's first child is not looked at",
         tdx,
         "<root><blocks><other/></blocks><cells><cell id=\"1\" type=\"8\" text=\"a\"/></cells></root>",
         {}},
        {"tdx: the catalogue is the root's first child, not a later one",
         tdx,
         "<root><blocks/><more><cells><cell id=\"1\" type=\"8\" text=\"a\"/></cells></more></root>",
         {}},
        {"dzh: a cells element one level deeper is not looked at",
         dzh,
         "<dzh><blocks><cells><cell id=\"1\" type=\"200\" text=\"a\"/></cells></blocks></dzh>",
         {}},
        {"a tdx pool type read as dzh is no pool",
         dzh,
         "<dzh><cells><cell id=\"1\" type=\"8\" text=\"a\"/></cells></dzh>",
         {}},
        {"a dzh pool type read as tdx is no pool",
         tdx,
         "<root><blocks><cells><cell id=\"1\" type=\"200\" text=\"a\"/></cells></blocks></root>",
         {}},
        {"only the first cells element is walked",
         tdx,
         "<root><blocks><cells><cell id=\"1\" type=\"8\" text=\"first\"/></cells>"
         "<cells><cell id=\"2\" type=\"8\" text=\"second\"/></cells></blocks></root>",
         {{"@1/@1/@1/@1", "cell", "1", "8", "first"}}},
        {"the cells name is case-sensitive",
         tdx,
         "<root><blocks><Cells><cell id=\"1\" type=\"8\" text=\"a\"/></Cells>"
         "<CELLS><cell id=\"2\" type=\"8\" text=\"b\"/></CELLS>"
         "<cells><cell id=\"3\" type=\"8\" text=\"c\"/></cells></blocks></root>",
         {{"@1/@1/@3/@1", "cell", "3", "8", "c"}}},
        {"the pool type is compared byte for byte",
         tdx,
         "<root><blocks><cells><cell id=\"1\" type=\"08\" text=\"a\"/><cell id=\"2\" type=\" 8\" text=\"b\"/>"
         "<cell id=\"3\" type=\"8 \" text=\"c\"/><cell id=\"4\" type=\"80\" text=\"d\"/></cells></blocks></root>",
         {}},
        {"empty id and text still give a line",
         tdx,
         "<root><blocks><cells><cell id=\"\" type=\"8\" text=\"\"/></cells></blocks></root>",
         {{"@1/@1/@1/@1", "cell", "", "8", ""}}},
        {"a missing attribute is empty, never the previous cell's value",
         tdx,
         "<root><blocks><cells><cell id=\"1\" type=\"8\" text=\"a\"/><cell type=\"8\"/>"
         "<cell id=\"3\" text=\"not a pool\"/></cells></blocks></root>",
         {{"@1/@1/@1/@1", "cell", "1", "8", "a"}, {"@1/@1/@1/@2", "cell", "", "8", ""}}},
        {"attribute values come out unescaped",
         dzh,
         "<dzh><cells><cell id=\"&lt;1&gt;\" type=\"200\" text=\"A&amp;B &quot;x&quot;\"/></cells></dzh>",
         {{"@1/@1/@1", "cell", "<1>", "200", "A&B \"x\""}}},
        {"positions beyond nine are written in full",
         dzh,
         "<dzh><cells><c/><c/><c/><c/><c/><c/><c/><c/><c/><c/><c id=\"7\" type=\"200\" text=\"a\"/></cells></dzh>",
         {{"@1/@1/@11", "c", "7", "200", "a"}}},
        {"a cells element without children", tdx, "<root><blocks><cells/></blocks></root>", {}},
        {"a root without children", dzh, "<dzh/>", {}},
        {"a malformed file", dzh, "<dzh><cells><c id=\"1\" type=\"200\" text=\"a\"/></cells>", {}},
        {"no known format",
         static_cast<PoolFormat>(3),
         "<dzh><cells><c id=\"1\" type=\"200\" text=\"a\"/></cells></dzh>",
         {}},
    };
}

// The cases share one path, so each load must reflect the bytes just written and carry nothing
// over from the case before.
TEST(LoadPoolCatalogue, ListsThePoolsOfEachLayout) {
    testing::TempDir dir;
    const std::string path = dir.file("pools.xml");
    for (const CatalogueCase& c : catalogueCases()) {
        // The comparison happens inside a helper, so without this trace a failure would not tell
        // which case it belongs to.
        SCOPED_TRACE(c.name);
        testing::writeBytes(path, c.xml);
        const LoadedCatalogue loaded = loadFromPath(path, c.format);
        testing::expectPools(loaded, c.pools);
    }
}

// The folder is new and gone.xml is not created in it, so the load meets a missing file. The
// outcome must be the same as for a file without pools.
TEST(LoadPoolCatalogue, MissingFileEmptiesListAndTable) {
    testing::TempDir dir;
    const LoadedCatalogue loaded = loadFromPath(dir.file("gone.xml"), PoolFormat::Tdx);
    testing::expectPools(loaded, {});
}

TEST(LoadPoolCatalogue, ReadsAPathWithChineseCharacters) {
    testing::TempDir dir;
    // 状态池.xml in UTF-8, the spelling a path has inside the program.
    const std::string path = dir.file("\xE7\x8A\xB6\xE6\x80\x81\xE6\xB1\xA0.xml");
    // The text holds one pool, so an empty list here could only mean that the file was not read.
    testing::writeBytes(path, "<dzh><cells><c id=\"1\" type=\"200\" text=\"a\"/></cells></dzh>");
    testing::expectPools(loadFromPath(path, PoolFormat::Dzh), {{"@1/@1/@1", "c", "1", "200", "a"}});
}

}  // namespace
}  // namespace tessivar
