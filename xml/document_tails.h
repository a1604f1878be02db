#pragma once
// The texts a file keeps after child elements, as edits that take children out hand them on. Internal
// to xml/.

#include <string>
#include <string_view>

#include "xml/document.h"

namespace tessivar {

// Walks a parent's children in their old order, told of each whether it stays or goes.
class Document::TailCarry {
public:
    TailCarry(Document& doc, NodeId parent) : doc_(doc), parent_(parent) {}
    TailCarry(const TailCarry&) = delete;
    TailCarry& operator=(const TailCarry&) = delete;
    TailCarry(TailCarry&&) = delete;
    TailCarry& operator=(TailCarry&&) = delete;
    ~TailCarry() = default;

    void kept(NodeId c) {
        finish();
        keptBefore_ = c;
    }
    void dropped(NodeId c) {
        const std::string_view t = doc_.tail(c);
        if (t.empty()) {
            return;
        }
        if (carried_.empty()) {
            afterEndTag_ = doc_.tails_[c].afterEndTag;
        } else {
            carried_ += ' ';
        }
        carried_.append(t);
    }
    void finish() {
        if (!carried_.empty()) {
            doc_.joinCarried(parent_, keptBefore_, carried_, afterEndTag_);
            carried_.clear();
        }
    }

private:
    Document& doc_;
    NodeId parent_;
    NodeId keptBefore_ = kNoNode;
    std::string carried_;
    bool afterEndTag_ = false;
};

}  // namespace tessivar
