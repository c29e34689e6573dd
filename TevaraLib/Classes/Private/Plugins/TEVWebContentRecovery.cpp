/*
 * Keeps a sliding window of end times and picks the answer from how many remain in it.
 */
#include "TEVWebContentRecovery.hpp"

TEVWebContentRecovery::Decision TEVWebContentRecovery::processEnded(Clock::time_point now) {
    if (gaveUp_)
        return {Action::Nothing};
    while (!ends_.empty() && now - ends_.front() >= kWindow)
        ends_.pop_front();
    ends_.push_back(now);
    if (ends_.size() > kReloadsAllowed) {
        gaveUp_ = true;
        return {Action::GiveUp};
    }
    // The count is 1 to 3 here, which gives 500, 1000 and 2000 ms.
    return {Action::Reload, kFirstDelay * (1 << (ends_.size() - 1))};
}
