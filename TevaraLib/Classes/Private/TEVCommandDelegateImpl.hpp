#pragma once

#include "TEVCommandDelegate.hpp"

#include <atomic>
#include <memory>
#include <mutex>

class TEVCommandQueue;
class TEVViewController;

// The host's command delegate. Scripts are built on the calling thread and evaluated on the main
// thread; results sent while the command queue runs are evaluated after the run, in order.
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

    // Evaluates now when nothing is in the way, else after the current main-loop work.
    void evalJsHelper(std::string js);
    // Main thread: evaluates and hands any batch the page returns to the queue.
    void evalJsHelper2(const std::string& js);

private:
    bool canEvaluateNow() const;

    TEVViewController* viewController_;
    std::weak_ptr<TEVCommandQueue> commandQueue_;
    std::atomic<bool> delayResponses_{false};
    mutable std::mutex mutex_; // guards the two members below, read from any thread
    std::shared_ptr<TEVPreferences> settings_;
    URLTransformer urlTransformer_;
};
