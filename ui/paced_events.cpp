#include "ui/paced_events.h"

#include <utility>

namespace tessivar::ui {

PacedEvents::PacedEvents(std::function<void(Clock::duration)> run, std::function<Clock::time_point()> now,
                         Clock::duration slice)
    : run_(std::move(run)), now_(std::move(now)), slice_(slice) {
    start_ = this->now();
}

void PacedEvents::operator()() {
    ++calls_;
    Clock::time_point t = now();
    // The first call runs at once, so that input waiting from before the work began is not held up.
    if (runs_ > 0 && t - lastRun_ < slice_) {
        return;
    }
    ++runs_;
    if (run_) {
        run_(t - start_);
    }
    // The slice starts when the events are done: a long handler among them leaves the work its time.
    lastRun_ = now();
}

}  // namespace tessivar::ui
