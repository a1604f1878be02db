// The byte scanner for status-pool files. Every byte above 0x80 starts a two-byte character that is
// taken whole, so no second byte is ever mistaken for markup. Nothing recurses over the depth of the
// document: open elements live on an explicit stack.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xml/xml_text.h"

namespace tessivar {

namespace {

using Byte = unsigned char;

constexpr bool isLead(Byte c) {
    return c > 0x80;
}
constexpr bool isTrimmed(Byte c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Byte classes for the scanner loops; 0 is a byte that is simply collected.
enum : Byte { kPlain = 0, kLead, kQuote, kLess, kGreater, kSlash };

constexpr std::array<Byte, 256> makeTagClasses() {
    std::array<Byte, 256> t{};
    for (int c = 0x81; c < 256; ++c) {
        t[c] = kLead;
    }
    t['"'] = kQuote;
    t['<'] = kLess;
    t['>'] = kGreater;
    t['/'] = kSlash;
    return t;
}
constexpr std::array<Byte, 256> kTagClass = makeTagClasses();

// In element content only these matter (no quoted state there).
constexpr std::array<Byte, 256> makeContentClasses() {
    std::array<Byte, 256> t{};
    for (int c = 0x81; c < 256; ++c) {
        t[c] = kLead;
    }
    t['<'] = kLess;
    t['>'] = kGreater;
    return t;
}
constexpr std::array<Byte, 256> kContentClass = makeContentClasses();

// Inside quotes only the closing quote and two-byte characters matter.
constexpr std::array<Byte, 256> makeQuotedClasses() {
    std::array<Byte, 256> t{};
    for (int c = 0x81; c < 256; ++c) {
        t[c] = kLead;
    }
    t['"'] = kQuote;
    return t;
}
constexpr std::array<Byte, 256> kQuotedClass = makeQuotedClasses();

// Bytes that the fast tag path takes as part of a name without a second look: no blank or control
// byte, no markup, no "=", no "/" and nothing above 0x7F. Anything else sends the tag to the general path.
constexpr std::array<bool, 256> makeSimpleNameBytes() {
    std::array<bool, 256> t{};
    for (int c = 0x21; c < 0x7F; ++c) {
        t[c] = c != '"' && c != '<' && c != '>' && c != '/' && c != '=';
    }
    return t;
}
constexpr std::array<bool, 256> kSimpleName = makeSimpleNameBytes();

// The first position from i on that holds a double quote or a byte of 0x80 or above (n if none).
// Eight bytes at a time: attribute values are where a pool file spends most of its bytes.
std::size_t findQuoteOrHigh(const Byte* p, std::size_t i, std::size_t n) {
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
        constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
        constexpr std::uint64_t kQuotes = 0x2222222222222222ULL;
        while (n - i >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, p + i, 8);
            const std::uint64_t q = word ^ kQuotes;
            // The lowest flagged byte is exact: a borrow only flags bytes above a real match.
            const std::uint64_t hits = ((q - kOnes) & ~q & kHighs) | (word & kHighs);
            if (hits != 0) {
                return i + static_cast<std::size_t>(std::countr_zero(hits) / 8);
            }
            i += 8;
        }
    }
    while (i < n && p[i] != '"' && p[i] < 0x80) {
        ++i;
    }
    return i;
}

std::string_view view(const Byte* p, std::size_t n) {
    return {reinterpret_cast<const char*>(p), n};
}

// Position of the first occurrence of marker at a character boundary at or after from, or npos.
// A lead byte right at the end of the text sets lonelyLead.
std::size_t findMarker(const Byte* p, std::size_t n, std::size_t from, std::string_view marker, bool& lonelyLead) {
    const std::size_t m = marker.size();
    std::size_t i = from;
    while (i < n) {
        const Byte c = p[i];
        if (isLead(c)) {
            if (i + 1 >= n) {
                lonelyLead = true;
                return std::string_view::npos;
            }
            i += 2;
            continue;
        }
        if (c == static_cast<Byte>(marker[0]) && n - i >= m && std::memcmp(p + i, marker.data(), m) == 0) {
            return i;
        }
        ++i;
    }
    return std::string_view::npos;
}

// Leaves out every comment, from "<!--" through the next "-->" (or to the end).
std::string removeComments(std::string_view text) {
    const auto* p = reinterpret_cast<const Byte*>(text.data());
    const std::size_t n = text.size();
    std::string out;
    out.reserve(n);
    std::size_t i = 0;
    std::size_t runStart = 0;
    while (i < n) {
        const Byte c = p[i];
        if (isLead(c)) {
            i += 2;
            continue;
        }
        if (c == '<' && n - i >= 4 && p[i + 1] == '!' && p[i + 2] == '-' && p[i + 3] == '-') {
            out.append(text.substr(runStart, i - runStart));
            bool lonely = false;
            const std::size_t close = findMarker(p, n, i + 4, "-->", lonely);
            i = close == std::string_view::npos ? n : close + 3;
            runStart = i;
            continue;
        }
        ++i;
    }
    if (runStart < n) {
        out.append(text.substr(runStart));
    }
    return out;
}

// Whether "<!--" occurs anywhere, at a character boundary or not. Looks for the "!", which is rare in
// pool files, rather than the "<" that starts every tag.
bool mayHoldComment(std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (end - p >= 3) {
        const void* hit = std::memchr(p + 1, '!', static_cast<std::size_t>(end - p - 1));
        if (hit == nullptr) {
            return false;
        }
        const char* bang = static_cast<const char*>(hit);
        if (end - bang >= 3 && bang[-1] == '<' && bang[1] == '-' && bang[2] == '-') {
            return true;
        }
        p = bang;
    }
    return false;
}

// The [begin, end) range of s without surrounding spaces, tabs, CRs and LFs. Only single-byte
// characters are trimmed: the second byte of a two-byte character is never taken for a space.
std::pair<std::size_t, std::size_t> trimmedRange(const Byte* s, std::size_t n) {
    std::size_t begin = 0;
    while (begin < n && isTrimmed(s[begin])) {
        ++begin;
    }
    std::size_t end = begin;
    std::size_t i = begin;
    while (i < n) {
        if (isLead(s[i])) {
            i += 2;
            end = i < n ? i : n;
            continue;
        }
        if (!isTrimmed(s[i])) {
            end = i + 1;
        }
        ++i;
    }
    return {begin, end};
}

struct AttrView {
    std::string_view name;
    std::string_view value;
};

// Whether two attributes of one tag share a name. A short list is compared pair by pair; a long one
// is sorted by name, so that an element with many attributes costs n log n, never n squared, and no
// chosen set of names can make it slower.
constexpr std::size_t kPairwise = 16;

bool sameName(std::string_view a, std::string_view b) {
    // Length and first byte settle almost every pair without a call.
    return a.size() == b.size() && (a.empty() || a[0] == b[0]) && a == b;
}

bool hasDuplicateName(const std::vector<AttrView>& attrs, std::vector<std::string_view>& scratch) {
    const std::size_t n = attrs.size();
    if (n <= kPairwise) {
        for (std::size_t i = 1; i < n; ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                if (sameName(attrs[j].name, attrs[i].name)) {
                    return true;
                }
            }
        }
        return false;
    }
    scratch.clear();
    scratch.reserve(n);
    for (const AttrView& a : attrs) {
        scratch.push_back(a.name);
    }
    std::sort(scratch.begin(), scratch.end());
    return std::adjacent_find(scratch.begin(), scratch.end()) != scratch.end();
}

// Reads the attribute text of one tag into attrs; false for a faulty attribute. Duplicates are the
// caller's to find.
bool parseAttributes(std::string_view text, std::vector<AttrView>& attrs) {
    attrs.clear();
    const auto* p = reinterpret_cast<const Byte*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    for (;;) {
        while (i < n && p[i] == ' ') {
            ++i;
        }
        if (i >= n) {
            return true;
        }
        if (p[i] == '"' || p[i] == '=') {
            return false;
        }
        const std::size_t nameStart = i;
        while (i < n && p[i] != ' ' && p[i] != '=' && p[i] != '"') {
            i += isLead(p[i]) ? 2 : 1;
        }
        if (i > n) {
            i = n;
        }
        AttrView attr{view(p + nameStart, i - nameStart), {}};
        std::size_t j = i;
        while (j < n && p[j] == ' ') {
            ++j;
        }
        if (j < n && p[j] == '=') {
            i = j + 1;
            while (i < n && p[i] == ' ') {
                ++i;
            }
            if (i < n && p[i] == '"') {
                const std::size_t valueStart = ++i;
                while (i < n && p[i] != '"') {
                    i += isLead(p[i]) ? 2 : 1;
                }
                if (i >= n) {
                    return false;  // no closing quote
                }
                attr.value = view(p + valueStart, i - valueStart);
                ++i;
            } else {
                const std::size_t valueStart = i;
                while (i < n && p[i] != ' ') {
                    if (p[i] == '=') {
                        return false;  // a second "=" within one attribute
                    }
                    i += isLead(p[i]) ? 2 : 1;
                }
                if (i > n) {
                    i = n;
                }
                attr.value = view(p + valueStart, i - valueStart);
            }
        } else {
            // A bare name: the value "1"; whatever follows starts the next attribute.
            attr.value = "1";
            i = j;
        }
        attrs.push_back(attr);
    }
}

class Reader {
public:
    explicit Reader(std::string_view text) : p_(reinterpret_cast<const Byte*>(text.data())), n_(text.size()) {}

    bool run(XmlElement& document);

private:
    enum class TagScan { Complete, Simple, TextEnded, Failed };
    TagScan scanTag(std::size_t& tagStart, bool& emptyTag);
    bool scanSimpleTag(std::size_t start, bool& emptyTag);
    bool scanContent(bool wanted, XmlElement* element);
    bool parseTag(std::string_view tag, bool emptyTag);
    bool placeElement(bool emptyTag);

    const Byte* p_;
    std::size_t n_;
    std::size_t pos_ = 0;
    std::vector<XmlElement*> stack_;
    XmlElement* document_ = nullptr;
    bool haveRoot_ = false;
    XmlElement* current_ = nullptr;        // the element whose content is read next, or nullptr
    std::vector<AttrView> attrs_;          // of the current tag
    std::vector<std::string_view> names_;  // for the duplicate check
    std::string_view name_;                // of the current tag; "/" and the name for an end tag
    std::string scratch_;
};

// One pass over a tag of the usual shape: <name>, <name/>, </name>, or a name followed by
// attributes name="value" that are separated by spaces. It gives up (false, nothing consumed) at
// the first byte that could need the general rules, which then read the tag from its "<"; whatever
// it accepts, those rules read the same way.
bool Reader::scanSimpleTag(std::size_t start, bool& emptyTag) {
    const Byte* p = p_;
    const std::size_t n = n_;
    std::size_t i = start + 1;
    if (i < n && p[i] == '/') {
        ++i;  // an end tag: "</" name ">"
        const std::size_t nameStart = i;
        while (i < n && kSimpleName[p[i]]) {
            ++i;
        }
        if (i == nameStart || i >= n || p[i] != '>') {
            return false;
        }
        name_ = view(p + start + 1, i - start - 1);
        attrs_.clear();
        emptyTag = false;
        pos_ = i + 1;
        return true;
    }
    const std::size_t nameStart = i;
    while (i < n && kSimpleName[p[i]]) {
        ++i;
    }
    if (i == nameStart || i >= n) {
        return false;
    }
    const std::string_view name = view(p + nameStart, i - nameStart);
    attrs_.clear();
    for (;;) {
        // At the byte after the name or after a value's closing quote.
        if (p[i] == '>') {
            emptyTag = false;
            break;
        }
        if (p[i] == '/') {
            if (i + 1 >= n || p[i + 1] != '>') {
                return false;
            }
            ++i;
            emptyTag = true;
            break;
        }
        if (p[i] != ' ') {
            return false;
        }
        while (i < n && p[i] == ' ') {
            ++i;
        }
        if (i >= n) {
            return false;
        }
        if (p[i] == '>' || p[i] == '/') {
            continue;
        }
        const std::size_t attrStart = i;
        while (i < n && kSimpleName[p[i]]) {
            ++i;
        }
        if (i == attrStart || n - i < 2 || p[i] != '=' || p[i + 1] != '"') {
            return false;
        }
        const std::string_view attrName = view(p + attrStart, i - attrStart);
        i += 2;
        const std::size_t valueStart = i;
        for (;;) {
            i = findQuoteOrHigh(p, i, n);
            if (i >= n) {
                return false;
            }
            if (p[i] == '"') {
                break;
            }
            if (isLead(p[i])) {
                if (i + 1 >= n) {
                    return false;
                }
                i += 2;
            } else {
                ++i;  // 0x80 stands alone
            }
        }
        if (attrs_.size() < kPairwise) {
            for (const AttrView& earlier : attrs_) {
                if (sameName(earlier.name, attrName)) {
                    return false;  // the general path fails the read
                }
            }
        }
        attrs_.push_back({attrName, view(p + valueStart, i - valueStart)});
        if (++i >= n) {
            return false;
        }
    }
    if (attrs_.size() > kPairwise && hasDuplicateName(attrs_, names_)) {
        return false;
    }
    name_ = name;
    pos_ = i + 1;
    return true;
}

// Collects from pos_ to the ">" that completes the next tag. Bytes before the tag, and the
// constructs "<!...>" and "<?...>", are passed over.
Reader::TagScan Reader::scanTag(std::size_t& tagStart, bool& emptyTag) {
    const Byte* p = p_;
    const std::size_t n = n_;
    std::size_t i = pos_;
    bool open = false;
    bool skipping = false;
    bool collected = false;
    bool slashLast = false;
    for (;;) {
        const std::size_t runStart = i;
        while (i < n && kTagClass[p[i]] == kPlain) {
            ++i;
        }
        if (i != runStart) {
            collected = true;
            slashLast = false;
        }
        if (i >= n) {
            return TagScan::TextEnded;
        }
        switch (kTagClass[p[i]]) {
            case kLead:
                if (i + 1 >= n) {
                    return TagScan::Failed;
                }
                i += 2;
                collected = true;
                slashLast = false;
                break;
            case kSlash:
                ++i;
                collected = true;
                slashLast = true;
                break;
            case kQuote: {
                // Quoted: "<" and ">" mean nothing until the closing quote.
                ++i;
                for (;;) {
                    while (i < n && kQuotedClass[p[i]] == kPlain) {
                        ++i;
                    }
                    if (i >= n) {
                        return TagScan::TextEnded;
                    }
                    if (kQuotedClass[p[i]] == kLead) {
                        if (i + 1 >= n) {
                            return TagScan::Failed;
                        }
                        i += 2;
                        continue;
                    }
                    ++i;  // the closing quote
                    break;
                }
                collected = true;
                slashLast = false;
                break;
            }
            case kLess:
                if (open || i + 1 >= n) {
                    return TagScan::Failed;
                }
                open = true;
                slashLast = false;
                if (p[i + 1] == '!' || p[i + 1] == '?') {
                    skipping = true;
                } else {
                    tagStart = i;
                    collected = true;
                    if (scanSimpleTag(i, emptyTag)) {
                        return TagScan::Simple;
                    }
                }
                ++i;
                break;
            case kGreater:
                if (!open || !collected) {
                    return TagScan::Failed;
                }
                ++i;
                if (skipping) {
                    open = false;
                    skipping = false;
                    collected = false;
                    slashLast = false;
                    break;
                }
                emptyTag = slashLast;
                pos_ = i;
                return TagScan::Complete;
            default:
                break;
        }
    }
}

// The name and the attributes of one tag, by the general rules.
bool Reader::parseTag(std::string_view tagText, bool emptyTag) {
    const auto* t = reinterpret_cast<const Byte*>(tagText.data());
    const std::size_t len = tagText.size();
    if (len == 3 && t[1] == '/') {
        return false;  // "</>"
    }
    if (t[1] == ' ') {
        return false;
    }
    const std::size_t innerEnd = len - (emptyTag ? 2 : 1);
    std::size_t i = 1;
    bool quoted = false;
    while (i < innerEnd) {
        const Byte c = t[i];
        if (isLead(c)) {
            i += 2;
            continue;
        }
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ' ' && !quoted) {
            break;
        }
        ++i;
    }
    if (i > innerEnd) {
        i = innerEnd;
    }
    const std::string_view name = tagText.substr(1, i - 1);
    const std::string_view attrText = i < innerEnd ? tagText.substr(i + 1, innerEnd - i - 1) : std::string_view{};
    attrs_.clear();
    if (!attrText.empty() && (!parseAttributes(attrText, attrs_) || hasDuplicateName(attrs_, names_))) {
        return false;
    }
    name_ = name;
    return true;
}

// The element of the current tag takes its place in the tree; an end tag closes one.
bool Reader::placeElement(bool emptyTag) {
    const std::string_view name = name_;
    if (!name.empty() && name[0] == '/') {
        if (stack_.empty() || stack_.back()->name != name.substr(1)) {
            return false;
        }
        stack_.pop_back();
        current_ = nullptr;
        return true;
    }
    XmlElement* element = nullptr;
    if (stack_.empty()) {
        if (haveRoot_) {
            return false;  // a second top-level element
        }
        haveRoot_ = true;
        element = document_;
    } else {
        element = &stack_.back()->children.emplace_back();
    }
    element->name.assign(name);
    if (!attrs_.empty()) {
        // One allocation for the list; the texts are written in place, never built and then moved.
        element->attributes.reserve(attrs_.size());
        for (const AttrView& a : attrs_) {
            XmlAttribute& attribute = element->attributes.emplace_back();
            attribute.name.assign(a.name);
            attribute.value.assign(a.value);
        }
    }
    if (!emptyTag) {
        stack_.push_back(element);
    }
    current_ = emptyTag ? nullptr : element;
    return true;
}

// Collects the content after a start or end tag, up to the "<" of the next tag (which stays for the
// next scan). Only a start tag keeps it: wanted is false after an end tag.
bool Reader::scanContent(bool wanted, XmlElement* element) {
    const Byte* p = p_;
    const std::size_t n = n_;
    std::size_t i = pos_;
    std::size_t runStart = i;
    bool pieced = false;  // a skipped "<!...>" split the content; the pieces gather in scratch_
    bool haveCdata = false;
    std::size_t cdataBegin = 0;
    std::size_t cdataEnd = 0;
    for (;;) {
        while (i < n && kContentClass[p[i]] == kPlain) {
            ++i;
        }
        if (i >= n) {
            pos_ = n;
            return true;  // no end mark: no content
        }
        const Byte cls = kContentClass[p[i]];
        if (cls == kLead) {
            if (i + 1 >= n) {
                return false;
            }
            i += 2;
            continue;
        }
        if (cls == kGreater) {
            return false;
        }
        // "<"
        if (i + 1 < n && p[i + 1] == '!') {
            bool lonely = false;
            if (n - i >= 9 && std::memcmp(p + i, "<![CDATA[", 9) == 0) {
                const std::size_t close = findMarker(p, n, i + 9, "]]>", lonely);
                if (lonely) {
                    return false;
                }
                if (close == std::string_view::npos) {
                    pos_ = n;
                    return true;
                }
                if (!haveCdata) {
                    haveCdata = true;
                    cdataBegin = i + 9;
                    cdataEnd = close;
                }
                i = close + 3;
                continue;
            }
            const std::size_t close = findMarker(p, n, i + 2, ">", lonely);
            if (lonely) {
                return false;
            }
            if (wanted && !haveCdata) {
                scratch_.append(reinterpret_cast<const char*>(p + runStart), i - runStart);
                pieced = true;
            }
            if (close == std::string_view::npos) {
                pos_ = n;
                return true;
            }
            i = close + 1;
            runStart = i;
            continue;
        }
        pos_ = i;  // the end mark; the next tag starts here
        break;
    }
    if (!wanted) {
        return true;
    }
    const Byte* s = p + runStart;
    std::size_t len = pos_ - runStart;
    if (haveCdata) {
        s = p + cdataBegin;
        len = cdataEnd - cdataBegin;
        element->isCdata = true;
    } else if (pieced) {
        scratch_.append(reinterpret_cast<const char*>(s), len);
        s = reinterpret_cast<const Byte*>(scratch_.data());
        len = scratch_.size();
    }
    const auto [begin, end] = trimmedRange(s, len);
    element->content.assign(reinterpret_cast<const char*>(s + begin), end - begin);
    return true;
}

bool Reader::run(XmlElement& document) {
    document_ = &document;
    for (;;) {
        std::size_t tagStart = 0;
        bool emptyTag = false;
        switch (scanTag(tagStart, emptyTag)) {
            case TagScan::Failed:
                return false;
            case TagScan::TextEnded:
                return haveRoot_ && stack_.empty();
            case TagScan::Complete:
                if (!parseTag(view(p_ + tagStart, pos_ - tagStart), emptyTag)) {
                    return false;
                }
                break;
            case TagScan::Simple:
                break;
        }
        if (!placeElement(emptyTag)) {
            return false;
        }
        if (!emptyTag) {
            XmlElement* element = current_;
            scratch_.clear();
            if (!scanContent(element != nullptr, element)) {
                return false;
            }
        }
    }
}

}  // namespace

bool readXmlText(std::string_view bytes, XmlElement& root) {
    std::string withoutComments;
    std::string_view text = bytes;
    if (mayHoldComment(text)) {
        withoutComments = removeComments(text);
        text = withoutComments;
    }
    if (text.empty()) {
        return false;
    }
    XmlElement document;
    Reader reader(text);
    if (!reader.run(document)) {
        return false;
    }
    root = std::move(document);
    return true;
}

}  // namespace tessivar
