// Every input is taken as GBK, as UTF-8 and as wide units. What must hold:
// - a shown text is well-formed UTF-8 (or, in GBK, well-formed GBK), and equals the strict result
//   whenever the strict form succeeds;
// - one converter kept over every input gives the results of a conversion opened for each;
// - what converts strictly comes back as it was: GBK from UTF-8 reads back as the same UTF-8, and any
//   wide text, lone surrogates included, survives UTF-8 and back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace {

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

bool wellFormed(std::string_view text, std::size_t (*length)(std::string_view, std::size_t)) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = length(text, i);
        if (n == 0) {
            return false;
        }
        i += n;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessivar;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::string shown = gbkToUtf8(bytes);
    check(wellFormed(shown, utf8CharLength));
    std::string utf8;
    const bool strict = gbkToUtf8(bytes, utf8);
    if (strict) {
        check(utf8 == shown);
    }
    static GbkToUtf8 kept;
    std::string together;
    check(kept.convert(bytes, together) == strict && (!strict || together == utf8));
    check(kept.shown(bytes) == shown);

    const std::string gbkShown = utf8ToGbk(bytes);
    check(wellFormed(gbkShown, gbkCharLength));
    std::string gbk;
    if (utf8ToGbk(bytes, gbk)) {
        check(gbk == gbkShown);
        std::string back;
        check(gbkToUtf8(gbk, back) && back == bytes);
    }

    std::wstring wide;
    const std::wstring wideShown = utf8ToWide(bytes);
    if (utf8ToWide(bytes, wide)) {
        check(wide == wideShown && wideToUtf8(wide) == bytes);
    }
    std::wstring units;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        units += static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
    }
    std::wstring again;
    check(utf8ToWide(wideToUtf8(units), again) && again == units);
    return 0;
}
