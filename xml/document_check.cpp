// A save writes only a text that reads back as the document it saves, and only a text of a sane size:
// the fixed layout has no form for a few texts that the reader still accepts (a value that comment
// removal turned into "<!--", an unquoted value holding a quote), and those must not reach a file.

#include <cstddef>
#include <new>
#include <string>
#include <utility>

#include "xml/document.h"
#include "xml/document_reader.h"

namespace tessivar {

RenderStatus renderChecked(const Document& doc, std::size_t inputSize, const WriteOptions& options, std::string& out) {
    if (!doc.loaded()) {
        return RenderStatus::NotReadBack;
    }
    try {
        // What edits added is never held against them: the document's own text without layout
        // counts as input when it is larger.
        const std::size_t compact = doc.measure({options.encoding, {}, {}});
        std::string text;
        if (!doc.write(text, outputBound(inputSize > compact ? inputSize : compact), options)) {
            return RenderStatus::TooLarge;
        }
        if (!readsBackAs(text, doc)) {
            return RenderStatus::NotReadBack;
        }
        out = std::move(text);
        return RenderStatus::Ok;
    } catch (const std::bad_alloc&) {
        // Within the bound but still more than this machine can hold.
        return RenderStatus::TooLarge;
    }
}

}  // namespace tessivar
