#pragma once
// A failure seen without sound: the message label marks every message that tells of one with an icon
// beside it, and clears the mark for every other message. The label's own text and colour stay.

#include <string>
#include <string_view>

#include "ui/controls.h"

namespace tessivar::ui {

class Mark {
public:
    virtual ~Mark() = default;
    virtual void setShown(bool shown) = 0;
    [[nodiscard]] virtual bool shown() const = 0;
};

// Whether a message of 标签2 tells of a failure: everything but the initial caption, the OK and done
// messages, the progress of a transfer and the notes that only inform.
bool isFailureMessage(std::string_view message);

// 标签2 as the window's logic sees it: the caption goes to label, and then mark follows it.
class MarkedMessageLabel final : public Label {
public:
    MarkedMessageLabel(Label& label, Mark& mark) : label_(label), mark_(mark) {}
    void setCaption(const std::string& text) override {
        label_.setCaption(text);
        mark_.setShown(isFailureMessage(text));
    }
    [[nodiscard]] std::string caption() const override { return label_.caption(); }

private:
    Label& label_;
    Mark& mark_;
};

}  // namespace tessivar::ui
