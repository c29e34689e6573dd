/*
 * Keeps the page informed of its connection type. A TEVReachability monitor posts changes,
 * updateConnectionType unpacks them, and updateReachability turns them into a word, stores it and
 * sends it when it differs from the stored one. The latest callback id is reused for each message.
 * Until the monitor has read the system, a request is held back and answered by the first reading.
 * The mutex guards the stored word and the monitor pointer; the callback id and the waiting flag
 * are used without it.
 */
#include "TEVConnection.hpp"

#include "Platform/Application.hpp"
#include "TEVCommandDelegate.hpp"
#include "TEVInvokedUrlCommand.hpp"
#include "TEVPluginResult.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace {

std::string cellularWordFor(std::string_view technology) {
    namespace Radio = Platform::RadioAccessTechnology;
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> words = {{
        {Radio::GPRS, "2g"},
        {Radio::Edge, "2g"},
        {Radio::WCDMA, "3g"},
        {Radio::HSDPA, "3g"},
        {Radio::HSUPA, "3g"},
        {Radio::CDMA1x, "3g"},
        {Radio::CDMAEVDORev0, "3g"},
        {Radio::CDMAEVDORevA, "3g"},
        {Radio::CDMAEVDORevB, "3g"},
        {Radio::eHRPD, "3g"},
        {Radio::LTE, "4g"},
    }};
    // A technology outside the table, including an empty name, becomes the general word "cellular"
    // instead of a guessed generation.
    const auto found = std::find_if(words.begin(), words.end(), [technology](const auto& entry) {
        return entry.first == technology;
    });
    return std::string(found == words.end() ? "cellular" : found->second);
}

} // namespace

TEVConnection::TEVConnection(TEVWebViewEngineProtocol* webViewEngine) : TEVPlugin(webViewEngine) {
    registerAction("getConnectionInfo", &TEVConnection::getConnectionInfo);
}

TEVConnection::~TEVConnection() = default;

void TEVConnection::pluginInitialize() {
    setConnectionType("none");
    auto reach = TEVReachability::reachabilityForInternetConnection();
    {
        // The inner scope releases the mutex before setConnectionType locks it again; std::mutex
        // is not recursive, so holding it on would deadlock.
        std::lock_guard lock(mutex_);
        internetReach_ = reach;
    }
    setConnectionType(w3cConnectionTypeFor(*reach));
    // Set before the notifier and the observers exist, so the first change they deliver already
    // finds the right waiting state.
    awaitingFirstReading_ = !reach->isReady();
    reach->startNotifier();

    auto& center = Platform::NotificationCenter::defaultCenter();
    observations_.push_back(center.addObserver(kReachabilityChangedNotification,
                                               [this](const Platform::Notification& notification) {
                                                   updateConnectionType(notification);
                                               }));
    observations_.push_back(
        center.addObserver(Platform::ApplicationDidEnterBackgroundNotification,
                           [this](const Platform::Notification&) { onPause(); }));
    observations_.push_back(
        center.addObserver(Platform::ApplicationWillEnterForegroundNotification,
                           [this](const Platform::Notification&) { onResume(); }));
}

void TEVConnection::dispose() {
    // The observers capture this, so they are dropped first, before the monitor is stopped and the
    // base class is disposed.
    observations_.clear();
    if (const auto reach = internetReach())
        reach->stopNotifier();
    TEVPlugin::dispose();
}

void TEVConnection::getConnectionInfo(const TEVInvokedUrlCommand& command) {
    // Stored even when no answer is sent yet, because updateReachability uses it once the first
    // reading arrives. A later call replaces the earlier id.
    callbackId_ = command.callbackId();
    if (!awaitingFirstReading_)
        sendPluginResult();
}

void TEVConnection::sendPluginResult() {
    auto result = TEVPluginResult::messageAsString(TEVCommandStatus_OK, connectionType());
    // Without this the callback would be finished after one result, and later changes could not
    // reach the page.
    result.setKeepCallbackAsBool(true);
    if (const auto delegate = commandDelegate())
        delegate->sendPluginResult(result, callbackId_);
}

std::string TEVConnection::w3cConnectionTypeFor(const TEVReachability& reachability) {
    switch (reachability.currentReachabilityStatus()) {
    case NotReachable:
        return "none";
    case ReachableViaWiFi:
        // An on-demand route can be reported as WiFi while a connection is still required; the
        // page is told "none" until it is up. The cellular case follows the same rule.
        return reachability.connectionRequired() ? "none" : "wifi";
    case ReachableViaWWAN:
        if (reachability.connectionRequired())
            return "none";
        return cellularWordFor(reachability.currentRadioAccessTechnology());
    }
    return "none";
}

bool TEVConnection::isCellularConnection(std::string_view connectionType) {
    return connectionType == "2g" || connectionType == "3g" || connectionType == "4g" ||
           connectionType == "cellular";
}

void TEVConnection::updateReachability(const TEVReachability* reachability) {
    if (reachability) {
        if (!reachability->isReady())
            return;
        std::string type = w3cConnectionTypeFor(*reachability);
        // The exchange tests and clears the flag in one step. The first reading bypasses the
        // comparison below, so a waiting page gets its answer even if the word is still "none".
        if (std::exchange(awaitingFirstReading_, false)) {
            setConnectionType(std::move(type));
            if (callbackId_)
                sendPluginResult();
            return;
        }
        if (type == connectionType())
            return;
        setConnectionType(std::move(type));
    }
    sendPluginResult();
}

void TEVConnection::updateConnectionType(const Platform::Notification& notification) {
    // The pointer form of any_cast gives null on a type mismatch instead of throwing. The object
    // must hold exactly a TEVReachability*; a const pointer would not match.
    if (const auto* reachability = std::any_cast<TEVReachability*>(&notification.object))
        updateReachability(*reachability);
}

void TEVConnection::onPause() {
    if (const auto reach = internetReach())
        reach->stopNotifier();
}

void TEVConnection::onResume() {
    if (const auto reach = internetReach()) {
        reach->startNotifier();
        // Changes during the pause were not observed, so the state is read again here; an
        // unchanged word is not resent.
        updateReachability(reach.get());
    }
}

std::string TEVConnection::connectionType() const {
    std::lock_guard lock(mutex_);
    return connectionType_;
}

std::shared_ptr<TEVReachability> TEVConnection::internetReach() const {
    std::lock_guard lock(mutex_);
    return internetReach_;
}

void TEVConnection::setConnectionType(std::string type) {
    std::lock_guard lock(mutex_);
    connectionType_ = std::move(type);
}
