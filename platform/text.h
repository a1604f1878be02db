#pragma once
// The one place where texts change encoding. Inside the program texts are UTF-8; a pool file's texts are
// GBK as code page 936 spells it, a character being one byte below 0x80 or a lead 0x81-0xFE with a trail
// 0x40-0x7E or 0x80-0xFE (so 0x80, 0xFF and GB18030's four-byte forms are no characters).
// The forms that return bool are strict: false when any part does not convert (the output is then
// unspecified), for texts that decide something. The forms that return the text are for texts that are
// only shown: each byte that starts no character and each character without a counterpart becomes
// U+FFFD, or "?" in GBK.
//
// Wide texts are UTF-16 code units, as the Windows API takes them. A path may name a file with a lone
// surrogate, so UTF-8 here may also spell one (ED A0-BF xx), and every wide path survives the round trip.

#include <cstddef>
#include <string>
#include <string_view>

namespace tessivar {

bool gbkToUtf8(std::string_view gbk, std::string& utf8);
std::string gbkToUtf8(std::string_view gbk);

bool utf8ToGbk(std::string_view utf8, std::string& gbk);
std::string utf8ToGbk(std::string_view utf8);

bool utf8ToWide(std::string_view utf8, std::wstring& wide);
std::wstring utf8ToWide(std::string_view utf8);

// Never fails: a lone surrogate takes its three-byte form.
std::string wideToUtf8(std::wstring_view wide);

// Bytes of the well-formed UTF-8 character that starts at text[at], or 0 when none does (overlong
// forms, surrogates and values past U+10FFFF included).
std::size_t utf8CharLength(std::string_view text, std::size_t at);

// Bytes of the GBK character that starts at text[at], or 0 when none does.
std::size_t gbkCharLength(std::string_view text, std::size_t at);

namespace detail {

// The system's side (text_win.cpp, text_posix.cpp): whole texts of well-formed characters, false when
// one of them has no counterpart.
bool systemGbkToUtf8(std::string_view gbk, std::string& utf8);
bool systemUtf8ToGbk(std::string_view utf8, std::string& gbk);

// systemGbkToUtf8 for many texts in a row: on POSIX one iconv handle, opened at the first text and
// reset before each; on Windows the same calls as systemGbkToUtf8.
class SystemGbkDecoder {
public:
    SystemGbkDecoder() = default;
    SystemGbkDecoder(const SystemGbkDecoder&) = delete;
    SystemGbkDecoder& operator=(const SystemGbkDecoder&) = delete;
    ~SystemGbkDecoder();

    bool convert(std::string_view gbk, std::string& utf8);

private:
    void* handle_ = nullptr;  // the system's converter, once opened
    bool failed_ = false;     // the system has no such converter
};

}  // namespace detail

// gbkToUtf8 for many texts in a row, as a listing of thousands of pools needs it: the system's converter
// stays open and the buffers are reused. Every result is gbkToUtf8's for the same text.
class GbkToUtf8 {
public:
    bool convert(std::string_view gbk, std::string& utf8);
    // The shown form; valid until the next call on this object. An ASCII text comes back as it is.
    std::string_view shown(std::string_view gbk);

private:
    detail::SystemGbkDecoder system_;
    std::string out_;
    std::string piece_;
};

}  // namespace tessivar
