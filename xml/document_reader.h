#pragma once
// The reader behind Document::read, with the choice of path for tags, so that tests and fuzzing can
// hold the fast path for simple tags to the general rules.

#include <cstddef>
#include <string>

#include "xml/document.h"

namespace tessivar {

enum class TagPath : bool { General, Simple };

// As Document::read; path General reads every tag by the general rules alone.
ParseResult readDocument(Document& document, std::string bytes, TagPath path = TagPath::Simple);

// Whether bytes read as a document equal to original: the same names, attributes, contents and
// structure, and the same CDATA marks where there is a body. Keeps no attributes while it reads, so a
// save's check costs little more memory than its text. bytes are handed back as they were.
bool readsBackAs(std::string& bytes, const Document& original);

// A passage of a text, [begin, end), that its writer has proved reads back as the original's elements
// from `from` up to `resume` in document order (none when they are equal) and then elements the
// original lacks: the check passes over it where the reader would start on it, as if the text went on
// at end, and goes on with resume.
struct ProvedPassage {
    std::size_t begin = 0;
    std::size_t end = 0;
    NodeId from = kNoNode;
    NodeId resume = kNoNode;
};

// As readsBackAs, for a text that reads back as original only with the passage's elements added:
// false also when the reader never reached the passage where it would start on a tag there, or
// reached it expecting another element than from.
bool readsBackAs(std::string& bytes, const Document& original, ProvedPassage passage);

}  // namespace tessivar
