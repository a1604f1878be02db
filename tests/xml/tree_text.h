#pragma once
// A one-line picture of an element tree, so that a table can say what a text reads as:
//   name[attr=value attr=value]{content}(child,child)   with "!{...}" for CDATA content.

#include <string>

#include "document_text.h"
#include "xml/xml_text.h"
#include "xml/xml_tree.h"

namespace tessivar::testing {

inline std::string treeText(const XmlElement& e) {
    std::string out = e.name;
    if (!e.attributes.empty()) {
        out += '[';
        for (std::size_t i = 0; i < e.attributes.size(); ++i) {
            if (i != 0) {
                out += ' ';
            }
            out += e.attributes[i].name;
            out += '=';
            out += e.attributes[i].value;
        }
        out += ']';
    }
    if (e.isCdata) {
        out += '!';
    }
    if (!e.content.empty() || e.isCdata) {
        out += '{';
        out += e.content;
        out += '}';
    }
    if (!e.children.empty()) {
        out += '(';
        for (std::size_t i = 0; i < e.children.size(); ++i) {
            if (i != 0) {
                out += ',';
            }
            out += treeText(e.children[i]);
        }
        out += ')';
    }
    return out;
}

// The element e of a tree, or "(none)".
inline std::string treeText(const XmlTree& tree, NodeId e) {
    return e == kNoNode ? std::string("(none)") : documentText(tree.document(), e);
}

inline std::string treeText(const XmlTree& tree) {
    return treeText(tree, tree.root());
}

}  // namespace tessivar::testing
