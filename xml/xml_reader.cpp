// The byte scanner for status-pool files. Every byte above 0x80 starts a two-byte character that is
// taken whole, so no second byte is ever mistaken for markup. Nothing recurses over the depth of the
// document: open elements live on an explicit stack.

#include <array>
#include <cstddef>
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

// Reads the attribute text of one tag into attrs; false for a faulty or duplicated attribute.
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
        for (const AttrView& earlier : attrs) {
            if (earlier.name == attr.name) {
                return false;
            }
        }
        attrs.push_back(attr);
    }
}

class Reader {
public:
    explicit Reader(std::string_view text) : p_(reinterpret_cast<const Byte*>(text.data())), n_(text.size()) {}

    bool run(XmlElement& document);

private:
    enum class TagScan { Complete, TextEnded, Failed };
    TagScan scanTag(std::size_t& tagStart, bool& emptyTag);
    bool scanContent(bool wanted, XmlElement* element);
    bool addElement(std::string_view tag, bool emptyTag);

    const Byte* p_;
    std::size_t n_;
    std::size_t pos_ = 0;
    std::vector<XmlElement*> stack_;
    XmlElement* document_ = nullptr;
    bool haveRoot_ = false;
    XmlElement* current_ = nullptr;  // the element whose content is read next, or nullptr
    std::vector<AttrView> attrs_;
    std::string scratch_;
};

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

// Steps 3 to 5 for one tag: name, attributes, and its place in the tree.
bool Reader::addElement(std::string_view tagText, bool emptyTag) {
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
    if (!attrText.empty() && !parseAttributes(attrText, attrs_)) {
        return false;
    }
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
    if (!attrText.empty() && !attrs_.empty()) {
        element->attributes.reserve(attrs_.size());
        for (const AttrView& a : attrs_) {
            element->attributes.push_back(XmlAttribute{std::string(a.name), std::string(a.value)});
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
                break;
        }
        if (!addElement(view(p_ + tagStart, pos_ - tagStart), emptyTag)) {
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
    static constexpr std::string_view kCommentOpen = "<!--";
    if (text.find(kCommentOpen) != std::string_view::npos) {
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
