// The tag scanner's fast path: a tag of the usual shape read in one pass, its attribute names checked
// for repeats by their hashes. It gives up at the first byte that could need the general rules
// (document_tags.cpp), which read whatever it accepts the same way.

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

}  // namespace tessivar::docread
