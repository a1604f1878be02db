// Comment removal and the small searches that the tag scanner shares.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "platform/large_pages.h"
#include "xml/document_scan.h"

namespace tessivar::docread {

void stepOver(std::string_view bytes, TextPosition& at) {
    const auto* p = reinterpret_cast<const Byte*>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Byte c = p[i];
        if (isLead(c)) {
            ++i;  // a second byte is never an LF or a CR
            ++at.column;
        } else if (c == '\n') {
            ++at.line;
            at.column = 1;
        } else if (c != '\r') {
            ++at.column;
        }
    }
}

void CommentCuts::add(std::size_t keptPos, std::string_view comment) {
    const std::size_t before = cuts_.empty() ? 0 : cuts_.back().removed;
    Cut cut{keptPos, before + comment.size(), {}};
    stepOver(comment, cut.span);
    cuts_.push_back(cut);
}

std::size_t CommentCuts::original(std::size_t keptPos) const {
    // The last cut at or before keptPos: a byte right after a comment lies after that comment.
    const auto it = std::upper_bound(cuts_.begin(), cuts_.end(), keptPos,
                                     [](std::size_t pos, const Cut& cut) { return pos < cut.keptPos; });
    return it == cuts_.begin() ? keptPos : keptPos + std::prev(it)->removed;
}

// Only a fault asks, so a walk from the start costs nothing on a text that reads.
TextPosition CommentCuts::position(std::string_view kept, std::size_t keptPos) const {
    TextPosition at{1, 1};
    std::size_t from = 0;
    const std::size_t end = keptPos < kept.size() ? keptPos : kept.size();
    // Comments start and end at character boundaries of both texts, so the walk can pause at each.
    for (const Cut& cut : cuts_) {
        if (cut.keptPos > keptPos) {
            break;
        }
        const std::size_t to = cut.keptPos < end ? cut.keptPos : end;
        if (to > from) {
            stepOver(kept.substr(from, to - from), at);
            from = to;
        }
        if (cut.span.line > 0) {
            at.line += cut.span.line;
            at.column = cut.span.column;
        } else {
            at.column += cut.span.column;
        }
    }
    if (end > from) {
        stepOver(kept.substr(from, end - from), at);
    }
    return at;
}

std::size_t findMarker(const Byte* p, std::size_t n, std::size_t from, std::string_view marker, bool& lonelyLead) {
    const std::size_t m = marker.size();
    const Byte first = static_cast<Byte>(marker[0]);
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
        if (c == first && n - i >= m && std::memcmp(p + i, marker.data(), m) == 0) {
            return i;
        }
        ++i;
    }
    return std::string_view::npos;
}

// Looks for the "!", which is rare in pool files, rather than the "<" that starts every tag.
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

std::string removeComments(std::string_view text, CommentCuts& cuts) {
    const auto* p = reinterpret_cast<const Byte*>(text.data());
    const std::size_t n = text.size();
    std::string out;
    reserveLarge(out, n);  // the document's text from now on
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
            const std::size_t next = close == std::string_view::npos ? n : close + 3;
            cuts.add(out.size(), text.substr(i, next - i));
            i = next;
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

std::pair<std::size_t, std::size_t> trimmedRange(const Byte* s, std::size_t n) {
    std::size_t begin = 0;
    while (begin < n && (kByteClass[s[begin]] & kTrim) != 0) {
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
        if ((kByteClass[s[i]] & kTrim) == 0) {
            end = i + 1;
        }
        ++i;
    }
    return {begin, end};
}

}  // namespace tessivar::docread
