#include <gtest/gtest.h>

#include <string_view>

#include "xml/xml_escape.h"

namespace tessivar {
namespace {

struct Conversion {
    std::string_view in;
    std::string_view out;
};

// GBK: "\xD7\xB4" is 状; "\x81\x26" is a character whose second byte is "&", "\x81\x3C" one with "<".
const Conversion kEscapes[] = {
    {"", ""},
    {"plain 600000", "plain 600000"},
    {"<>&'\"", "&lt;&gt;&amp;&apos;&quot;"},
    {"A&B", "A&amp;B"},
    {"&#65;", "&amp;#65;"},
    {"\xD7\xB4<", "\xD7\xB4&lt;"},
    {"\x81&\x81<", "\x81&\x81<"},
    {"x\x81", "x\x81"},  // a first byte at the very end is copied alone
    {"\x80&", "\x80&amp;"},
};

const Conversion kUnescapes[] = {
    {"", ""},
    {"&lt;&gt;&amp;&apos;&quot;", "<>&'\""},
    {"A&amp;B", "A&B"},
    {"say &quote;hi&quote;", "say \"hi\""},
    {"&#65;&#x41;&nbsp;", "&#65;&#x41;&nbsp;"},
    {"&amp;lt;", "&lt;"},
    {"a;b", "a;b"},
    {"&lt", "&lt"},                    // never completed
    {"&am&amp;", "&am&"},              // a new ampersand breaks the first collection
    {"&l\xD7\xB4t;", "&l\xD7\xB4t;"},  // so does a two-byte character
    {"\x81&amp;", "\x81&amp;"},        // "&" as a second byte starts nothing
    {"\xD7\xB4&gt;", "\xD7\xB4>"},
};

TEST(EscapeText, Table) {
    for (const Conversion& c : kEscapes) {
        EXPECT_EQ(escapeText(c.in), c.out) << c.in;
    }
}

TEST(UnescapeText, Table) {
    for (const Conversion& c : kUnescapes) {
        EXPECT_EQ(unescapeText(c.in), c.out) << c.in;
    }
}

TEST(EscapeText, UnescapeUndoesIt) {
    for (std::string_view text : {"<a & 'b' \"c\">", "&#65;&quote;", "\xD7\xB4&\xCC\xAC", "&amp;"}) {
        EXPECT_EQ(unescapeText(escapeText(text)), text);
    }
}

}  // namespace
}  // namespace tessivar
