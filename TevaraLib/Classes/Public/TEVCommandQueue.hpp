#pragma once

#include "Platform/Json.hpp"
#include "TEVWebViewEngineProtocol.hpp"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class TEVInvokedUrlCommand;
class TEVViewController;

// Takes the batches of command arrays the page hands over as JSON text and runs their commands on
// the plugins, in order, within a budget per main-loop turn. Main thread only, except the
// background decoding of large batches.
class TEVCommandQueue : public std::enable_shared_from_this<TEVCommandQueue> {
public:
    // Batches this long or longer are decoded off the main thread.
    static constexpr size_t kBackgroundDecodeThreshold = 4096;
    // A run yields to the main loop once this much time has passed and commands still wait.
    static constexpr std::chrono::microseconds kExecutionBudget{8000};
    // A plugin action that takes longer draws a warning.
    static constexpr std::chrono::milliseconds kSlowActionThreshold{10};

    explicit TEVCommandQueue(TEVViewController* viewController);
    ~TEVCommandQueue();

    // The host going away: later runs reach no plugin.
    void dispose();
    void resetRequestId() { lastCommandQueueFlushRequestId_ = 0; }

    void enqueueCommandBatch(std::string batchJson);
    // Runs commands the page posted (a list of command arrays) at once, in order, as long as no
    // command it sent earlier still waits here (a batch cut by the budget or still being
    // decoded) and the budget lasts; the rest wait here behind the earlier ones. `onFailure`
    // hears each command run at once that reached no plugin action.
    void executeNow(Platform::JsonValue commands,
                    const std::function<void(const Platform::JsonValue&)>& onFailure);
    // Asks the page for the commands it has queued and runs them.
    void fetchCommandsFromJs();
    // A completion for a script evaluated in the page: a string the script returns is batch
    // text, enqueued and run; so is each string of a list it returns (scripts evaluated
    // together return one batch text each). Holds the queue weakly.
    TEVWebViewEngineProtocol::JavaScriptCompletion runReturnedBatch();
    void executePending();
    // True when a plugin action ran. An action that throws is a fault of its plugin: it is
    // logged, its command gets an error answer, and the caller goes on.
    bool execute(const TEVInvokedUrlCommand& command);
    // Main thread: the command whose action is running, or nullptr; work it hands to the
    // background is answered for it if that work fails.
    const TEVInvokedUrlCommand* runningCommand() const { return runningCommand_; }
    bool currentlyExecuting() const { return startExecutionTime_.has_value(); }
    // Replaces kExecutionBudget, for a host (or a test) that must see whole batches run in one
    // turn whatever the machine's load.
    void setExecutionBudget(std::chrono::microseconds budget) { executionBudget_ = budget; }

private:
    struct BatchHolder;

    void scheduleExecutePending();
    void appendDecoded(Platform::JsonValue commands);
    void answerFault(const TEVInvokedUrlCommand& command, const std::string& what);

    int64_t lastCommandQueueFlushRequestId_ = 0;
    std::chrono::microseconds executionBudget_ = kExecutionBudget;
    TEVViewController* viewController_;
    std::deque<std::shared_ptr<BatchHolder>> queue_;
    std::optional<std::chrono::steady_clock::time_point> startExecutionTime_;
    const TEVInvokedUrlCommand* runningCommand_ = nullptr;
};
