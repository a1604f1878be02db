// A transfer rewrites the whole target file: the text a trader keeps beside the entries of the target
// pool, and in a pool beside it, comes through every mode byte for byte.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/temp_dir.h"
#include "transfer/transfer.h"
#include "transfer/transfer_fixture.h"

namespace tessivar {
namespace {

using testing::entriesOfBytes;
using testing::poolFile;
using testing::poolPath;
using testing::poolRow;
using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

std::string entry(PoolFormat format, const std::string& code) {
    return format == PoolFormat::Tdx ? "<stk setcode=\"1\" code=\"" + code + "\"/>"
                                     : "<stk p=\"1\" t=\"x\" label=\"" + code + "\"/>";
}

// 备注 is \xB1\xB8\xD7\xA2 in GBK. Entries A and B have text after them; the bystander pool's entry Z
// has text and a CDATA section after it.
std::string target(PoolFormat f) {
    return "memo&amp;<![CDATA[ x ]]>" + entry(f, "A") + "after A \xB1\xB8\xD7\xA2" + entry(f, "B") + "&lt;B&gt;";
}
std::string bystander(PoolFormat f) {
    return entry(f, "Z") + "z\xB1\xB8<![CDATA[c]]>";
}

const std::string kHead = ">memo&amp;<![CDATA[ x ]]>\r\n";
const std::string kHeadWithA = ">memo&amp;<![CDATA[ x ]]> after A \xB1\xB8\xD7\xA2\r\n";
const std::string kHeadWithAB = ">memo&amp;<![CDATA[ x ]]> after A \xB1\xB8\xD7\xA2 &lt;B&gt;\r\n";
const std::string kAfterAB = "\"A\"/>after A \xB1\xB8\xD7\xA2 &lt;B&gt;\r\n";
// The last entry's text stands before the copies that follow it.
const std::string kAfterB = "\"B\"/>&lt;B&gt;\r\n";
const std::string kAfterZ = "\"Z\"/>z\xB1\xB8<![CDATA[c]]>\r\n";

struct TransferCase {
    const char* what;
    PoolFormat format;
    MergeMode mode;
    std::vector<std::string> kept;   // in the target file as written, each byte for byte
    std::vector<std::string> codes;  // of the target pool's entries afterwards
};

// The source pool holds A and C. Append moves an entry the source holds too to the end, as a copy:
// the text after it stays where it stood, and so joins the pool's own.
const TransferCase kCases[] = {
    {"append keeps the text where it stood",
     PoolFormat::Tdx,
     MergeMode::Append,
     {kHeadWithA, kAfterB, kAfterZ},
     {"B", "A", "C"}},
    {"overwrite keeps the entries' text in the pool",
     PoolFormat::Tdx,
     MergeMode::Overwrite,
     {kHeadWithAB, kAfterZ},
     {"A", "C"}},
    {"intersect keeps the text after a kept entry",
     PoolFormat::Tdx,
     MergeMode::Intersect,
     {kHead, kAfterAB, kAfterZ},
     {"A"}},
    {"append into a 大智慧 file", PoolFormat::Dzh, MergeMode::Append, {kHeadWithA, kAfterB, kAfterZ}, {"B", "A", "C"}},
    {"intersect in a 大智慧 file", PoolFormat::Dzh, MergeMode::Intersect, {kHead, kAfterAB, kAfterZ}, {"A"}},
};

std::vector<std::string> codesOf(const std::string& bytes, const std::string& path) {
    std::vector<std::string> codes;
    for (const std::string& seen : entriesOfBytes(bytes, path)) {
        const std::size_t at = seen.rfind('=');
        codes.push_back(at == std::string::npos ? seen : seen.substr(at + 1));
    }
    return codes;
}

class MixedTransfer : public ::testing::TestWithParam<TransferCase> {};

TEST_P(MixedTransfer, KeepsTheTextBesideTheEntries) {
    const TransferCase& c = GetParam();
    TempDir dir;
    const std::string targetPath = dir.file("target.xml");
    const std::string sourcePath = dir.file("source.xml");
    writeBytes(targetPath, poolFile(c.format, {target(c.format), bystander(c.format)}));
    writeBytes(sourcePath, poolFile(c.format, {entry(c.format, "A") + entry(c.format, "C")}));

    ASSERT_EQ(transferPool(c.format, poolRow(c.format, targetPath, 1), poolRow(c.format, sourcePath, 1), c.mode),
              TransferResult::Done);
    const std::string after = readBytes(targetPath);
    for (const std::string& kept : c.kept) {
        EXPECT_NE(after.find(kept), std::string::npos) << kept << "\nnot in\n" << after;
    }
    EXPECT_EQ(codesOf(after, poolPath(c.format, 1)), c.codes);
}

INSTANTIATE_TEST_SUITE_P(Cases, MixedTransfer, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TransferCase>& info) {
                             return tessivar::testing::caseName(info.param.what);
                         });

}  // namespace
}  // namespace tessivar
