// Cutting the text into tags and contents. A tag of the usual shape is read in one pass by the fast
// path (document_tags_simple.cpp); anything that could need the general rules comes to them here from
// its "<".

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "xml/document_scan.h"

namespace tessivar::docread {

namespace {

// Walks the text with one shared position, pos_: next reads a tag and, by the general rules,
// leaves pos_ just after its ">"; content starts from pos_ and stops on the "<" that the following
// next must read. For such a tag, next finds only where it ends, then parseGeneral cuts out the
// name and parseAttributes appends the attributes to out_ behind tag.attrBegin. Names and values
// are 32-bit offsets into the text, not copies; character data is copied, into scratch_, when a
// skipped construct splits it. A fault gives the offset where reading stopped, while a text that
// merely runs out is reported without one.
std::uint32_t u32(std::size_t v) {
    return static_cast<std::uint32_t>(v);
}

}  // namespace

// A state machine that stops only on markup bytes. open means a "<" awaits its ">", skipping that
// it began "<!" or "<?", and slashLast that the byte just before the current one is an unquoted
// "/". Attribute syntax is not looked at here, only quotes, so a ">" inside a quoted value does
// not end the tag.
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
    Byte blanks = kTrim;  // cleared by anything but blanks before the tag
    for (;;) {
        const std::size_t runStart = i;
        while (i < n && (kByteClass[p[i]] & kTagStop) == 0) {
            // Stays kTrim while each byte seen is a blank and drops to 0 at the first other one;
            // an empty run leaves it set, so a tag right at pos_ counts as blankBefore.
            blanks &= kByteClass[p[i]];
            ++i;
        }
        if (i != runStart) {
            collected = true;
            slashLast = false;
        }
        if (i >= n) {
            return Scan::TextEnded;
        }
        // A stop byte carries exactly one of the kTagStop bits, so cls can be compared with ==
        // below.
        const Byte cls = kByteClass[p[i]] & kTagStop;
        if (cls != kLess) {
            blanks = 0;
        }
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
                    // A quote still open at the end of the text hides every later tag, so this is
                    // the end of the text and not a fault.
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
            // A second "<" before the ">" is a fault, and so is a "<" as the last byte, which also
            // makes reading p[i + 1] below valid.
            if (open || i + 1 >= n) {
                fault = {ParseStatus::MisplacedLess, i};
                return Scan::Failed;
            }
            open = true;
            slashLast = false;
            if (p[i + 1] == '!' || p[i + 1] == '?') {
                skipping = true;
                blanks = 0;
            } else {
                start = i;
                collected = true;
                tag.blankBefore = blanks != 0;
                // When the fast path declines, i has not moved: the loop goes on behind this "<"
                // and the general rules read the same tag.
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
            // The construct is dropped and the state goes back to that between tags. blanks stays
            // 0, so a tag behind a skipped construct never has blankBefore set.
            if (skipping) {
                open = false;
                skipping = false;
                collected = false;
                slashLast = false;
                continue;
            }
            // True for <a/> but not for <a/ > or <a b="x/">, where a space or the closing quote
            // comes between the slash and the ">".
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
    // Must come before innerEnd is worked out: in "</>" the slash also set emptyElement, which
    // would take the same slash off as an empty element's.
    if (len == 3 && t[1] == '/') {
        fault = {ParseStatus::EmptyEndTag, start};
        return false;
    }
    if (t[1] == ' ') {
        fault = {ParseStatus::SpaceAfterLess, start + 1};
        return false;
    }
    // Leaves out the closing ">" or "/>". For <a b/> len is 6 and innerEnd 4: the name stops at
    // the space at 2 with size 1, and the attributes are read from offset 3 up to 4.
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
            // A space inside quotes does not end the name. Only the space byte does outside them;
            // a tab or a line break stays part of the name.
            quoted = !quoted;
        } else if (c == ' ' && !quoted) {
            break;
        }
        ++i;
    }
    if (i > innerEnd) {
        i = innerEnd;
    }
    // u32 narrows without a check, so offsets into the text must fit 32 bits.
    tag.nameBegin = u32(start + 1);
    tag.nameSize = u32(i - 1);
    return i + 1 >= innerEnd || parseAttributes(start + i + 1, start + innerEnd, tag, fault);
}

// Reads [begin, end), which excludes the tag's closing bytes, as name, name=value or name="value",
// with spaces allowed around the "=". Attributes added before a fault stay in out_.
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
            // Two-byte characters are stepped over whole, so a second byte equal to a quote, "="
            // or space cannot end a name or value.
            i += isLead(p[i]) ? 2 : 1;
        }
        if (i > n) {
            i = n;
        }
        Attribute a{{u32(nameStart), u32(i - nameStart)}, {}};
        // Looks past spaces for the "=" with a separate index, as i still marks the end of the
        // name. In a = "x" the name ends at 1, j finds the "=" at 2 and the value is the one byte
        // at 5.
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
                // next pairs quotes over the whole tag, but a quote within an unquoted value is
                // plain data here, so the two can differ: in a=x" b=" the value of a is x" and the
                // quote after b= has no partner.
                if (i >= n) {
                    return fail(ParseStatus::BadAttribute, quote);  // never closed
                }
                a.value = {u32(valueStart), u32(i - valueStart)};
                ++i;
            } else {
                const std::size_t valueStart = i;
                while (i < n && p[i] != ' ') {
                    // Spaces after "=" are skipped, so a= b=c takes b as the start of a's value
                    // and fails at the second "=". With nothing after the "=", the value is empty.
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

namespace {

// An empty run counts as blank. A lead byte is not a blank and ends the test, so its second byte
// is never looked at.
bool blankRun(const Byte* p, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
        if ((kByteClass[p[i]] & kTrim) == 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Any "<" other than a CDATA start is taken for a construct to pass over, so the range must not
// include real tags. For <!a ">"> the result is false with quoted set; without it the construct
// ends at the first ">" and the quote left behind counts as text.
bool holdsText(std::string_view text, std::size_t begin, std::size_t end, bool quoted) {
    const auto* p = reinterpret_cast<const Byte*>(text.data());
    std::size_t i = begin;
    while (i < end) {
        const Byte c = p[i];
        if ((kByteClass[c] & kTrim) != 0) {
            ++i;
            continue;
        }
        if (c != '<' || (end - i >= 9 && std::memcmp(p + i, "<![CDATA[", 9) == 0)) {
            return true;
        }
        bool inQuotes = false;
        for (++i; i < end; ++i) {
            if (isLead(p[i])) {
                ++i;
            } else if (p[i] == '"' && quoted) {
                inQuotes = !inQuotes;
            } else if (p[i] == '>' && !inQuotes) {
                ++i;
                break;
            }
        }
    }
    return false;
}

// Even when the content is not wanted the whole stretch is scanned, so faults are found after end
// tags too. Text that runs out before the next "<" yields an empty Content and true, with pos_ at
// the end.
bool TagScanner::content(bool wanted, Content& out, Fault& fault) {
    const Byte* p = p_;
    const std::size_t n = n_;
    std::size_t i = pos_;
    std::size_t runStart = i;
    bool pieced = false;     // a skipped "<!...>" split the content; the pieces gather in scratch_
    std::size_t pieces = 0;  // before the last run of text
    bool haveCdata = false;
    std::size_t cdataBegin = 0;
    std::size_t cdataEnd = 0;
    out = Content{};
    // Ends the life of an earlier Content that lies in scratch_; a call with wanted false leaves
    // that one intact.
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
        // Only "<!" is handled within content. A "<?" ends it like a tag does, and next then
        // passes over the construct.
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
                // The first section alone becomes the content; later ones, and text around it,
                // show only through pieces.
                if (!haveCdata) {
                    haveCdata = true;
                    cdataBegin = i + 9;
                    cdataEnd = close;
                }
                // Counts the section, plus the text before it unless that is blank.
                pieces += blankRun(p, runStart, i) ? 1 : 2;
                i = close + 3;
                runStart = i;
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
            pieces += blankRun(p, runStart, i) ? 0 : 1;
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
    // The last run counts too: a<!x>b gives 1 + 1, so mixed, while a section with only blanks
    // around it gives 1 + 0. With no pieces the blank test is skipped.
    out.mixed = pieces != 0 && pieces + (blankRun(p, runStart, pos_) ? 0 : 1) > 1;
    const Byte* s = p + runStart;
    std::size_t base = runStart;
    std::size_t len = pos_ - runStart;
    // CDATA comes first, as scratch_ may hold text gathered before the section, which is then left
    // unused.
    if (haveCdata) {
        s = p + cdataBegin;
        base = cdataBegin;
        len = cdataEnd - cdataBegin;
        out.isCdata = true;
    } else if (pieced) {
        // Adds the last run to the earlier ones before trimming, so only the outer blanks go:
        // a<!x>b becomes ab, at offset 0 of scratch_.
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
