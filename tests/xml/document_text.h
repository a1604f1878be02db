#pragma once
// A one-line picture of a document, in the form tree_text.h gives an element tree:
//   name[attr=value attr=value]{content}(child,child)   with "!{...}" for CDATA content, and "+{...}"
//   after an element for the text that stands after it.

#include <string>
#include <vector>

#include "xml/document.h"

namespace tessivar::testing {

inline std::string documentText(const Document& doc, NodeId top) {
    std::string out;
    // Explicit work list: an entry is an element to open, its text after ("+"), or kNoNode for a ")" or ","
    // to emit.
    struct Item {
        NodeId e;
        char mark;
    };
    std::vector<Item> pending{{top, 0}};
    while (!pending.empty()) {
        const Item item = pending.back();
        pending.pop_back();
        if (item.e == kNoNode) {
            out += item.mark;
            continue;
        }
        const NodeId e = item.e;
        if (item.mark == '+') {
            out.append("+{").append(doc.tail(e)).append("}");
            continue;
        }
        if (!doc.tail(e).empty()) {
            pending.push_back({e, '+'});
        }
        out += doc.name(e);
        if (doc.attributeCount(e) != 0) {
            out += '[';
            for (std::uint32_t i = 0; i < doc.attributeCount(e); ++i) {
                if (i != 0) {
                    out += ' ';
                }
                out += doc.attributeName(e, i);
                out += '=';
                out += doc.attributeValue(e, i);
            }
            out += ']';
        }
        if (doc.isCdata(e)) {
            out += '!';
        }
        if (!doc.content(e).empty() || doc.isCdata(e)) {
            out += '{';
            out += doc.content(e);
            out += '}';
        }
        if (doc.childCount(e) != 0) {
            out += '(';
            pending.push_back({kNoNode, ')'});
            for (std::uint32_t i = doc.childCount(e); i-- > 0;) {
                pending.push_back({doc.childAt(e, i), 0});
                if (i != 0) {
                    pending.push_back({kNoNode, ','});
                }
            }
        }
    }
    return out;
}

inline std::string documentText(const Document& doc) {
    return doc.loaded() ? documentText(doc, doc.root()) : std::string("(none)");
}

}  // namespace tessivar::testing
