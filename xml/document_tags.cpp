// Cutting the text into tags and contents. A tag of the usual shape is read in one pass by the fast
// path; anything that could need the general rules goes to them from its "<".

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "xml/document_scan.h"

namespace tessivar::docread {

namespace {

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

std::uint32_t hashName(std::string_view name) {
    std::uint32_t h = 2166136261U;
    for (const char c : name) {
        h = (h ^ static_cast<unsigned char>(c)) * 16777619U;
    }
    return h;
}

std::uint32_t u32(std::size_t v) {
    return static_cast<std::uint32_t>(v);
}

}  // namespace

void TagScanner::rehash(const Tag& tag, std::size_t slots) {
    slots_.assign(slots, 0);
    for (std::size_t k = tag.attrBegin; k < out_.size(); ++k) {
        std::size_t s = hashName(nameOf(out_[k])) & (slots - 1);
        while (slots_[s] != 0) {
            s = (s + 1) & (slots - 1);
        }
        slots_[s] = u32(k - tag.attrBegin + 1);
    }
}

void TagScanner::startTag(const Tag& tag) {
    out_.truncate(tag.attrBegin);
    seen_ = 0;
}

// The name's bits were seen before, or the tag has many attributes: compare for real.
bool TagScanner::addChecked(const Tag& tag, const Attribute& a, std::size_t count) {
    const std::string_view name = nameOf(a);
    if (count < kPairwise) {
        const std::uint8_t bits = nameBits(a.name);
        for (std::size_t k = 0; k < count; ++k) {
            if (bits_[k] == bits && nameOf(out_[tag.attrBegin + k]) == name) {
                return false;
            }
        }
        seen_ |= std::uint64_t{1} << bits;
        if (count + 1 < kPairwise) {
            bits_[count] = bits;
        }
        out_.push_back(a);
        if (count + 1 == kPairwise) {
            rehash(tag, 4 * kPairwise);
        }
        return true;
    }
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = hashName(name) & mask;
    while (slots_[s] != 0) {
        if (nameOf(out_[tag.attrBegin + slots_[s] - 1]) == name) {
            return false;
        }
        s = (s + 1) & mask;
    }
    out_.push_back(a);
    slots_[s] = u32(count + 1);
    if (2 * (count + 1) > slots_.size()) {
        rehash(tag, 2 * slots_.size());
    }
    return true;
}

// <name>, <name/>, </name>, or a name and attributes name="value" separated by spaces. Gives up
// (false, nothing consumed) at the first byte that could need the general rules; whatever it
// accepts, they read the same way.
bool TagScanner::scanSimple(std::size_t start, Tag& tag) {
    const Byte* p = p_;
    const std::size_t n = n_;
    std::size_t i = start + 1;
    startTag(tag);
    if (i < n && p[i] == '/') {
        ++i;
        const std::size_t nameStart = i;
        while (i < n && (kByteClass[p[i]] & kNameByte) != 0) {
            ++i;
        }
        if (i == nameStart || i >= n || p[i] != '>') {
            return false;
        }
        tag.nameBegin = u32(start + 1);
        tag.nameSize = u32(i - start - 1);
        tag.emptyElement = false;
        pos_ = i + 1;
        return true;
    }
    const std::size_t nameStart = i;
    while (i < n && (kByteClass[p[i]] & kNameByte) != 0) {
        ++i;
    }
    if (i == nameStart || i >= n) {
        return false;
    }
    const std::size_t nameEnd = i;
    for (;;) {
        // At the byte after the name or after a value's closing quote.
        if (p[i] == '>') {
            tag.emptyElement = false;
            break;
        }
        if (p[i] == '/') {
            if (i + 1 >= n || p[i + 1] != '>') {
                return false;
            }
            ++i;
            tag.emptyElement = true;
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
        while (i < n && (kByteClass[p[i]] & kNameByte) != 0) {
            ++i;
        }
        if (i == attrStart || n - i < 2 || p[i] != '=' || p[i + 1] != '"') {
            return false;
        }
        const std::size_t attrEnd = i;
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
        if (!addUnique(tag, {{u32(attrStart), u32(attrEnd - attrStart)}, {u32(valueStart), u32(i - valueStart)}})) {
            return false;  // the general rules fail the read
        }
        if (++i >= n) {
            return false;
        }
    }
    tag.nameBegin = u32(nameStart);
    tag.nameSize = u32(nameEnd - nameStart);
    pos_ = i + 1;
    return true;
}

TagScanner::Scan TagScanner::next(Tag& tag, Fault& fault) {
    tag.attrBegin = out_.size();
    const Byte* p = p_;
    const std::size_t n = n_;
    std::size_t i = pos_;
    std::size_t start = 0;
    bool open = false;
    bool skipping = false;
    bool collected = false;
    bool slashLast = false;
    for (;;) {
        const std::size_t runStart = i;
        while (i < n && (kByteClass[p[i]] & kTagStop) == 0) {
            ++i;
        }
        if (i != runStart) {
            collected = true;
            slashLast = false;
        }
        if (i >= n) {
            return Scan::TextEnded;
        }
        const Byte cls = kByteClass[p[i]] & kTagStop;
        if (cls == kLead) {
            if (i + 1 >= n) {
                fault = {ParseStatus::LoneLeadByte, i};
                return Scan::Failed;
            }
            i += 2;
            collected = true;
            slashLast = false;
        } else if (cls == kSlash) {
            ++i;
            collected = true;
            slashLast = true;
        } else if (cls == kQuote) {
            // Quoted: "<" and ">" mean nothing until the closing quote.
            ++i;
            for (;;) {
                while (i < n && (kByteClass[p[i]] & kQuotedStop) == 0) {
                    ++i;
                }
                if (i >= n) {
                    return Scan::TextEnded;
                }
                if (isLead(p[i])) {
                    if (i + 1 >= n) {
                        fault = {ParseStatus::LoneLeadByte, i};
                        return Scan::Failed;
                    }
                    i += 2;
                    continue;
                }
                ++i;  // the closing quote
                break;
            }
            collected = true;
            slashLast = false;
        } else if (cls == kLess) {
            if (open || i + 1 >= n) {
                fault = {ParseStatus::MisplacedLess, i};
                return Scan::Failed;
            }
            open = true;
            slashLast = false;
            if (p[i + 1] == '!' || p[i + 1] == '?') {
                skipping = true;
            } else {
                start = i;
                collected = true;
                if (simple_ && scanSimple(i, tag)) {
                    tag.start = i;
                    return Scan::Tag;
                }
            }
            ++i;
        } else {  // ">"
            if (!open || !collected) {
                fault = {ParseStatus::MisplacedGreater, i};
                return Scan::Failed;
            }
            ++i;
            if (skipping) {
                open = false;
                skipping = false;
                collected = false;
                slashLast = false;
                continue;
            }
            tag.emptyElement = slashLast;
            pos_ = i;
            return parseGeneral(start, i, tag, fault) ? Scan::Tag : Scan::Failed;
        }
    }
}

// The name and the attributes of the tag [start, end), by the general rules.
bool TagScanner::parseGeneral(std::size_t start, std::size_t end, Tag& tag, Fault& fault) {
    const Byte* t = p_ + start;
    const std::size_t len = end - start;
    tag.start = start;
    startTag(tag);
    if (len == 3 && t[1] == '/') {
        fault = {ParseStatus::EmptyEndTag, start};
        return false;
    }
    if (t[1] == ' ') {
        fault = {ParseStatus::SpaceAfterLess, start + 1};
        return false;
    }
    const std::size_t innerEnd = len - (tag.emptyElement ? 2 : 1);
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
    tag.nameBegin = u32(start + 1);
    tag.nameSize = u32(i - 1);
    return i + 1 >= innerEnd || parseAttributes(start + i + 1, start + innerEnd, tag, fault);
}

bool TagScanner::parseAttributes(std::size_t begin, std::size_t end, Tag& tag, Fault& fault) {
    const Byte* p = p_;
    const std::size_t n = end;
    std::size_t i = begin;
    const auto fail = [&](ParseStatus status, std::size_t at) {
        fault = {status, at};
        return false;
    };
    for (;;) {
        while (i < n && p[i] == ' ') {
            ++i;
        }
        if (i >= n) {
            return true;
        }
        if (p[i] == '"' || p[i] == '=') {
            return fail(ParseStatus::BadAttribute, i);
        }
        const std::size_t nameStart = i;
        while (i < n && p[i] != ' ' && p[i] != '=' && p[i] != '"') {
            i += isLead(p[i]) ? 2 : 1;
        }
        if (i > n) {
            i = n;
        }
        Attribute a{{u32(nameStart), u32(i - nameStart)}, {}};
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
                const std::size_t quote = i;
                const std::size_t valueStart = ++i;
                while (i < n && p[i] != '"') {
                    i += isLead(p[i]) ? 2 : 1;
                }
                if (i >= n) {
                    return fail(ParseStatus::BadAttribute, quote);  // never closed
                }
                a.value = {u32(valueStart), u32(i - valueStart)};
                ++i;
            } else {
                const std::size_t valueStart = i;
                while (i < n && p[i] != ' ') {
                    if (p[i] == '=') {
                        return fail(ParseStatus::BadAttribute, i);  // a second "=" in one attribute
                    }
                    i += isLead(p[i]) ? 2 : 1;
                }
                if (i > n) {
                    i = n;
                }
                a.value = {u32(valueStart), u32(i - valueStart)};
            }
        } else {
            // A bare name: the value "1"; whatever follows starts the next attribute.
            a.value = one_;
            i = j;
        }
        if (!addUnique(tag, a)) {
            return fail(ParseStatus::DuplicateAttribute, nameStart);
        }
    }
}

bool TagScanner::content(bool wanted, Content& out, Fault& fault) {
    const Byte* p = p_;
    const std::size_t n = n_;
    std::size_t i = pos_;
    std::size_t runStart = i;
    bool pieced = false;  // a skipped "<!...>" split the content; the pieces gather in scratch_
    bool haveCdata = false;
    std::size_t cdataBegin = 0;
    std::size_t cdataEnd = 0;
    out = Content{};
    if (wanted) {
        scratch_.clear();
    }
    for (;;) {
        while (i < n && (kByteClass[p[i]] & kContentStop) == 0) {
            ++i;
        }
        if (i >= n) {
            pos_ = n;
            return true;  // no end mark: no content
        }
        const Byte cls = kByteClass[p[i]] & kContentStop;
        if (cls == kLead) {
            if (i + 1 >= n) {
                fault = {ParseStatus::LoneLeadByte, i};
                return false;
            }
            i += 2;
            continue;
        }
        if (cls == kGreater) {
            fault = {ParseStatus::MisplacedGreater, i};
            return false;
        }
        if (i + 1 < n && p[i + 1] == '!') {
            bool lonely = false;
            if (n - i >= 9 && std::memcmp(p + i, "<![CDATA[", 9) == 0) {
                const std::size_t close = findMarker(p, n, i + 9, "]]>", lonely);
                if (lonely) {
                    fault = {ParseStatus::LoneLeadByte, n - 1};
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
                fault = {ParseStatus::LoneLeadByte, n - 1};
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
    std::size_t base = runStart;
    std::size_t len = pos_ - runStart;
    if (haveCdata) {
        s = p + cdataBegin;
        base = cdataBegin;
        len = cdataEnd - cdataBegin;
        out.isCdata = true;
    } else if (pieced) {
        scratch_.append(reinterpret_cast<const char*>(s), len);
        s = reinterpret_cast<const Byte*>(scratch_.data());
        base = 0;
        len = scratch_.size();
        out.inScratch = true;
    }
    const auto [b, e] = trimmedRange(s, len);
    out.begin = base + b;
    out.size = e - b;
    return true;
}

}  // namespace tessivar::docread
