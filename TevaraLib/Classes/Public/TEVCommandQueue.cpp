#include "TEVCommandQueue.hpp"

#include "Platform/Application.hpp"
#include "Platform/BackgroundPool.hpp"
#include "Platform/FaultBoundary.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainLoop.hpp"
#include "TEVCommandDelegate.hpp"
#include "TEVInvokedUrlCommand.hpp"
#include "TEVJSONSerializing.hpp"
#include "TEVPlugin.hpp"
#include "TEVPluginResult.hpp"
#include "TEVStartupStop.hpp"
#include "TEVViewController.hpp"
#include "TEVWebViewEngineProtocol.hpp"

#include <mutex>
#include <utility>

// One batch of command arrays. It is empty (not decoded) while a background thread decodes it;
// commands are taken from the front by index, so a batch of many commands costs no shifting.
struct TEVCommandQueue::BatchHolder {
    std::mutex mutex;
    bool decoded = false;
    Platform::JsonValue commands;
    size_t next = 0;

    void setDecoded(std::optional<Platform::JsonValue> batch) {
        std::lock_guard lock(mutex);
        decoded = true;
        if (batch && batch->is_array())
            commands = std::move(*batch);
        else if (batch)
            Platform::log("ERROR: A command batch must be a list of commands; it was dropped.");
    }
};

namespace {

// The command of a command array, taking its arguments over rather than copying them (a long
// text costs a copy per pass). An array that makes no command is left as it came.
std::optional<TEVInvokedUrlCommand> takeCommand(Platform::JsonValue& commandArray) {
    return TEVInvokedUrlCommand::commandFromJson(std::move(commandArray));
}

// The command array again, for the log line of a command that reached no action.
Platform::JsonValue commandArrayOf(const TEVInvokedUrlCommand& command) {
    return Platform::JsonValue::array(
        {command.callbackId() ? Platform::JsonValue(*command.callbackId()) : nullptr,
         command.className(), command.methodName(), command.arguments()});
}

} // namespace

TEVCommandQueue::TEVCommandQueue(TEVViewController* viewController)
    : viewController_(viewController) {}

TEVCommandQueue::~TEVCommandQueue() = default;

void TEVCommandQueue::dispose() {
    viewController_ = nullptr;
}

void TEVCommandQueue::enqueueCommandBatch(std::string batchJson) {
    if (batchJson.empty())
        return;
    // The holder takes its place now, so the batch keeps its order even when decoded later.
    auto holder = std::make_shared<BatchHolder>();
    queue_.push_back(holder);
    if (batchJson.size() < kBackgroundDecodeThreshold) {
        holder->setDecoded(tev_JSONObject(batchJson));
        return;
    }
    std::weak_ptr<TEVCommandQueue> weakQueue = weak_from_this();
    Platform::BackgroundPool::submit([weakQueue, holder, text = std::move(batchJson)] {
        holder->setDecoded(tev_JSONObject(text));
        Platform::MainLoop::post([weakQueue] {
            if (auto queue = weakQueue.lock())
                queue->executePending();
        });
    });
}

void TEVCommandQueue::appendDecoded(Platform::JsonValue commands) {
    auto holder = std::make_shared<BatchHolder>();
    holder->setDecoded(std::move(commands));
    queue_.push_back(std::move(holder));
}

void TEVCommandQueue::executeNow(Platform::JsonValue commands,
                                 const std::function<void(const Platform::JsonValue&)>& onFailure) {
    if (!commands.is_array())
        return;
    const auto started = std::chrono::steady_clock::now();
    size_t next = 0;
    for (; next < commands.size(); ++next) {
        if (!queue_.empty() || std::chrono::steady_clock::now() - started > executionBudget_)
            break;
        const auto command = takeCommand(commands[next]);
        if (!command || !execute(*command))
            onFailure(command ? commandArrayOf(*command) : commands[next]);
    }
    if (next == commands.size())
        return;
    commands.erase(commands.begin(), commands.begin() + static_cast<std::ptrdiff_t>(next));
    appendDecoded(std::move(commands));
    scheduleExecutePending();
}

void TEVCommandQueue::fetchCommandsFromJs() {
    if (viewController_ && viewController_->webViewEngine())
        viewController_->webViewEngine()->evaluateJavaScript(
            "tevara.require('tevara/exec').nativeFetchMessages()", runReturnedBatch());
}

TEVWebViewEngineProtocol::JavaScriptCompletion TEVCommandQueue::runReturnedBatch() {
    std::weak_ptr<TEVCommandQueue> weakQueue = weak_from_this();
    return
        [weakQueue](std::optional<Platform::JsonValue> result, std::optional<std::string> error) {
            auto queue = weakQueue.lock();
            if (!queue || error || !result)
                return;
            if (result->is_string()) {
                queue->enqueueCommandBatch(result->get<std::string>());
            } else if (result->is_array()) {
                for (auto& batch : *result)
                    if (batch.is_string())
                        queue->enqueueCommandBatch(batch.get<std::string>());
            }
            queue->executePending();
        };
}

void TEVCommandQueue::scheduleExecutePending() {
    // After the toolkit's redraw: a long run in slices keeps the window drawing.
    std::weak_ptr<TEVCommandQueue> weakQueue = weak_from_this();
    Platform::MainLoop::postAfterRedraw([weakQueue] {
        if (auto queue = weakQueue.lock())
            queue->executePending();
    });
}

void TEVCommandQueue::executePending() {
    // A run further up the call stack (a plugin action calling back in) carries on by itself.
    if (currentlyExecuting())
        return;
    const auto started = std::chrono::steady_clock::now();
    startExecutionTime_ = started;
    struct EndOfRun {
        TEVCommandQueue& queue;
        ~EndOfRun() { queue.startExecutionTime_.reset(); }
    } endOfRun{*this};

    while (!queue_.empty()) {
        const std::shared_ptr<BatchHolder> holder = queue_.front();
        {
            std::lock_guard lock(holder->mutex);
            if (!holder->decoded)
                return; // the background decoder schedules the next run
        }
        if (holder->next >= holder->commands.size()) {
            queue_.pop_front(); // an empty or undecodable batch
            continue;
        }
        while (holder->next < holder->commands.size()) {
            Platform::JsonValue commandArray = std::move(holder->commands[holder->next++]);
            if (holder->next == holder->commands.size())
                queue_.pop_front();

            const auto command = takeCommand(commandArray);
            if (!command || !execute(*command))
                Platform::log(Platform::format(
                    "%s [Line %d] FAILED pluginJSON = %s", __func__, __LINE__,
                    tev_JSONExcerptForLog(command ? commandArrayOf(*command) : commandArray)
                        .c_str()));

            if (!queue_.empty() && std::chrono::steady_clock::now() - started > executionBudget_) {
                scheduleExecutePending();
                return;
            }
        }
    }
}

bool TEVCommandQueue::execute(const TEVInvokedUrlCommand& command) {
    if (command.className().empty() || command.methodName().empty()) {
        Platform::log("ERROR: Classname and/or methodName not found for command.");
        return false;
    }
    std::shared_ptr<TEVPlugin> plugin;
    try {
        if (viewController_)
            plugin = viewController_->commandDelegate()->getCommandInstance(command.className());
    } catch (const TEVStartupStop& stop) {
        // A plugin made on the page's first call found the configuration unusable. The app stops
        // as it would have at start-up, through the application rather than by unwinding
        // through the web engine's callbacks.
        Platform::log(stop.what());
        Platform::Application::shared().quit();
        return false;
    } catch (...) {
        answerFault(command, Platform::describeCurrentException());
        return true;
    }
    if (!plugin) {
        Platform::log(Platform::format("ERROR: Plugin '%s' not found, or is not a TEVPlugin. Check "
                                       "your plugin mapping in config.xml.",
                                       command.className().c_str()));
        return false;
    }

    const auto started = std::chrono::steady_clock::now();
    const TEVPlugin::Action* action = plugin->actionNamed(command.methodName());
    if (action) {
        const TEVInvokedUrlCommand* outer = std::exchange(runningCommand_, &command);
        try {
            (*action)(command);
        } catch (...) {
            answerFault(command, Platform::describeCurrentException());
        }
        runningCommand_ = outer;
    } else
        Platform::log(Platform::format("ERROR: Method '%s:' not defined in Plugin '%s'",
                                       command.methodName().c_str(), command.className().c_str()));

    const std::chrono::duration<double, std::milli> elapsed =
        std::chrono::steady_clock::now() - started;
    if (elapsed > kSlowActionThreshold)
        Platform::log(Platform::format("THREAD WARNING: ['%s'] took '%f' ms. Plugin should use a "
                                       "background thread.",
                                       command.className().c_str(), elapsed.count()));
    return action != nullptr;
}

void TEVCommandQueue::answerFault(const TEVInvokedUrlCommand& command, const std::string& what) {
    const std::string text = command.className() + "." + command.methodName() + " failed: " + what;
    Platform::log("ERROR: " + text);
    if (viewController_ && command.callbackId())
        viewController_->commandDelegate()->sendPluginResult(
            TEVPluginResult::messageAsString(TEVCommandStatus_ERROR, text), command.callbackId());
}
