#pragma once
// The byte-level pieces of the document reader: one table of byte classes, the one test for the first
// byte of a two-byte character, comment removal, and the tag and content scanner. Internal to xml/.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
    ParseStatus status = ParseStatus::Ok;
    std::size_t pos = 0;
};

// Steps over the characters of bytes from at, as TextPosition counts them.
void stepOver(std::string_view bytes, TextPosition& at);

// The comments taken out of a text, so that an offset into what is left maps back to the bytes given,
// and a place in what is left to its line and column there.
class CommentCuts {
public:
    void add(std::size_t keptPos, std::string_view comment);
    [[nodiscard]] std::size_t original(std::size_t keptPos) const;
    // The line and column in the bytes given of keptPos in kept, the text the comments were cut from.
    [[nodiscard]] TextPosition position(std::string_view kept, std::size_t keptPos) const;

private:
    struct Cut {
        std::size_t keptPos = 0;
        std::size_t removed = 0;  // bytes removed up to and with this cut
        TextPosition span;        // the comment stepped over from line 0, column 0
    };
    std::vector<Cut> cuts_;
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

// The tag just scanned. Its attributes stand at the end of the attribute list that the scanner
// fills, from attrBegin on; a bare name has the value "1".
struct Tag {
    std::uint32_t nameBegin = 0;  // after the "<"; an end tag's name keeps its "/"
    std::uint32_t nameSize = 0;
    std::size_t start = 0;  // of the "<"
    std::size_t attrBegin = 0;
    bool emptyElement = false;
    bool blankBefore = false;  // nothing but blanks between where the scan began and the "<"
};

// The character data after a tag: a range of the text, or of the scanner's scratch when a skipped
// "<!...>" construct split it. Already trimmed.
struct Content {
    std::size_t begin = 0;
    std::size_t size = 0;
    bool inScratch = false;
    bool isCdata = false;
    // More than one piece: text and a CDATA section, two sections, or text on both sides of a skipped
    // "<!...>". Such content is kept as it stands instead.
    bool mixed = false;
};

// Whether [begin, end) of text holds character data beside the "<!...>" and "<?...>" constructs the
// reader passes over: a byte other than a blank outside them, or a CDATA section. quoted: a construct
// ends at a ">" outside double quotes, as between tags; else at the first ">", as in content.
bool holdsText(std::string_view text, std::size_t begin, std::size_t end, bool quoted);

class TagScanner {
public:
    using Attribute = Document::Attribute;
    using Slice = Document::Slice;

    // Attributes go straight into out, the document's list; one is the value of a bare name.
    TagScanner(std::string_view text, bool simpleTags, RecordArray<Attribute>& out, Slice one)
        : p_(reinterpret_cast<const Byte*>(text.data())), n_(text.size()), simple_(simpleTags), out_(out), one_(one) {}

    enum class Scan { Tag, TextEnded, Failed };
    // The next tag from the current position; bytes before it and "<!...>", "<?...>" are passed over.
    Scan next(Tag& tag, Fault& fault);
    // The content from the current position up to the "<" of the next tag, which stays for next.
    // Only a start tag keeps it: wanted is false after an end tag.
    bool content(bool wanted, Content& out, Fault& fault);

    [[nodiscard]] std::string_view scratch() const { return scratch_; }
    // Where the next tag or content is read from; a check of a text moves past a passage it has
    // proved by other means.
    [[nodiscard]] std::size_t position() const { return pos_; }
    void moveTo(std::size_t pos) { pos_ = pos; }
    [[nodiscard]] std::string_view text(std::size_t begin, std::size_t size) const {
        return {reinterpret_cast<const char*>(p_) + begin, size};
    }

private:
    bool scanSimple(std::size_t start, Tag& tag);
    bool parseGeneral(std::size_t start, std::size_t end, Tag& tag, Fault& fault);
    bool parseAttributes(std::size_t begin, std::size_t end, Tag& tag, Fault& fault);
    static constexpr std::size_t kPairwise = 16;

    // Adds a to the tag's attributes unless its name is taken (then false, nothing added). Inline
    // for the usual case, a name whose bits no earlier name of the tag has.
    bool addUnique(const Tag& tag, const Attribute& a) {
        const std::size_t count = out_.size() - tag.attrBegin;
        if (count + 1 < kPairwise) {
            const std::uint8_t bits = nameBits(a.name);
            const std::uint64_t mask = std::uint64_t{1} << bits;
            if ((seen_ & mask) == 0) {
                seen_ |= mask;
                bits_[count] = bits;
                out_.push_back(a);
                return true;
            }
        }
        return addChecked(tag, a, count);
    }
    bool addChecked(const Tag& tag, const Attribute& a, std::size_t count);
    void startTag(const Tag& tag);
    // Six bits of a name from its first eight bytes and its size: names that differ there never
    // need a byte-by-byte comparison.
    [[nodiscard]] std::uint8_t nameBits(Slice name) const {
        std::uint64_t word = 0;
        if (n_ - name.begin >= 8) {
            std::memcpy(&word, p_ + name.begin, 8);
            if (name.size < 8) {
                word &= (std::uint64_t{1} << (8 * name.size)) - 1;
            }
        } else {
            for (std::uint32_t k = 0; k < name.size && k < 8; ++k) {
                word |= std::uint64_t{p_[name.begin + k]} << (8 * k);
            }
        }
        return static_cast<std::uint8_t>(((word + name.size) * 0x9E3779B97F4A7C15ULL) >> 58);
    }
    void rehash(const Tag& tag, std::size_t slots);
    [[nodiscard]] std::string_view nameOf(const Attribute& a) const { return text(a.name.begin, a.name.size); }

    const Byte* p_;
    std::size_t n_;
    bool simple_;
    RecordArray<Attribute>& out_;
    Slice one_;
    std::size_t pos_ = 0;
    std::string scratch_;
    // The duplicate check of a tag's names: a few bits of each name first, and for a tag with many
    // attributes a hash table, so that it stays linear.
    std::array<std::uint8_t, kPairwise> bits_{};
    std::uint64_t seen_ = 0;
    std::vector<std::uint32_t> slots_;
};

}  // namespace tessivar::docread
