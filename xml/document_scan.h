#pragma once
// The byte-level pieces of the document reader: one table of byte classes, the one test for the first
// byte of a two-byte character, comment removal, and the tag and content scanner. Internal to xml/.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xml/document.h"

namespace tessivar::docread {

using Byte = unsigned char;

// Every byte above 0x80 starts a two-byte character that is taken whole, whatever its second byte.
constexpr bool isLead(Byte c) {
    return c > 0x80;
}

// Byte classes as bits, so that each scanning loop stops on its own mask of one table.
enum : Byte {
    kLead = 1,      // above 0x80
    kQuote = 2,     // "
    kLess = 4,      // <
    kGreater = 8,   // >
    kSlash = 16,    // /
    kTrim = 32,     // space, tab, CR, LF: trimmed from contents
    kNameByte = 64  // taken into a name by the fast tag path without a second look
};
inline constexpr Byte kTagStop = kLead | kQuote | kLess | kGreater | kSlash;
inline constexpr Byte kQuotedStop = kLead | kQuote;
inline constexpr Byte kContentStop = kLead | kLess | kGreater;

constexpr std::array<Byte, 256> makeByteClasses() {
    std::array<Byte, 256> t{};
    for (int c = 0x81; c < 256; ++c) {
        t[c] = kLead;
    }
    t['"'] = kQuote;
    t['<'] = kLess;
    t['>'] = kGreater;
    t['/'] = kSlash;
    for (const Byte c : {' ', '\t', '\r', '\n'}) {
        t[c] = kTrim;
    }
    // No blank or control byte, no markup, no "=", no "/" and nothing above 0x7F.
    for (int c = 0x21; c < 0x7F; ++c) {
        if (c != '"' && c != '<' && c != '>' && c != '/' && c != '=') {
            t[c] = static_cast<Byte>(t[c] | kNameByte);
        }
    }
    return t;
}
inline constexpr std::array<Byte, 256> kByteClass = makeByteClasses();

// Where the reader stopped on a fault, as an offset into the text it scans.
struct Fault {
    ReadStatus status = ReadStatus::Ok;
    std::size_t pos = 0;
};

// The comments taken out of a text, so that an offset into what is left maps back to the bytes given.
class CommentCuts {
public:
    void add(std::size_t keptPos, std::size_t removed);
    [[nodiscard]] std::size_t original(std::size_t keptPos) const;

private:
    std::vector<std::pair<std::size_t, std::size_t>> cuts_;  // kept position, bytes removed up to there
};

// Whether "<!--" occurs anywhere, at a character boundary or not; cheap, to skip the copy.
bool mayHoldComment(std::string_view text);
// The text with every comment left out, from "<!--" through the next "-->" (or to the end).
std::string removeComments(std::string_view text, CommentCuts& cuts);

// The first position of marker at a character boundary from from on, or npos; a first byte right
// at the end sets lonelyLead.
std::size_t findMarker(const Byte* p, std::size_t n, std::size_t from, std::string_view marker, bool& lonelyLead);

// The [begin, end) range of s without surrounding spaces, tabs, CRs and LFs; a second byte is never
// taken for one of them.
std::pair<std::size_t, std::size_t> trimmedRange(const Byte* s, std::size_t n);

// One attribute of a tag, as offsets into the text; a bare name has the value "1".
struct TagAttribute {
    std::uint32_t nameBegin;
    std::uint32_t nameSize;
    std::uint32_t valueBegin;
    std::uint32_t valueSize;
    bool bare;
};

struct Tag {
    std::uint32_t nameBegin = 0;  // after the "<"; an end tag's name keeps its "/"
    std::uint32_t nameSize = 0;
    std::size_t start = 0;  // of the "<"
    bool emptyElement = false;
    std::vector<TagAttribute> attributes;
};

// The character data after a tag: a range of the text, or of the scanner's scratch when a skipped
// "<!...>" construct split it. Already trimmed.
struct Content {
    std::size_t begin = 0;
    std::size_t size = 0;
    bool inScratch = false;
    bool isCdata = false;
};

class TagScanner {
public:
    TagScanner(std::string_view text, bool simpleTags)
        : p_(reinterpret_cast<const Byte*>(text.data())), n_(text.size()), simple_(simpleTags) {}

    enum class Scan { Tag, TextEnded, Failed };
    // The next tag from the current position; bytes before it and "<!...>", "<?...>" are passed over.
    Scan next(Tag& tag, Fault& fault);
    // The content from the current position up to the "<" of the next tag, which stays for next.
    // Only a start tag keeps it: wanted is false after an end tag.
    bool content(bool wanted, Content& out, Fault& fault);

    [[nodiscard]] std::string_view scratch() const { return scratch_; }
    [[nodiscard]] std::string_view text(std::size_t begin, std::size_t size) const {
        return {reinterpret_cast<const char*>(p_) + begin, size};
    }

private:
    bool scanSimple(std::size_t start, Tag& tag);
    bool parseGeneral(std::size_t start, std::size_t end, Tag& tag, Fault& fault);
    bool parseAttributes(std::size_t begin, std::size_t end, Tag& tag, Fault& fault);
    // Adds a to the tag's list unless its name is taken (then false, nothing added).
    bool addUnique(Tag& tag, const TagAttribute& a);
    void rehash(const Tag& tag, std::size_t slots);
    [[nodiscard]] std::string_view nameOf(const TagAttribute& a) const { return text(a.nameBegin, a.nameSize); }

    const Byte* p_;
    std::size_t n_;
    bool simple_;
    std::size_t pos_ = 0;
    std::string scratch_;
    // Names of a tag with many attributes, by hash: keeps the duplicate check linear.
    std::vector<std::uint32_t> slots_;
};

}  // namespace tessivar::docread
