#include <gtest/gtest.h>

#include <string>

#include "pools/pool_catalogue.h"

namespace tessivar {
namespace {

struct ExtensionCase {
    std::string path;
    bool accepted;
};

TEST(HasXmlExtension, JudgesTheTextAfterTheLastDot) {
    const ExtensionCase cases[] = {
        {"D:\\pools\\a.xml", true},
        {"D:\\pools\\a.XML", true},
        {"a.Xml", true},
        {".xml", true},
        {"/home/user/pools.v2/zxg.xml", true},
        {"a.xml.bak", false},
        {"a.", false},
        {"a.xm", false},
        {"a.xmll", false},
        {"a.x ml", false},
        {"D:\\x.xml\\pool", false},
        // Without a "." the whole path is compared.
        {"xml", true},
        {"XmL", true},
        {"axml", false},
        {"", false},
        // A UTF-8 name: the byte before the "." ends a three-byte character and must not hide the ".".
        {"D:/\xE6\xB1\xA0.xml", true},
        // A GBK name: the second byte of a double-byte character is never a ".".
        {"D:\\\xD7\xD4\xD1\xA1.XML", true},
    };
    for (const ExtensionCase& c : cases) {
        EXPECT_EQ(hasXmlExtension(c.path), c.accepted) << "path: " << c.path;
    }
}

}  // namespace
}  // namespace tessivar
