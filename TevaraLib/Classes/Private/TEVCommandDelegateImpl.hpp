#pragma once

#include "TEVCommandDelegate.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TEVCommandQueue;
class TEVViewController;

// The host's command delegate. Scripts are built on the calling thread and evaluated on the main
// thread; results sent while the command queue runs are evaluated after the run, in order.
// Callback scripts that wait for the end of the same main-loop turn share one evaluation: a burst
// of results costs the engine one round trip instead of one each. They run back to back there, so
// promise reactions a callback schedules run after the last of them, not before the next.
class TEVCommandDelegateImpl : public TEVCommandDelegate,
                               public std::enable_shared_from_this<TEVCommandDelegateImpl> {
public:
    TEVCommandDelegateImpl(TEVViewController* viewController, std::weak_ptr<TEVCommandQueue> queue);

    // Main thread: the host going away.
    void detachFromViewController();
    // Main thread: the host hands over its preferences once it has loaded them.
    void setSettings(std::shared_ptr<TEVPreferences> settings);

    std::optional<std::string> pathForResource(std::string_view path) const override;
    std::shared_ptr<TEVPlugin> getCommandInstance(std::string_view pluginName) override;
    void sendPluginResult(const TEVPluginResult& result,
                          const std::optional<std::string>& callbackId) override;
    using TEVCommandDelegate::evalJs;
    void evalJs(const std::string& js, bool scheduledOnRunLoop) override;
    void runInBackground(Platform::Task task) override;
    std::shared_ptr<TEVPreferences> settings() const override;
    URLTransformer urlTransformer() const override;
    void setUrlTransformer(URLTransformer transformer) override;

    // At most 100 characters from A-Z, a-z, 0-9, '.', '_' and '-'.
    static bool isValidCallbackId(const std::optional<std::string>& callbackId);

    // Runs the pending commands with every script they produce deferred to a later turn.
    void flushCommandQueueWithDelayedJs();

    // Evaluates now when nothing is in the way and no script went this way earlier in the
    // main-loop turn, else at the end of the turn. `callback` marks the scripts of
    // sendPluginResult: those waiting side by side share one evaluation, in order.
    void evalJsHelper(std::string js, bool callback = false);
    // Main thread: evaluates and hands any batch the page returns to the queue.
    void evalJsHelper2(const std::string& js);

private:
    struct WaitingScript {
        std::string js;
        bool callback;
    };

    bool canEvaluateNow() const;
    // Needs waitingMutex_.
    void scheduleEndOfTurn();
    // Main thread: evaluates the waiting scripts, consecutive callbacks together.
    void endTurn();

    TEVViewController* viewController_;
    std::weak_ptr<TEVCommandQueue> commandQueue_;
    std::atomic<bool> delayResponses_{false};
    std::mutex waitingMutex_; // guards the three members below
    std::vector<WaitingScript> waiting_;
    bool evaluatedThisTurn_ = false;
    bool endOfTurnScheduled_ = false;
    mutable std::mutex mutex_; // guards the two members below, read from any thread
    std::shared_ptr<TEVPreferences> settings_;
    URLTransformer urlTransformer_;
};
