#pragma once
// Pending events during long work, run by the clock rather than at every call: the engine asks about
// once per entry, and each run costs a round trip to the window system. Events that arrive inside a
// slice wait for its end.

#include <chrono>
#include <functional>

namespace tessivar::ui {

class PacedEvents {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kSlice = std::chrono::milliseconds(15);

    // run is called with the time since start at the first call and then at most once per slice.
    PacedEvents(std::function<void(Clock::duration elapsed)> run, std::function<Clock::time_point()> now,
                Clock::duration slice = kSlice);

    void operator()();

    [[nodiscard]] long calls() const { return calls_; }
    [[nodiscard]] long runs() const { return runs_; }

private:
    Clock::time_point now() const { return now_ ? now_() : Clock::now(); }

    std::function<void(Clock::duration)> run_;
    std::function<Clock::time_point()> now_;
    Clock::duration slice_;
    Clock::time_point start_;
    Clock::time_point lastRun_;
    long calls_ = 0;
    long runs_ = 0;
};

}  // namespace tessivar::ui
