#pragma once

// The pace at which a long step on the main thread lets pending events run, so the windows stay
// painted and the user's input is answered while the step works.

#include <chrono>
#include <cstddef>
#include <functional>
#include <utility>

namespace corvane {

// Pending events run at least this often while a search works (besides once per directory of
// the walk and once per step).
inline constexpr std::chrono::milliseconds EventInterval{50};
// A pacer lets them run once they have waited this long, so that the work between two looks
// at the clock and the running of the events themselves stay within EventInterval.
inline constexpr std::chrono::milliseconds PacedInterval{40};

// Lets events run once they have waited PacedInterval. A step calls Tick() once per small unit
// of work (a comparison, a row); only every stride-th call looks at the clock. The events must
// not change what the step works on: each user of a pacer says why they cannot.
class EventPacer {
public:
    using Clock = std::chrono::steady_clock;

    // now may be empty (the steady clock); ranAt, when given, is where the time of the last run
    // is kept, shared with whoever else lets the same events run.
    explicit EventPacer(std::function<void()> letEventsRun,
                        std::function<Clock::time_point()> now = {},
                        Clock::time_point* ranAt = nullptr, std::size_t stride = 1024)
        : letEventsRun_(std::move(letEventsRun)),
          now_(std::move(now)),
          ranAt_(ranAt != nullptr ? ranAt : &ownRanAt_),
          stride_(stride == 0 ? 1 : stride) {
        if (ranAt == nullptr) ownRanAt_ = Now();
    }
    EventPacer(const EventPacer&) = delete;
    EventPacer& operator=(const EventPacer&) = delete;

    void Tick() {
        if (++ticks_ < stride_) return;
        ticks_ = 0;
        RunWhenDue();
    }
    // Looks at the clock now; true when the events ran. ahead: the work about to be done
    // without a look at the clock, which must not take the wait past PacedInterval either.
    bool RunWhenDue(Clock::duration ahead = Clock::duration::zero()) {
        if (Now() - *ranAt_ + ahead < PacedInterval) return false;
        RunNow();
        return true;
    }
    void RunNow() {
        if (letEventsRun_) letEventsRun_();
        *ranAt_ = Now();
    }
    // The events ran elsewhere just now: the wait starts again.
    void Ran() { *ranAt_ = Now(); }
    Clock::time_point Now() const { return now_ ? now_() : Clock::now(); }

private:
    std::function<void()> letEventsRun_;
    std::function<Clock::time_point()> now_;
    Clock::time_point ownRanAt_{};
    Clock::time_point* ranAt_;
    std::size_t stride_;
    std::size_t ticks_ = 0;
};

}  // namespace corvane
