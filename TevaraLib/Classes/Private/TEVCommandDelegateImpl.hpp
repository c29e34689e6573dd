#pragma once

#include "Platform/WebView.hpp"
#include "TEVCommandDelegate.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

class TEVCommandQueue;
class TEVViewController;

// The host's command delegate. Scripts are built on the calling thread and evaluated on the main
// thread; results sent while the command queue runs are evaluated after the run, in order.
// Callback scripts that wait for the end of the same main-loop turn share one evaluation: a burst
// of results costs the engine one round trip instead of one each. They run back to back there, so
// promise reactions a callback schedules run after the last of them, not before the next.
//
// While the page's message is handled, results sent on the main thread go back as the message's
// reply instead (see openReply): answering a call costs no script at all.
//
// An ArrayBuffer answer over kBinaryPartSize goes ahead of its callback in parts, one evaluation
// each, which the page joins when the callback comes ({"TEVType":"ArrayBufferParts"}): the web
// engine copies a script several times over on its way, and parts keep those copies small.
//
// Replies and parts are private forms: only a page that announced it reads them (tevara.js, by
// posting its commands as text) gets them. Such a page is told before a script how many replies
// went ahead of it (nativeReplies), since it reads each reply only in a later promise reaction.
// Every other page gets each answer as the callback script, an ArrayBuffer as one
// {"TEVType":"ArrayBuffer","data":...} message.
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

    static constexpr std::size_t kBinaryPartSize = 4 * 1024 * 1024;

    // At most 100 characters from A-Z, a-z, 0-9, '.', '_' and '-'.
    static bool isValidCallbackId(const std::optional<std::string>& callbackId);

    static constexpr std::size_t kLongReplyText = 64 * 1024;

    // Main thread, around the handling of one page message. Results sent on the main thread in
    // between, with nothing waiting ahead of them, are collected instead of evaluated;
    // closeReply answers them as the text of the message's reply, a JSON array of
    // [callbackId, status, message, keepCallback] entries ("" when none), for the page to deliver
    // in order. A message that is a text of kLongReplyText bytes or more goes beside the text, as
    // the reply's string n (counted from 1), and its entry is
    // [callbackId, status, null, keepCallback, n]: the page then parses no copy of it. Any script
    // evaluated before then first delivers the entries collected so far, so the page sees every
    // answer and script in the order they were sent. Nested windows (a message handled inside an
    // action) add to the outermost one.
    void openReply();
    Platform::ScriptReply closeReply();

    // Main thread: whether the page showing now reads the private answer forms. Set when the
    // page posts a command as text, cleared when a new page starts loading.
    void setPageAcceptsPrivateForms(bool accepts);

    // Runs the pending commands with every script they produce deferred to a later turn.
    void flushCommandQueueWithDelayedJs();

    // Evaluates now when nothing is in the way, nothing waits and no script went this way
    // earlier in the main-loop turn, else at the end of the turn. `callback` marks the scripts of
    // sendPluginResult: those waiting side by side share one evaluation, in order.
    void evalJsHelper(std::string js, bool callback = false);
    // Main thread: evaluates (after any collected reply entries) and hands any batch the page
    // returns to the queue.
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
    // One evaluation for callback scripts that wait side by side; it answers the batch text each
    // callback returned, as a list.
    static std::string joinedCallbackScripts(std::span<const WaitingScript> scripts);
    static bool isSentInParts(const TEVPluginResult& result);
    void sendInParts(const TEVPluginResult& result, const std::string& callbackId);
    // Main thread: true when the result went into the open reply.
    bool addToReply(const TEVPluginResult& result, std::string_view callbackId);
    // Main thread: evaluates the collected reply entries, if any.
    void deliverCollectedReply();
    // Main thread: hands the script to the engine, with any batch it returns to the queue.
    void evaluate(const std::string& js);

    TEVViewController* viewController_;
    std::weak_ptr<TEVCommandQueue> commandQueue_;
    std::atomic<bool> delayResponses_{false};
    std::atomic<bool> pageAcceptsPrivateForms_{false};
    std::mutex waitingMutex_; // guards the three members below
    std::vector<WaitingScript> waiting_;
    bool evaluatedThisTurn_ = false;
    bool endOfTurnScheduled_ = false;
    int replyDepth_ = 0;                    // main thread only, like the three members below
    std::string reply_;                     // "[entry,entry" while entries are collected
    std::vector<std::string> replyStrings_; // the long texts the entries refer to
    std::uint64_t repliesSent_ = 0;         // replies to this page's messages so far
    std::uint64_t repliesAnnounced_ = 0;    // the count the page was last told
    mutable std::mutex mutex_;              // guards the two members below, read from any thread
    std::shared_ptr<TEVPreferences> settings_;
    URLTransformer urlTransformer_;
};
