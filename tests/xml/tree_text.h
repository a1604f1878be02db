#pragma once
// A one-line picture of a tree's elements, so that a table can say what a text reads as:
//   name[attr=value attr=value]{content}(child,child)   with "!{...}" for CDATA content.

#include <string>

#include "document_text.h"
#include "xml/xml_tree.h"

namespace tessivar::testing {

// The element e of a tree, or "(none)".
inline std::string treeText(const XmlTree& tree, NodeId e) {
    return e == kNoNode ? std::string("(none)") : documentText(tree.document(), e);
}

inline std::string treeText(const XmlTree& tree) {
    return treeText(tree, tree.root());
}

}  // namespace tessivar::testing
