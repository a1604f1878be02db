#pragma once
// Node paths over a document: "@1/@2/@3", "root/cells", the forms that XmlTree's operations take.
// A path is resolved once into a handle; the position segments use the child index, so a walk over
// the n children of one element by position costs n steps, not n squared.

#include <cstddef>
#include <string_view>

#include "xml/document.h"

namespace tessivar {

// The element that path names, or kNoNode: the first segment is "@1" or the root's stored name,
// each further one a position "@N" (N at least 1, leading zeros allowed) or a child's stored name;
// an empty last segment adds nothing; anything else names no element.
NodeId findPath(const Document& doc, std::string_view path);

// Every "/" outside a two-byte character, plus one for a non-empty tail: a path of one segment
// names the root, which cannot be removed.
std::size_t pathSegments(std::string_view path);

// The N of an "@N" segment, or 0 when the text is not "@" and one or more digits with a value of
// at least 1. Also the form of an attribute position.
std::size_t pathPosition(std::string_view segment);

}  // namespace tessivar
