/*
 * Walks a path from the root down, cutting one segment at a time off the front and moving to the
 * child it names, until the path ends or a step finds nothing. Splitting and counting both scan
 * from the front and step over two-byte characters whole, so a second byte is never taken for a
 * separator.
 */
#include "xml/document_path.h"

#include <cstddef>
#include <string_view>

#include "xml/document_scan.h"

namespace tessivar {

namespace {

bool isLeadChar(char c) {
    return docread::isLead(static_cast<unsigned char>(c));
}

// Cuts the next segment off rest at a "/" that is not the second byte of a two-byte character;
// false when nothing is left. more tells whether a "/" followed the segment.
bool nextSegment(std::string_view& rest, std::string_view& segment, bool& more) {
    // An empty rest still yields one empty segment after a "/", which is how a trailing slash
    // reaches the caller.
    if (rest.empty() && !more) {
        return false;
    }
    std::size_t i = 0;
    while (i < rest.size() && rest[i] != '/') {
        i += isLeadChar(rest[i]) ? 2 : 1;
    }
    // A lead byte at the very end carries i one past the size, hence >= and not ==.
    if (i >= rest.size()) {
        segment = rest;
        rest = {};
        more = false;
    } else {
        segment = rest.substr(0, i);
        rest = rest.substr(i + 1);
        more = true;
    }
    return true;
}

}  // namespace

std::size_t pathPosition(std::string_view segment) {
    if (segment.size() < 2 || segment[0] != '@') {
        return 0;
    }
    constexpr std::size_t kCap = std::size_t{1} << 48;  // beyond any child list
    std::size_t value = 0;
    for (std::size_t i = 1; i < segment.size(); ++i) {
        const char c = segment[i];
        if (c < '0' || c > '9') {
            return 0;
        }
        value = value * 10 + static_cast<std::size_t>(c - '0');
        // Clamping after each digit keeps the next multiplication from wrapping round to a small,
        // valid position.
        if (value > kCap) {
            value = kCap;
        }
    }
    return value;
}

NodeId findPath(const Document& doc, std::string_view path) {
    if (!doc.loaded() || path.empty()) {
        return kNoNode;
    }
    std::string_view rest = path;
    std::string_view segment;
    bool more = true;
    // Cannot fail here, as more starts out true.
    nextSegment(rest, segment, more);
    const NodeId root = doc.root();
    // The root is matched literally, so "@01" is not taken as its position, though further down it
    // means the first child.
    if (segment != "@1" && (segment.empty() || segment != doc.name(root))) {
        return kNoNode;
    }
    NodeId current = root;
    while (nextSegment(rest, segment, more)) {
        if (segment.empty()) {
            if (more) {
                return kNoNode;  // "//"
            }
            break;  // a trailing "/"
        }
        if (segment[0] == '@') {
            const std::size_t position = pathPosition(segment);
            if (position == 0) {
                return kNoNode;
            }
            current = doc.childAt(current, position - 1);
        } else {
            current = doc.findChild(current, segment);
        }
        if (current == kNoNode) {
            return kNoNode;
        }
    }
    return current;
}

std::size_t pathSegments(std::string_view path) {
    std::size_t slashes = 0;
    std::size_t afterLast = 0;
    std::size_t i = 0;
    while (i < path.size()) {
        if (isLeadChar(path[i])) {
            i += 2;
            continue;
        }
        if (path[i] == '/') {
            ++slashes;
            afterLast = i + 1;
        }
        ++i;
    }
    // "root/cells" gives 1 + 1 = 2; "root/" gives 1 + 0 = 1, the same as "root".
    return slashes + (afterLast < path.size() ? 1 : 0);
}

}  // namespace tessivar
