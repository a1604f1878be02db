// The text after an element, and where it goes when an edit takes the element out.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "xml/document.h"
#include "xml/document_tails.h"

namespace tessivar {

void Document::setTail(NodeId e, Slice text, bool afterEndTag) {
    if (tails_.size() <= e) {
        tails_.resize(std::max<std::size_t>(e + 1, elements_.size()));
    }
    tails_[e] = {text, afterEndTag};
}

void Document::joinCarried(NodeId parent, NodeId keptBefore, std::string_view carried, bool afterEndTag) {
    if (keptBefore != kNoNode) {
        std::string joined(tail(keptBefore));
        if (!joined.empty()) {
            afterEndTag = tails_[keptBefore].afterEndTag;
            joined += ' ';
        }
        joined.append(carried);
        Slice s;
        if (sliceOf(joined, TextForm::Stored, s)) {
            setTail(keptBefore, s, afterEndTag);
        }
        return;
    }
    // The parent's text as written, then the carried text, read as the reader would read it there.
    std::string joined;
    const std::string_view own = content(parent);
    if (isCdata(parent)) {
        joined.append("<![CDATA[").append(own).append("]]>");
    } else {
        joined.append(own);
    }
    joined.append(joined.empty() ? "" : " ").append(carried);
    Document probe;
    std::string_view settled = joined;
    bool cdata = false;
    if (probe.read("<a>" + joined + "</a>").ok() && probe.childCount(probe.root()) == 0) {
        settled = probe.content(probe.root());
        cdata = probe.isCdata(probe.root());
    }
    Slice s;
    if (sliceOf(settled, TextForm::Stored, s)) {
        elements_[parent].content = s;
        elements_[parent].isCdata = cdata;
    }
}

}  // namespace tessivar
