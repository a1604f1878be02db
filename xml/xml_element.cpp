#include <utility>
#include <vector>

#include "xml/xml_text.h"

namespace tessivar {

// A deep document would overflow the stack if each element destroyed its children recursively, so the
// subtree is flattened into a work list of child lists; every list is destroyed only after its own
// children's lists were taken out, which leaves each element's destructor nothing to recurse into.
XmlElement::~XmlElement() {
    if (children.empty()) {
        return;
    }
    std::vector<std::vector<XmlElement>> pending;
    pending.push_back(std::move(children));
    while (!pending.empty()) {
        std::vector<XmlElement> batch = std::move(pending.back());
        pending.pop_back();
        for (XmlElement& child : batch) {
            if (!child.children.empty()) {
                pending.push_back(std::move(child.children));
            }
        }
    }
}

// other may live inside this element's own subtree, so it is taken out before the old subtree goes.
XmlElement& XmlElement::operator=(XmlElement&& other) noexcept {
    if (this != &other) {
        XmlElement taken(std::move(other));
        std::swap(name, taken.name);
        std::swap(content, taken.content);
        std::swap(isCdata, taken.isCdata);
        std::swap(attributes, taken.attributes);
        std::swap(children, taken.children);
    }
    return *this;
}

}  // namespace tessivar
