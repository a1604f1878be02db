// The text conversions: the pool files' GBK, UTF-8 and the wide texts of the Windows API, each strict
// (for what decides) and replacing (for what is shown).

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/file_io.h"
#include "platform/text.h"
#include "support/temp_dir.h"

namespace tessivar {
namespace {

const std::string kBad = "\xEF\xBF\xBD";  // U+FFFD

std::wstring units(std::initializer_list<unsigned> list) {
    std::wstring w;
    for (unsigned u : list) {
        w += static_cast<wchar_t>(u);
    }
    return w;
}

TEST(Text, GbkToUtf8) {
    struct Case {
        const char* name;
        std::string gbk;
        bool converts;
        std::string shown;
    };
    const Case cases[] = {
        {"empty", "", true, ""},
        {"ASCII with controls", std::string("a\tb\0c", 5), true, std::string("a\tb\0c", 5)},
        {"pool line",
         "ID\xA3\xBA"
         "11\t\xD7\xB4\xCC\xAC\xB3\xD8",
         true, "ID：11\t状态池"},
        {"lead byte cut off at the end", "\xD7\xD4\xD7", false, "自" + kBad},
        {"lead byte with no trail", "\x81\x30x\xD7\xD4", false, kBad + "0x自"},
        {"four-byte GB18030 form", "\x81\x30\x81\x30", false, kBad + "0" + kBad + "0"},
        {"0x80, 0xFF", "\x80\xFFx", false, kBad + kBad + "x"},
#ifndef _WIN32
        // Windows's table gives every such pair a private-use character.
        {"well formed but unassigned",
         "a\xD7\xFA"
         "b\xD7\xD4",
         false, "a" + kBad + "b自"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string utf8;
        EXPECT_EQ(gbkToUtf8(c.gbk, utf8), c.converts);
        if (c.converts) {
            EXPECT_EQ(utf8, c.shown);
        }
        EXPECT_EQ(gbkToUtf8(c.gbk), c.shown);
    }
}

// A listing converts thousands of names through one converter: a text the system refused half-way must
// not change the next one's result, nor may a long text or a reused buffer.
TEST(Text, OneConverterGivesThePerTextResults) {
    std::string longText;
    for (int k = 0; k < 700; ++k) {
        longText += "\xD7\xB4\xCC\xAC";  // 状态, past the system side's 1024-byte buffer
    }
    const std::string texts[] = {
        "",
        "ID:11",
        "\xD7\xD4\xD1\xA1",
        "\xD7\xD4\xD7",
        "\x81\x30x\xD7\xD4",
        "\x80\xFFx",
        "a\xD7\xFA"
        "b\xD7\xD4",
        "\xD7\xFA",
        "\xB3\xD8",
        longText,
        longText + "\xD7\xFA" + longText,
        "\xD7\xD4",
    };
    GbkToUtf8 converter;
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t k = 0; k < std::size(texts); ++k) {
            const std::string& gbk = texts[pass == 0 ? k : std::size(texts) - 1 - k];
            SCOPED_TRACE(gbk.substr(0, 12));
            std::string alone;
            std::string together = "left over";
            const bool converts = gbkToUtf8(gbk, alone);
            EXPECT_EQ(converter.convert(gbk, together), converts);
            if (converts) {
                EXPECT_EQ(together, alone);
            }
            EXPECT_EQ(std::string(converter.shown(gbk)), gbkToUtf8(gbk));
        }
    }
}

TEST(Text, Utf8ToGbk) {
    struct Case {
        const char* name;
        std::string utf8;
        bool converts;
        std::string shown;
    };
    const Case cases[] = {
        {"empty", "", true, ""},
        {"GBK characters", "ID：状态池 自选", true, "ID\xA3\xBA\xD7\xB4\xCC\xAC\xB3\xD8 \xD7\xD4\xD1\xA1"},
        {"Hangul, outside GBK", "a한b", false, "a?b"},
        {"a character past the BMP", "😀自", false, "?\xD7\xD4"},
        {"euro sign, a lone 0x80 in code page 936", "€", false, "?"},
        {"not UTF-8", "a\xFF\xE8\x87", false, "a???"},
        {"lone surrogate", "\xED\xA0\x80", false, "???"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string gbk;
        EXPECT_EQ(utf8ToGbk(c.utf8, gbk), c.converts);
        if (c.converts) {
            EXPECT_EQ(gbk, c.shown);
            std::string back;
            EXPECT_TRUE(gbkToUtf8(gbk, back));
            EXPECT_EQ(back, c.utf8);
        }
        EXPECT_EQ(utf8ToGbk(c.utf8), c.shown);
    }
}

// Wide texts are what every path and caption becomes on Windows; a file name may hold a lone
// surrogate, which must come back as the same name.
TEST(Text, Utf8AndWide) {
    struct Case {
        const char* name;
        std::string utf8;
        bool converts;  // and wideToUtf8 gives utf8 back
        std::wstring shown;
    };
    const Case cases[] = {
        {"empty", "", true, L""},
        {"BMP", "a状态池", true, units({'a', 0x72B6, 0x6001, 0x6C60})},
        {"past the BMP: a pair", "😀", true, units({0xD83D, 0xDE00})},
        {"lone high surrogate", "a\xED\xA0\x80", true, units({'a', 0xD800})},
        {"lone low surrogate", "\xED\xB0\x80z", true, units({0xDC00, 'z'})},
        {"high then low, each alone, in reverse", "\xED\xB0\x80\xED\xA0\x80", true, units({0xDC00, 0xD800})},
        {"a pair spelt as two surrogates", "\xED\xA0\xBD\xED\xB8\x80", false, units({0xFFFD, 0xFFFD, 0xFFFD, 0xDE00})},
        {"overlong", "a\xC0\xAF", false, units({'a', 0xFFFD, 0xFFFD})},
        {"cut short", "\xE8\x87", false, units({0xFFFD, 0xFFFD})},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false, units({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring wide;
        EXPECT_EQ(utf8ToWide(c.utf8, wide), c.converts);
        if (c.converts) {
            EXPECT_EQ(wide, c.shown);
            EXPECT_EQ(wideToUtf8(wide), c.utf8);
        }
        EXPECT_EQ(utf8ToWide(c.utf8), c.shown);
    }
}

#ifdef _WIN32

// A file whose name holds a lone surrogate is found under the spelling the seam gives its path.
TEST(Text, PathWithALoneSurrogateNamesItsFile) {
    const std::string relative = "p\xED\xA0\x80.xml";
    const std::string absolute = absolutePath(relative);
    EXPECT_NE(absolute, relative);
    EXPECT_TRUE(absolute.ends_with("\\" + relative)) << absolute;

    testing::TempDir dir;
    const std::filesystem::path file = dir.path() / units({'p', 0xD800, '.', 'x', 'm', 'l'});
    {
        std::FILE* f = _wfopen(file.c_str(), L"wb");
        if (f == nullptr) {
            GTEST_SKIP() << "this file system takes no such name (Wine's does not)";
        }
        std::fputs("<a/>", f);
        std::fclose(f);
    }
    const std::string path = wideToUtf8(file.native());
    std::string bytes;
    EXPECT_EQ(readRegularFile(path, bytes), ReadStatus::Ok);
    EXPECT_EQ(bytes, "<a/>");
    EXPECT_EQ(absolutePath(path), path);
}

#endif

}  // namespace
}  // namespace tessivar
