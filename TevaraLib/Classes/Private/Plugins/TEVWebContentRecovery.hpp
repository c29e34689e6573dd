#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

// What the engine does when its web content process ends: reload the page after a delay that
// doubles with each end in a short time, and give up (once) when the process keeps ending, so a
// page that takes the process down cannot keep the host reloading it for ever.
class TEVWebContentRecovery {
public:
    using Clock = std::chrono::steady_clock;

    // Ends within kWindow that are still answered with a reload.
    static constexpr std::size_t kReloadsAllowed = 3;
    static constexpr std::chrono::seconds kWindow{60};
    static constexpr std::chrono::milliseconds kFirstDelay{500};

    enum class Action {
        Reload,  // after `delay`
        GiveUp,  // the page is not reloaded again
        Nothing, // given up before
    };
    struct Decision {
        Action action;
        std::chrono::milliseconds delay{0};
    };

    Decision processEnded(Clock::time_point now);
    // The ends within the last kWindow, the latest included.
    std::size_t recentEnds() const { return ends_.size(); }

private:
    std::deque<Clock::time_point> ends_;
    bool gaveUp_ = false;
};
