/*
 * Keeps one process-wide request count under a mutex; each startActivity needs exactly one
 * stopActivity, or the count stays up or drops too early.
 */
#include "SDNetworkActivityIndicator.hpp"

SDNetworkActivityIndicator& SDNetworkActivityIndicator::sharedActivityIndicator() {
    static SDNetworkActivityIndicator indicator;
    return indicator;
}

void SDNetworkActivityIndicator::startActivity() {
    std::lock_guard lock(mutex_);
    ++counter_;
}

void SDNetworkActivityIndicator::stopActivity() {
    std::lock_guard lock(mutex_);
    if (counter_ > 0)
        --counter_;
}

int SDNetworkActivityIndicator::activityCount() const {
    std::lock_guard lock(mutex_);
    return counter_;
}
