/*
 * Carries plugin results and scripts to the page, either in the reply to the message being handled
 * or by evaluating a script. A result is first offered to the open reply; if that refuses it,
 * evalJsHelper evaluates its script at once or queues it for endTurn. Evaluations pass through
 * evaluate, which also hands commands returned by the page to the queue. The waiting list is
 * locked because other threads may add to it, while the reply state has no lock and belongs to the
 * main thread. Once the view controller is detached, scripts are dropped.
 */
#include "TEVCommandDelegateImpl.hpp"

#include "Platform/AppPackage.hpp"
#include "Platform/BackgroundPool.hpp"
#include "Platform/Base64.hpp"
#include "Platform/FaultBoundary.hpp"
#include "Platform/Log.hpp"
#include "TEVCommandQueue.hpp"
#include "TEVInvokedUrlCommand.hpp"
#include "TEVJSONSerializing.hpp"
#include "TEVPluginResult.hpp"
#include "TEVViewController.hpp"
#include "TEVWebViewEngineProtocol.hpp"

#include <algorithm>
#include <span>
#include <utility>

namespace {

constexpr size_t kMaximumCallbackIdLength = 100;

bool isCallbackIdCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

} // namespace

TEVCommandDelegateImpl::TEVCommandDelegateImpl(TEVViewController* viewController,
                                               std::weak_ptr<TEVCommandQueue> queue)
    : viewController_(viewController), commandQueue_(std::move(queue)) {}

void TEVCommandDelegateImpl::detachFromViewController() {
    viewController_ = nullptr;
}

void TEVCommandDelegateImpl::setSettings(std::shared_ptr<TEVPreferences> settings) {
    std::lock_guard lock(mutex_);
    settings_ = std::move(settings);
}

// A missing id fails, but an empty one passes, since there is no character to reject. The narrow
// character set is what lets sendInParts and addToReply put the id between quotes without escaping
// it.
bool TEVCommandDelegateImpl::isValidCallbackId(const std::optional<std::string>& callbackId) {
    return callbackId && callbackId->size() <= kMaximumCallbackIdLength &&
           std::all_of(callbackId->begin(), callbackId->end(), isCallbackIdCharacter);
}

void TEVCommandDelegateImpl::sendPluginResult(const TEVPluginResult& result,
                                              const std::optional<std::string>& callbackId) {
    // This id consists of permitted letters and would pass the check below, so it needs its own
    // test; it is dropped without a log line.
    if (callbackId == "INVALID")
        return;
    if (!isValidCallbackId(callbackId)) {
        Platform::log("Invalid callback id received by sendPluginResult");
        return;
    }
    if (pageAcceptsPrivateForms_ && isSentInParts(result)) {
        sendInParts(result, *callbackId);
        return;
    }
    if (!addToReply(result, *callbackId))
        evalJsHelper(result.callbackScript(*callbackId), true);
}

// The limit itself still goes whole: 4 MiB is one message, one byte more makes two parts.
bool TEVCommandDelegateImpl::isSentInParts(const TEVPluginResult& result) {
    const auto& message = result.message();
    return message && message->is_binary() && message->get_binary().size() > kBinaryPartSize;
}

// Sends the bytes first and then a small result that stands for them. An answer of 10 MiB gives
// parts of 4, 4 and 2 MiB, followed by the marker with the original status and keepCallback.
void TEVCommandDelegateImpl::sendInParts(const TEVPluginResult& result,
                                         const std::string& callbackId) {
    const std::span<const std::uint8_t> bytes = result.message()->get_binary();
    for (std::size_t offset = 0; offset < bytes.size(); offset += kBinaryPartSize) {
        std::string script =
            "tevara.require('tevara/exec').nativeBinaryPart('" + callbackId + "',\"";
        Platform::Base64::encodeAppend(
            script, bytes.subspan(offset, std::min(kBinaryPartSize, bytes.size() - offset)));
        script.append("\")");
        // Sent without the callback flag, so endTurn evaluates each waiting part by itself instead
        // of joining them into one huge script.
        evalJsHelper(std::move(script));
    }
    TEVPluginResult joined(result.status(), Platform::JsonValue{{"TEVType", "ArrayBufferParts"}});
    joined.setKeepCallbackAsBool(result.keepCallback());
    if (!addToReply(joined, callbackId))
        evalJsHelper(joined.callbackScript(callbackId), true);
}

void TEVCommandDelegateImpl::openReply() {
    ++replyDepth_;
}

Platform::ScriptReply TEVCommandDelegateImpl::closeReply() {
    // A close without an open answers nothing and leaves the depth at 0. With two windows open,
    // the first close only lowers the depth to 1, and the second returns the collected text.
    if (replyDepth_ == 0 || --replyDepth_ > 0)
        return {};
    // An empty reply counts too: the number announced to the page covers the outermost messages
    // handled, not just those with answers.
    ++repliesSent_;
    if (reply_.empty())
        return {};
    reply_.push_back(']');
    // Both members are left empty, so the next window starts a new array and numbers its long
    // texts from 1 again.
    return {std::exchange(reply_, {}), std::exchange(replyStrings_, {})};
}

bool TEVCommandDelegateImpl::addToReply(const TEVPluginResult& result,
                                        std::string_view callbackId) {
    // The thread test comes first because replyDepth_ has no lock and must not be read on another
    // thread.
    if (!Platform::MainLoop::isMainThread() || replyDepth_ == 0 || !canEvaluateNow())
        return false;
    {
        // A script waiting for the end of the turn was sent earlier and must reach the page
        // first; the reply would overtake it.
        std::lock_guard lock(waitingMutex_);
        if (!waiting_.empty())
            return false;
    }
    // The first entry opens the array and later ones add a comma; the closing bracket is left to
    // whoever delivers the text.
    reply_.push_back(reply_.empty() ? '[' : ',');
    const auto& message = result.message();
    if (!message || !message->is_string() ||
        message->get_ref<const std::string&>().size() < kLongReplyText) {
        result.appendReplyEntry(reply_, callbackId);
        return true;
    }
    replyStrings_.push_back(tev_wellFormedUTF8(message->get_ref<const std::string&>()));
    // For id "cb1", status 1, no kept callback and the second long text, the entry reads
    // ["cb1",1,null,0,2].
    reply_.append("[\"").append(callbackId).append("\",");
    reply_.append(std::to_string(unsigned{result.status()}))
        .append(result.keepCallback() ? ",null,1," : ",null,0,")
        .append(std::to_string(replyStrings_.size()))
        .push_back(']');
    return true;
}

void TEVCommandDelegateImpl::deliverCollectedReply() {
    if (reply_.empty())
        return;
    // The leading null fills index 0, so the entries' numbers, which count from 1, index the array
    // directly.
    std::string script = "tevara.require('tevara/exec').nativeEvalAndFetch(function(){var "
                         "exec=tevara.require('tevara/exec'),s=[null";
    // The long texts the entries refer to, as script literals.
    for (std::string& text : std::exchange(replyStrings_, {})) {
        script.push_back(',');
        tev_appendJSON(script, Platform::JsonValue(std::move(text)));
    }
    script.append("];");
    // Adds the bracket that reply_ lacks while it is being collected. An entry with a fifth
    // element gets its text put back in place of the null before the callback runs.
    script.append(std::exchange(reply_, {}))
        .append("].forEach(function(entry){if(entry.length>4)entry[2]=s[entry[4]];"
                "exec.nativeCallback.apply(null,entry);});})");
    evaluate(script);
}

void TEVCommandDelegateImpl::evalJs(const std::string& js, bool scheduledOnRunLoop) {
    std::string wrapped = "try{tevara.require('tevara/exec').nativeEvalAndFetch(function(){" + js +
                          "})}catch(e){console.log('exception nativeEvalAndFetch : '+e);};";
    // A scheduled script takes its place behind those waiting. The other path skips the waiting
    // list, so it can run ahead of scripts queued earlier, and it needs the main thread.
    if (scheduledOnRunLoop)
        evalJsHelper(std::move(wrapped));
    else
        evalJsHelper2(wrapped);
}

bool TEVCommandDelegateImpl::canEvaluateNow() const {
    if (delayResponses_ || !Platform::MainLoop::isMainThread())
        return false;
    const auto queue = commandQueue_.lock();
    // A queue that no longer exists counts as idle.
    return !(queue && queue->currentlyExecuting());
}

void TEVCommandDelegateImpl::evalJsHelper(std::string js, bool callback) {
    {
        std::lock_guard lock(waitingMutex_);
        // One script per turn may go at once; later ones wait, which keeps their order. Off the
        // main thread canEvaluateNow is false, so the script is queued and endTurn evaluates it on
        // the main thread.
        if (evaluatedThisTurn_ || !waiting_.empty() || !canEvaluateNow()) {
            waiting_.push_back({std::move(js), callback});
            scheduleEndOfTurn();
            return;
        }
        evaluatedThisTurn_ = true;
        // Needed even with nothing waiting, since only endTurn clears evaluatedThisTurn_.
        scheduleEndOfTurn();
    }
    // Runs outside the lock: waitingMutex_ is not recursive, and deliverCollectedReply or the
    // engine may do a good deal of work here.
    evalJsHelper2(js);
}

void TEVCommandDelegateImpl::scheduleEndOfTurn() {
    if (endOfTurnScheduled_)
        return;
    endOfTurnScheduled_ = true;
    // The posted task holds only a weak pointer, so it neither prolongs the delegate's life nor
    // touches it once it is gone.
    std::weak_ptr<TEVCommandDelegateImpl> weakSelf = weak_from_this();
    Platform::MainLoop::post([weakSelf] {
        if (auto self = weakSelf.lock())
            self->endTurn();
    });
}

void TEVCommandDelegateImpl::endTurn() {
    std::vector<WaitingScript> scripts;
    {
        std::lock_guard lock(waitingMutex_);
        // The list and both flags change under one lock, so a script from another thread lands
        // either in this batch or in a newly scheduled turn.
        scripts.swap(waiting_);
        evaluatedThisTurn_ = false;
        endOfTurnScheduled_ = false;
    }
    // Joins only neighbours, to keep the order. Callback, callback, script, callback becomes three
    // evaluations: the first two together, then the script, then the last callback.
    for (size_t first = 0; first < scripts.size();) {
        size_t end = first + 1;
        if (scripts[first].callback)
            while (end < scripts.size() && scripts[end].callback)
                ++end;
        if (end - first == 1) {
            evalJsHelper2(scripts[first].js);
            std::string().swap(scripts[first].js); // a part of a large answer: let it go now
        } else {
            evalJsHelper2(joinedCallbackScripts({scripts.begin() + first, scripts.begin() + end}));
        }
        first = end;
    }
}

std::string TEVCommandDelegateImpl::joinedCallbackScripts(std::span<const WaitingScript> scripts) {
    // Each callback may hand back batch text; the evaluation answers them all, in order. One
    // that throws does not keep the others from the page.
    static constexpr std::string_view eachHead = "try{b=";
    static constexpr std::string_view eachTail =
        ";if(typeof b==='string'&&b)r.push(b)}catch(e){console.log('exception nativeCallback : "
        "'+e)}";
    // The 64 bytes cover the fixed text around the scripts, so the joined string is allocated
    // once.
    size_t length = 64;
    for (const auto& script : scripts)
        length += eachHead.size() + script.js.size() + eachTail.size();
    std::string joined;
    joined.reserve(length);
    joined.append("(function(){var r=[],b;");
    for (const auto& script : scripts)
        joined.append(eachHead).append(script.js).append(eachTail);
    joined.append("return r})()");
    return joined;
}

void TEVCommandDelegateImpl::evalJsHelper2(const std::string& js) {
    deliverCollectedReply();
    evaluate(js);
}

void TEVCommandDelegateImpl::evaluate(const std::string& js) {
    if (!viewController_ || !viewController_->webViewEngine())
        return;
    // The page takes a reply in a promise reaction, which may run after a script that arrives
    // later; told how many replies went before the scripts from now on, it holds them back until
    // those replies are in.
    if (pageAcceptsPrivateForms_ && repliesAnnounced_ != repliesSent_) {
        // The page gets the running total, not the difference: with 1 announced and 3 sent, it is
        // told 3.
        repliesAnnounced_ = repliesSent_;
        viewController_->webViewEngine()->evaluateJavaScript(
            "tevara.require('tevara/exec').nativeReplies(" + std::to_string(repliesSent_) + ")",
            {});
    }
    const auto queue = commandQueue_.lock();
    viewController_->webViewEngine()->evaluateJavaScript(
        js, queue ? queue->runReturnedBatch() : TEVWebViewEngineProtocol::JavaScriptCompletion());
}

void TEVCommandDelegateImpl::flushCommandQueueWithDelayedJs() {
    // While this is set canEvaluateNow answers false, so scripts passing through evalJsHelper wait
    // and results stay out of the reply. endTurn does not test the flag and evaluates them later.
    delayResponses_ = true;
    if (auto queue = commandQueue_.lock())
        queue->executePending();
    delayResponses_ = false;
}

void TEVCommandDelegateImpl::runInBackground(Platform::Task task) {
    const auto queue = commandQueue_.lock();
    const TEVInvokedUrlCommand* command =
        queue && Platform::MainLoop::isMainThread() ? queue->runningCommand() : nullptr;
    if (!command) {
        Platform::BackgroundPool::submit(std::move(task));
        return;
    }
    // Work handed over by a page action: if it fails, the page still hears of it.
    std::weak_ptr<TEVCommandDelegateImpl> weakSelf = weak_from_this();
    // The name and callback id are copied now, so the task does not depend on the command object
    // after the queue has moved on.
    Platform::BackgroundPool::submit([weakSelf, task = std::move(task),
                                      name = command->className() + "." + command->methodName(),
                                      callbackId = command->callbackId()] {
        Platform::runWithinFaultBoundary(
            "ERROR: " + name + " in the background", task, [&](const std::string& what) {
                const auto self = weakSelf.lock();
                // A failure reaches the page as an error result such as "Echo.run failed:
                // timeout". Sent from a pool thread, it waits for the main thread; without a
                // callback id nothing is sent.
                if (self && callbackId)
                    self->sendPluginResult(TEVPluginResult::messageAsString(
                                               TEVCommandStatus_ERROR, name + " failed: " + what),
                                           callbackId);
            });
    });
}

void TEVCommandDelegateImpl::setPageAcceptsPrivateForms(bool accepts) {
    pageAcceptsPrivateForms_ = accepts;
    // Resetting both together keeps them equal, so evaluate announces nothing to the new page
    // before a reply has been counted.
    if (!accepts)
        repliesSent_ = repliesAnnounced_ = 0; // a new page counts its own
}

std::shared_ptr<TEVPlugin> TEVCommandDelegateImpl::getCommandInstance(std::string_view pluginName) {
    return viewController_ ? viewController_->getCommandInstance(pluginName) : nullptr;
}

// With a content folder "www", "img/a.png" is looked up as "a.png" in "www/img", while "a.png" and
// "/a.png" are both looked up in "www". The name keeps its extension, so the extension argument is
// empty.
std::optional<std::string> TEVCommandDelegateImpl::pathForResource(std::string_view path) const {
    if (!viewController_)
        return std::nullopt;
    const auto slash = path.rfind('/');
    const std::string_view fileName =
        slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::string directory = viewController_->wwwFolderName();
    if (slash != std::string_view::npos && slash > 0)
        directory += "/" + std::string(path.substr(0, slash));
    const auto found = Platform::AppPackage::main()->pathForResource(fileName, "", directory);
    return found ? std::optional<std::string>(found->string()) : std::nullopt;
}

// The returned pointer shares ownership, so a caller's preferences stay alive even if setSettings
// replaces them meanwhile.
std::shared_ptr<TEVPreferences> TEVCommandDelegateImpl::settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

// Returns a copy, so the caller runs the transformer without holding the lock.
TEVCommandDelegate::URLTransformer TEVCommandDelegateImpl::urlTransformer() const {
    std::lock_guard lock(mutex_);
    return urlTransformer_;
}

void TEVCommandDelegateImpl::setUrlTransformer(URLTransformer transformer) {
    std::lock_guard lock(mutex_);
    urlTransformer_ = std::move(transformer);
}
