/*
 * Keeps one device registered with a push service and turns the page's calls into JSON requests to
 * it. Initialization restores ids and tokens from the user defaults; registration then asks the
 * distributor for an endpoint and the service for a player id. Work that needs the id waits in a
 * list until registration ends. Requests pass through one queue with a single call in flight.
 * State changes run inside helpers that compare snapshots and notify observers only on a
 * difference. Incoming messages take the other direction, to the desktop or to the page's
 * handlers.
 */
#include "OneSignalClient.hpp"

#include "Platform/AppPackage.hpp"
#include "Platform/Application.hpp"
#include "Platform/DesktopNotifications.hpp"
#include "Platform/HttpBodies.hpp"
#include "Platform/HttpEngine.hpp"
#include "Platform/Log.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/OAuthPkce.hpp"
#include "Platform/UserDefaults.hpp"

#include <chrono>
#include <ctime>
#include <glib.h>

namespace {

using Object = OneSignalClient::Object;

// Device types of the service for push, e-mail and SMS subscriptions.
constexpr int kPushDevice = 5, kEmailDevice = 11, kSMSDevice = 14;
// Answers of the service are small; anything far larger is not one.
constexpr std::uint64_t kAnswerLimit = 4 << 20;

// Errors reach completions as an object with an "error" text, which the logging callbacks below
// read back.
Object failure(std::string text) {
    return {{"error", std::move(text)}};
}

// An absent value becomes JSON null instead of a missing member, so snapshots have the same keys
// whether or not a value is set.
Object textOrNull(const std::optional<std::string>& text) {
    return text ? Object(*text) : Object(nullptr);
}

// Takes the first name of the user's locale list and cuts it at the country, encoding or modifier:
// "pt_BR.UTF-8" gives "pt". The C and POSIX locales name no language and count as English.
std::string language() {
    const gchar* const* names = g_get_language_names();
    std::string name = names && names[0] ? names[0] : "en";
    if (name == "C" || name == "POSIX")
        return "en";
    return name.substr(0, name.find_first_of("_.@"));
}

// Seconds east of UTC at the present moment, daylight saving included: 3600 for a clock one hour
// ahead.
long timezoneOffset() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_gmtoff;
}

// Whether the app is in front (not minimized), as the life-cycle notifications tell.
bool inForeground() {
    // The observers are added on the first call and held in statics for the rest of the run. Until
    // a life-cycle notification comes, the app counts as being in front.
    static bool background = false;
    auto& center = Platform::NotificationCenter::defaultCenter();
    static const auto entered =
        center.addObserver(Platform::ApplicationDidEnterBackgroundNotification,
                           [](const Platform::Notification&) { background = true; });
    static const auto left =
        center.addObserver(Platform::ApplicationWillEnterForegroundNotification,
                           [](const Platform::Notification&) { background = false; });
    return !background;
}

} // namespace

OneSignalClient& OneSignalClient::shared() {
    static OneSignalClient client;
    return client;
}

OneSignalClient::OneSignalClient() {
    // Called for its side effect: the first call adds the life-cycle observers, so a move to the
    // background before the first message is not missed.
    inForeground();
}

// A stored value that is not a string reads as absent. That covers the null which keep writes to
// clear a setting.
std::optional<std::string> OneSignalClient::kept(const char* key) const {
    const auto value = Platform::UserDefaults::standard().objectForKey(key);
    return value && value->is_string() ? std::optional(value->get<std::string>()) : std::nullopt;
}

void OneSignalClient::keep(const char* key, const std::optional<std::string>& value) {
    Platform::UserDefaults::standard().setObject(key, textOrNull(value));
}

void OneSignalClient::setRESTConfiguration(std::optional<std::string> baseURL,
                                           std::optional<std::string> key) {
    // Request paths bring their own leading slash, so a base ending in "api//" is cut down to
    // "api".
    while (baseURL && baseURL->ends_with('/'))
        baseURL->pop_back();
    baseURL_ = std::move(baseURL);
    apiKey_ = std::move(key);
}

void OneSignalClient::initWithLaunchOptions(const Object&) {
    // Stored state is read once per run. A repeated call skips to the registration check below,
    // where an app id or a consent that came in the meantime can take effect.
    if (!initialized_) {
        initialized_ = true;
        auto& defaults = Platform::UserDefaults::standard();
        playerId_ = kept("OneSignalPlayerId");
        pushToken_ = kept("OneSignalPushToken");
        // The stored endpoint also counts as pending. Registration can then send it along with the
        // device data, and syncToken sees no difference until the distributor names another one.
        pendingToken_ = pushToken_;
        emailId_ = kept("OneSignalEmailPlayerId");
        email_ = kept("OneSignalEmail");
        smsId_ = kept("OneSignalSMSPlayerId");
        sms_ = kept("OneSignalSMSNumber");
        // Comparing with a JSON true makes an absent setting, or one of another type, count as
        // false.
        hasPrompted_ = defaults.objectForKey("OneSignalPermissionPrompted") == Object(true);
        pushDisabled_ = defaults.objectForKey("OneSignalPushDisabled") == Object(true);
        Platform::DesktopNotifications::setOpenedHandler(
            [](const std::string& payload) { shared().opened(payload); });
    }
    // With no app id, or with consent still outstanding, nothing is sent yet; consentGranted can
    // start the registration later.
    if (appId_ && !appId_->empty() && !requiresUserPrivacyConsent())
        registerDevice();
}

void OneSignalClient::registerDevice() {
    // A connector that is set marks a registration that is running or has succeeded, so repeated
    // calls do nothing. A failed registration drops the connector and clears the flag, which lets
    // the next call try again.
    if (registering_ || connector_)
        return;
    // The token names this app's registration with the distributor across runs.
    auto token = kept("OneSignalUnifiedPushToken");
    if (!token) {
        token = Platform::OAuthPkce::randomToken();
        keep("OneSignalUnifiedPushToken", token);
    }
    Platform::UnifiedPushConnector::Events events;
    // The endpoint is only noted as pending here. syncToken decides whether the service can be
    // told now or whether the device's registration has to end first.
    events.newEndpoint = [](const std::string& endpoint) {
        shared().pendingToken_ = endpoint;
        shared().syncToken();
    };
    events.message = [](const Platform::Bytes& message, const std::string& id) {
        shared().messageArrived(message, id);
    };
    events.unregistered = [](const std::string& reason) {
        shared().log(3, "OneSignal push messages unavailable: " + reason);
    };
    connector_ = Platform::UnifiedPushConnector::start(
        *token, Platform::AppPackage::main()->displayName(), std::move(events));

    // From here until the answer, whenRegistered queues its work and syncToken holds back, even
    // when the player id is already known from an earlier run.
    registering_ = true;
    // notification_types takes the same two values as in disablePush: -2 while push is disabled, 1
    // otherwise.
    Object device = {{"device_type", kPushDevice},
                     {"language", language()},
                     {"timezone", timezoneOffset()},
                     {"device_os", "Linux"},
                     {"device_model", "Linux"},
                     {"sdk", wrapperType_},
                     {"notification_types", pushDisabled_ ? -2 : 1}};
    // Copied because pendingToken_ may change before the answer arrives. Only the value that was
    // really sent may be recorded as the confirmed pushToken_.
    const auto sentToken = pendingToken_;
    if (sentToken)
        device["identifier"] = *sentToken;
    // A device with a stored id is updated under that id, and only one without an id is created,
    // so a restart reuses its player.
    const std::string path = playerId_ ? "/players/" + *playerId_ : "/players";
    request(playerId_ ? "PUT" : "POST", path, device, [sentToken](bool ok, Object value) {
        auto& self = shared();
        // Cleared before anything else, since syncToken and whenRegistered both test it and would
        // otherwise keep holding back.
        self.registering_ = false;
        if (!ok) {
            self.connector_.reset();
            self.registrationEnded(value);
            return;
        }
        // An update keeps the id it already has; only a creation reads one from the answer.
        // Without an id the registration counts as failed, because the later paths are all built
        // from it.
        const auto id = self.playerId_ ? *self.playerId_
                        : value.is_object() ? value.value("id", std::string())
                                            : std::string();
        if (id.empty()) {
            self.connector_.reset();
            self.registrationEnded(failure("The service gave the device no id."));
            return;
        }
        // Id and token change within one snapshot pair, so subscription observers get one event
        // for both instead of passing through a half-registered state.
        self.changePushState([&] {
            self.playerId_ = id;
            self.keep("OneSignalPlayerId", id);
            if (sentToken) {
                self.pushToken_ = sentToken;
                self.keep("OneSignalPushToken", sentToken);
            }
        });
        // An endpoint that came while the device was registering goes to the service now.
        self.syncToken();
        // Waiting work runs only after the id is stored, because its lambdas dereference playerId_
        // without a check.
        self.registrationEnded(std::nullopt);
    });
}

void OneSignalClient::syncToken() {
    // Nothing is sent without an id, during registration, or when the service already has this
    // endpoint. The last test also ends the chain of calls made from the completion below.
    if (!playerId_ || registering_ || !pendingToken_ || pendingToken_ == pushToken_)
        return;
    const std::string endpoint = *pendingToken_;
    request("PUT", "/players/" + *playerId_, {{"identifier", endpoint}},
            [endpoint](bool ok, Object value) {
                auto& self = shared();
                if (!ok) {
                    self.log(2, "OneSignal could not send the push endpoint: " +
                                    value.value("error", std::string()));
                    return;
                }
                // The subscription counts once the service can reach the endpoint.
                self.changePushState([&] {
                    self.pushToken_ = endpoint;
                    self.keep("OneSignalPushToken", endpoint);
                });
                // Another endpoint may have come while this one was on its way. If so it is sent
                // now; if the pending value equals the one just confirmed, the call returns at
                // once.
                self.syncToken();
            });
}

void OneSignalClient::registrationEnded(std::optional<Object> problem) {
    if (problem)
        log(2, "OneSignal could not register the device: " + problem->value("error", std::string()));
    // The list is moved out before any callback runs, because a callback may call whenRegistered
    // and append to waiting_. Such entries land in the emptied member and do not disturb the loop.
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& [work, failed] : waiting) {
        if (problem)
            failed(false, *problem);
        else
            work();
    }
}

// Runs work at once when the id is known, calls failed at once when an app id or consent is
// missing, and otherwise keeps both until registrationEnded picks one. A call made before
// initialization can therefore wait for it, as long as the app id is already set. Either callback
// may run before this method returns.
void OneSignalClient::whenRegistered(std::function<void()> work, Completion failed) {
    if (playerId_ && !registering_) {
        work();
        return;
    }
    if (!registering_ && (!appId_ || requiresUserPrivacyConsent())) {
        failed(false, failure(requiresUserPrivacyConsent()
                                  ? "The user has not given privacy consent yet."
                                  : "OneSignal has not been initialized with an app id."));
        return;
    }
    waiting_.emplace_back(std::move(work), std::move(failed));
}

// An app_id in the caller's body wins over the configured one. A body that is not an object, such
// as null, is replaced by an empty object, so its content does not reach the service.
Object OneSignalClient::appBody(Object body) const {
    if (!body.is_object())
        body = Object::object();
    if (!body.contains("app_id") && appId_)
        body["app_id"] = *appId_;
    return body;
}

void OneSignalClient::request(const std::string& method, const std::string& path,
                              const Object& body, Completion done) {
    // Here the completion runs before request returns, so callers must be ready for an answer in
    // the middle of their own code.
    if (!baseURL_) {
        done(false, failure("OneSignal is not set up: config.xml needs the preference "
                            "OneSignalRESTAPIURL"));
        return;
    }
    Platform::HttpRequest request;
    request.method = method;
    request.url = *baseURL_ + path;
    request.headers = {{"Accept", "application/json"}};
    if (apiKey_)
        request.headers.emplace_back("Authorization", "Basic " + *apiKey_);
    // GET and DELETE carry no body, so appBody cannot add the app id for them. getTags and
    // exitLiveActivity put it into the URL themselves.
    if (method != "GET" && method != "DELETE") {
        const std::string text = appBody(body).dump();
        request.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
        request.body =
            std::make_unique<Platform::BytesBodySource>(Platform::Bytes(text.begin(), text.end()));
    }
    auto sink = std::make_unique<Platform::MemoryBodySink>(kAnswerLimit);
    // The handle to the received bytes is taken before the sink moves into the request; the
    // completion holds it and reads the answer through it.
    auto bytes = sink->bytes();
    request.sink = std::move(sink);
    request.onComplete = [this, bytes, done = std::move(done)](Platform::HttpResult result) {
        // The flag falls before the answer is delivered, so a request made inside done can get the
        // queue moving. It joins at the end while the front is sent, which keeps the order. The
        // call after the answer then finds a request in flight and returns.
        requestInFlight_ = false;
        answerRequest(result, *bytes, done);
        startNextRequest();
    };
    queuedRequests_.push_back(std::move(request));
    startNextRequest();
}

// One call at a time, in the order the page made them: tags sent, deleted and read back
// without waiting in between reach the service in that order.
void OneSignalClient::startNextRequest() {
    if (requestInFlight_ || queuedRequests_.empty())
        return;
    // Set before start: if the engine completed the request within that call, setting the flag
    // afterwards would undo the completion's reset and block the queue.
    requestInFlight_ = true;
    Platform::HttpRequest next = std::move(queuedRequests_.front());
    queuedRequests_.pop_front();
    Platform::HttpEngine::shared().start(std::move(next));
}

void OneSignalClient::answerRequest(const Platform::HttpResult& result,
                                    const Platform::Bytes& bytes, const Completion& done) {
    if (!result.ok() || !result.response) {
        done(false, failure(result.errorText.empty() ? "no answer" : result.errorText));
        return;
    }
    // The last argument turns parse exceptions off. An empty or malformed body comes back as
    // discarded and is passed on as null, and with a 2xx status it still counts as success.
    auto answer = Object::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (answer.is_discarded())
        answer = nullptr;
    const long status = result.response->status;
    // The service also answers some refusals with 200 and a list of errors.
    const bool refused = answer.is_object() && answer.contains("errors") &&
                         !answer.contains("id") && !answer.contains("success");
    // Integer division keeps the hundreds: 204 gives 2 and passes, 404 gives 4 and fails. An
    // answer with errors passes only if it also has an id or a success member. The failure carries
    // the status and the parsed answer, so the caller can read the service's own reasons.
    if (status / 100 != 2 || refused) {
        Object info = failure(Platform::format("The service answered status %ld", status));
        info["statusCode"] = status;
        info["returned"] = answer;
        done(false, std::move(info));
        return;
    }
    done(true, std::move(answer));
}

// MARK: States and observers

Object OneSignalClient::permissionState() const {
    // The status follows from hasPrompted_ alone: 2 once the app has asked, 0 before. deviceState
    // reports the same two values.
    return {{"hasPrompted", hasPrompted_}, {"provisional", false}, {"status", hasPrompted_ ? 2 : 0}};
}

// Being subscribed takes four things at once: the app has asked for permission, the device has an
// id, an endpoint is confirmed, and push is not disabled. Code that changes one of them must do so
// inside changePushState if observers are to hear of it.
Object OneSignalClient::pushState() const {
    return {{"userId", textOrNull(playerId_)},
            {"pushToken", textOrNull(pushToken_)},
            {"isSubscribed", hasPrompted_ && playerId_ && pushToken_ && !pushDisabled_},
            {"isPushDisabled", pushDisabled_}};
}

Object OneSignalClient::emailState() const {
    return {{"emailUserId", textOrNull(emailId_)},
            {"emailAddress", textOrNull(email_)},
            {"isSubscribed", emailId_.has_value()}};
}

Object OneSignalClient::smsState() const {
    return {{"smsUserId", textOrNull(smsId_)},
            {"smsNumber", textOrNull(sms_)},
            {"isSubscribed", smsId_.has_value()}};
}

// A change that leaves the snapshot equal notifies nobody. The callback has to finish its work
// before it returns, since the second snapshot is taken right after it.
void OneSignalClient::changePushState(const std::function<void()>& change) {
    const Object from = pushState();
    change();
    const Object to = pushState();
    if (from != to)
        for (const auto& observer : subscriptionObservers_)
            observer({{"from", from}, {"to", to}});
}

// E-mail and SMS observers receive the two snapshots as separate arguments, while subscription
// observers receive one object with "from" and "to".
void OneSignalClient::changeEmailState(const std::function<void()>& change) {
    const Object from = emailState();
    change();
    const Object to = emailState();
    if (from != to)
        for (const auto& observer : emailObservers_)
            observer(from, to);
}

void OneSignalClient::changeSMSState(const std::function<void()>& change) {
    const Object from = smsState();
    change();
    const Object to = smsState();
    if (from != to)
        for (const auto& observer : smsObservers_)
            observer(from, to);
}

void OneSignalClient::addPermissionObserver(ChangeObserver observer) {
    permissionObservers_.push_back(std::move(observer));
}
void OneSignalClient::addSubscriptionObserver(ChangeObserver observer) {
    subscriptionObservers_.push_back(std::move(observer));
}
void OneSignalClient::addEmailSubscriptionObserver(FromToObserver observer) {
    emailObservers_.push_back(std::move(observer));
}
void OneSignalClient::addSMSSubscriptionObserver(FromToObserver observer) {
    smsObservers_.push_back(std::move(observer));
}
void OneSignalClient::setInAppMessageClickHandler(
    std::function<void(const OneSignalJSON::InAppMessageAction&)> handler) {
    inAppClick_ = std::move(handler);
}
void OneSignalClient::setInAppMessageLifecycleHandler(InAppLifecycle handler) {
    inAppLifecycle_ = std::move(handler);
}

// The push values come from pushState, so this report and the subscription events share one rule
// for being subscribed.
Object OneSignalClient::deviceState() const {
    const Object push = pushState();
    return {{"hasNotificationPermission", hasPrompted_},
            {"isPushDisabled", pushDisabled_},
            {"isSubscribed", push["isSubscribed"]},
            {"userId", push["userId"]},
            {"pushToken", push["pushToken"]},
            {"notificationPermissionStatus", hasPrompted_ ? 2 : 0},
            {"emailUserId", textOrNull(emailId_)},
            {"emailAddress", textOrNull(email_)},
            {"isEmailSubscribed", emailId_.has_value()},
            {"smsUserId", textOrNull(smsId_)},
            {"smsNumber", textOrNull(sms_)},
            {"isSMSSubscribed", smsId_.has_value()}};
}

// MARK: Settings kept on the device

void OneSignalClient::setRequiresUserPrivacyConsent(bool required) {
    consentRequired_ = required;
}

void OneSignalClient::consentGranted(bool granted) {
    consentGiven_ = granted;
    // Starts the registration that initWithLaunchOptions held back for want of consent. If one is
    // already running or done, registerDevice ignores the call.
    if (granted && initialized_ && appId_ && !appId_->empty())
        registerDevice();
}

void OneSignalClient::promptLocation() {
    // Location is not shared with the service from the desktop: nothing to ask.
    log(4, "OneSignal does not use the location on this system");
}

// Merges into the triggers already set: a repeated key takes the new value and the others stay.
// Input that is not an object is ignored.
void OneSignalClient::addTriggers(const Object& triggers) {
    if (triggers.is_object())
        for (const auto& [key, value] : triggers.items())
            triggers_[key] = value;
}

void OneSignalClient::removeTriggersForKeys(const Object& keys) {
    if (keys.is_array())
        for (const auto& key : keys)
            if (key.is_string())
                triggers_.erase(key.get<std::string>());
}

Object OneSignalClient::triggerValueForKey(const std::string& key) const {
    const auto found = triggers_.find(key);
    // Dereferencing a JSON iterator gives the value alone, not a pair. A missing key reads as
    // null, just like a trigger that was set to null.
    return found == triggers_.end() ? Object(nullptr) : *found;
}

void OneSignalClient::setLogLevel(int logLevel, int) {
    logLevel_ = logLevel;
}

// Lower levels are the more urgent ones. With a setting of 3, the failures logged at 2 and the
// notice at 3 appear, and the one at 4 does not.
void OneSignalClient::log(int level, const std::string& message) const {
    if (level <= logLevel_)
        Platform::log(message);
}

// The choice is applied and stored before the service hears of it, so it holds even when the
// request fails: messageArrived tests the flag on the device, and the next registration sends it
// again. That is why the failure callback can be empty.
void OneSignalClient::disablePush(bool disabled) {
    changePushState([&] {
        pushDisabled_ = disabled;
        Platform::UserDefaults::standard().setObject("OneSignalPushDisabled", disabled);
    });
    whenRegistered(
        [this, disabled] {
            request("PUT", "/players/" + *playerId_, {{"notification_types", disabled ? -2 : 1}},
                    [this](bool ok, Object value) {
                        if (!ok)
                            log(2, "OneSignal could not change the subscription: " +
                                       value.value("error", std::string()));
                    });
        },
        [](bool, Object) {});
}

// MARK: The device's data with the service

void OneSignalClient::setLanguage(const std::string& code, Completion done) {
    // done is handed over twice, once inside the work and once as the failure callback. Only one
    // of the two is run, so the page gets a single answer.
    whenRegistered(
        [this, code, done] {
            request("PUT", "/players/" + *playerId_, {{"language", code}},
                    [done](bool ok, Object value) { done(ok, ok ? Object(nullptr) : value); });
        },
        done);
}

void OneSignalClient::getTags(Completion done) {
    whenRegistered(
        [this, done] {
            request("GET", "/players/" + *playerId_ + "?app_id=" + appId_.value_or(""), nullptr,
                    [done](bool ok, Object value) {
                        if (!ok) {
                            done(false, value);
                            return;
                        }
                        // A player without tags, or an answer of another shape, yields an empty
                        // object instead of an error.
                        const bool tagged = value.is_object() && value.contains("tags") &&
                                            value["tags"].is_object();
                        done(true, tagged ? value["tags"] : Object::object());
                    });
        },
        done);
}

void OneSignalClient::sendTags(const Object& tags) {
    if (!tags.is_object())
        return;
    whenRegistered(
        [this, tags] {
            request("PUT", "/players/" + *playerId_, {{"tags", tags}}, [this](bool ok, Object value) {
                if (!ok)
                    log(2, "OneSignal could not send tags: " + value.value("error", std::string()));
            });
        },
        [](bool, Object) {});
}

// Turns the list of names into a tags object for sendTags, so deletions go through the same queue
// as updates. Entries that are not strings are skipped, and a list without usable names still
// sends a request with no tags in it.
void OneSignalClient::deleteTags(const Object& keys) {
    Object tags = Object::object();
    if (keys.is_array())
        for (const auto& key : keys)
            if (key.is_string())
                tags[key.get<std::string>()] = "";
    sendTags(tags);
}

void OneSignalClient::promptForPushNotifications(bool, std::function<void(bool)> done) {
    // The desktop asks nobody: notifications are allowed once the app asks.
    if (!hasPrompted_) {
        // The same flag feeds both states, so the permission snapshots are taken around
        // changePushState. Subscription observers hear first, if their state changed, and
        // permission observers after them. Later calls notify nobody and go straight to done.
        const Object from = permissionState();
        changePushState([&] {
            hasPrompted_ = true;
            Platform::UserDefaults::standard().setObject("OneSignalPermissionPrompted", true);
        });
        const Object to = permissionState();
        for (const auto& observer : permissionObservers_)
            observer({{"from", from}, {"to", to}});
    }
    done(true);
}

void OneSignalClient::registerForProvisionalAuthorization(std::function<void(bool)> done) {
    // There is no quiet trial permission on the desktop: the full one is there already.
    done(true);
}

// Needs no player id, so it does not wait for the registration. The body goes out as the page gave
// it, apart from an app id added where it is missing.
void OneSignalClient::postNotification(const Object& notification, Completion done) {
    request("POST", "/notifications", notification, std::move(done));
}

void OneSignalClient::setEmail(const std::string& email, const std::optional<std::string>& authHash,
                               Completion done) {
    whenRegistered(
        [this, email, authHash, done] {
            // The address becomes a player of its own, tied to this device through
            // device_player_id. playerId_ is read when the work runs, not when the page calls, so
            // a call made during registration still finds it set.
            Object body = {{"device_type", kEmailDevice},
                           {"identifier", email},
                           {"device_player_id", *playerId_}};
            if (authHash)
                body["email_auth_hash"] = *authHash;
            request("POST", "/players", body, [this, email, authHash, done](bool ok, Object value) {
                const auto id = ok && value.is_object() ? value.value("id", std::string())
                                                        : std::string();
                // An accepted request without an id is a failure too: logoutEmail and
                // setExternalUserId address the subscription through emailId_. In that case the
                // previous address stays in place.
                if (id.empty()) {
                    done(false, ok ? failure("The service gave the e-mail no id.") : value);
                    return;
                }
                // logoutEmail sends this hash again. It is replaced only after success, so a
                // failed attempt does not disturb the hash of the current address.
                emailAuthHash_ = authHash;
                changeEmailState([&] {
                    emailId_ = id;
                    email_ = email;
                    keep("OneSignalEmailPlayerId", emailId_);
                    keep("OneSignalEmail", email_);
                });
                done(true, nullptr);
            });
        },
        done);
}

void OneSignalClient::logoutEmail(Completion done) {
    if (!emailId_) {
        done(false, failure("No e-mail is set."));
        return;
    }
    whenRegistered(
        [this, done] {
            Object body = {{"parent_player_id", *emailId_}};
            if (emailAuthHash_)
                body["email_auth_hash"] = *emailAuthHash_;
            request("POST", "/players/" + *playerId_ + "/email_logout", body,
                    [this, done](bool ok, Object value) {
                        if (!ok) {
                            done(false, value);
                            return;
                        }
                        // Local values are cleared only once the service has agreed, so after a
                        // failed logout the address is still set and the page can try again.
                        changeEmailState([&] {
                            emailId_.reset();
                            email_.reset();
                            keep("OneSignalEmailPlayerId", std::nullopt);
                            keep("OneSignalEmail", std::nullopt);
                        });
                        done(true, nullptr);
                    });
        },
        done);
}

// Follows the path of setEmail, but the result names the number. The hash is not kept, because
// logoutSMSNumber sends no request that would need it.
void OneSignalClient::setSMSNumber(const std::string& number,
                                   const std::optional<std::string>& authHash, Completion done) {
    whenRegistered(
        [this, number, authHash, done] {
            Object body = {{"device_type", kSMSDevice},
                           {"identifier", number},
                           {"device_player_id", *playerId_}};
            if (authHash)
                body["sms_auth_hash"] = *authHash;
            request("POST", "/players", body, [this, number, done](bool ok, Object value) {
                const auto id = ok && value.is_object() ? value.value("id", std::string())
                                                        : std::string();
                if (id.empty()) {
                    done(false, ok ? failure("The service gave the number no id.") : value);
                    return;
                }
                changeSMSState([&] {
                    smsId_ = id;
                    sms_ = number;
                    keep("OneSignalSMSPlayerId", smsId_);
                    keep("OneSignalSMSNumber", sms_);
                });
                done(true, {{"success", true}, {"sms_number", number}});
            });
        },
        done);
}

void OneSignalClient::logoutSMSNumber(Completion done) {
    if (!smsId_) {
        done(false, failure("No SMS number is set."));
        return;
    }
    // Copied before the reset, because the result still has to name the number. No request is
    // involved, so done runs before this method returns.
    const std::string number = sms_.value_or("");
    // The number stays with the service; this device only stops speaking for it.
    changeSMSState([&] {
        smsId_.reset();
        sms_.reset();
        keep("OneSignalSMSPlayerId", std::nullopt);
        keep("OneSignalSMSNumber", std::nullopt);
    });
    done(true, {{"success", true}, {"sms_number", number}});
}

void OneSignalClient::setExternalUserId(const std::string& id,
                                        const std::optional<std::string>& authHash,
                                        Completion done) {
    whenRegistered(
        [this, id, authHash, done] {
            Object body = {{"external_user_id", id}};
            if (authHash)
                body["external_user_id_auth_hash"] = *authHash;
            // The push subscription, then the e-mail and SMS ones, each answered in the result.
            std::vector<std::pair<std::string, std::string>> channels{{"push", *playerId_}};
            if (emailId_)
                channels.emplace_back("email", *emailId_);
            if (smsId_)
                channels.emplace_back("sms", *smsId_);
            // Shared by the callbacks of all channels, which outlive this lambda. Each answer
            // fills in its own channel, and the one that brings the count to zero calls done: with
            // push and e-mail, left goes from 2 to 1 to 0.
            auto results = std::make_shared<Object>(Object::object());
            // The full count is set before the first request, since request can answer
            // immediately. Counting up inside the loop would let the first answer reach zero and
            // end the call too early.
            auto left = std::make_shared<std::size_t>(channels.size());
            auto failed = std::make_shared<std::optional<Object>>();
            for (const auto& [channel, player] : channels)
                request("PUT", "/players/" + player, body,
                        [channel, results, left, failed, done](bool ok, Object value) {
                            (*results)[channel] = {{"success", ok}};
                            // Only the first failure is kept. A single failed channel makes the
                            // whole call fail, and done then receives that error instead of the
                            // results per channel.
                            if (!ok && !*failed)
                                *failed = value;
                            if (--*left == 0)
                                done(!*failed, *failed ? **failed : *results);
                        });
        },
        done);
}

// Takes the same path as setting an id, so the e-mail and SMS subscriptions are covered as well
// and the result has the same shape.
void OneSignalClient::removeExternalUserId(Completion done) {
    setExternalUserId("", std::nullopt, std::move(done));
}

void OneSignalClient::sendOutcome(const std::string& name, std::optional<double> value, bool unique,
                                  Completion done) {
    // A unique outcome counts once per run of the app.
    if (unique && !uniqueOutcomesSent_.insert(name).second) {
        // A repeat is answered as a success without a request. The name enters the set before
        // anything is sent, so a second call is caught even while the first is still on its way.
        done(true, nullptr);
        return;
    }
    Object body = {{"id", name}, {"device_type", kPushDevice}};
    if (value)
        body["weight"] = *value;
    // An outcome does not wait for the registration; the id is added only when it is already
    // known.
    if (playerId_)
        body["player_id"] = *playerId_;
    request("POST", "/outcomes/measure", body, [name, value, done](bool ok, Object answer) {
        if (!ok) {
            done(false, answer);
            return;
        }
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        // The result is put together here, not taken from the service's answer. Without a value it
        // reports a weight of 0, while the request left the weight out.
        done(true, {{"session", "unattributed"},
                    {"notification_ids", Object::array()},
                    {"id", name},
                    {"timestamp", now},
                    {"weight", value.value_or(0)}});
    });
}

void OneSignalClient::enterLiveActivity(const std::string& activityId, const std::string& token,
                                        Completion done) {
    whenRegistered(
        [this, activityId, token, done] {
            request("POST",
                    "/apps/" + appId_.value_or("") + "/live_activities/" + activityId + "/token",
                    {{"subscription_id", *playerId_}, {"push_token", token}}, done);
        },
        done);
}

// The player id stands at the end of the path, where enterLiveActivity has it in the body as
// subscription_id, because a DELETE is sent without a body.
void OneSignalClient::exitLiveActivity(const std::string& activityId, Completion done) {
    whenRegistered(
        [this, activityId, done] {
            request("DELETE",
                    "/apps/" + appId_.value_or("") + "/live_activities/" + activityId +
                        "/token/" + *playerId_,
                    nullptr, done);
        },
        done);
}

// MARK: Messages and notifications

Object OneSignalClient::notificationFromMessage(const Platform::Bytes& message,
                                                const std::string& messageId) {
    const std::string text(message.begin(), message.end());
    // Text that is not JSON gives a discarded value instead of an exception, and every member then
    // reads as null. The contains test in the helper is needed because operator[] on a const
    // object must not be used with a missing key.
    const Object parsed = Object::parse(text, nullptr, false);
    const auto member = [&](const char* name) {
        return parsed.is_object() && parsed.contains(name) ? parsed[name] : Object(nullptr);
    };
    const Object id = member("notificationId");
    // The id delivered with the message stands in when the payload has no text id. A missing title
    // stays null here and is replaced by the app's name in display.
    return {{"notificationId", id.is_string() ? id : Object(messageId)},
            {"title", member("title")},
            // A message that is not a notification object is shown as its text.
            {"body", parsed.is_object() ? member("body") : Object(text)},
            {"additionalData", member("additionalData")},
            {"launchURL", member("launchURL")},
            {"rawPayload", text}};
}

void OneSignalClient::messageArrived(const Platform::Bytes& message, const std::string& messageId) {
    const Object notification = notificationFromMessage(message, messageId);
    // Drops the message on the device itself, whether or not the service has already been told
    // that push is disabled.
    if (pushDisabled_)
        return;
    // In the background, or without a handler, the notification is shown directly. Otherwise the
    // handler decides through its callback: it can pass on the notification, pass a changed one,
    // or pass nullopt to show nothing. Until it calls back, nothing appears.
    if (!inForeground() || !willShow_) {
        display(notification);
        return;
    }
    willShow_(notification.dump(), [](std::optional<Object> shown) {
        if (shown)
            shared().display(*shown);
    });
}

void OneSignalClient::display(const Object& notification) {
    auto* desktop = Platform::DesktopNotifications::current();
    if (!desktop)
        return;
    // Members that are missing or not text read as empty, so a notification handed back by the
    // page's handler need not be complete.
    const auto text = [&](const char* name) {
        return notification.contains(name) && notification[name].is_string()
                   ? notification[name].get<std::string>()
                   : std::string();
    };
    std::string title = text("title");
    if (title.empty())
        title = Platform::AppPackage::main()->displayName();
    // The whole notification travels along as JSON text. It is what opened later wraps for the
    // page, including changes made by the foreground handler.
    desktop->show({text("notificationId"), title, text("body"), notification.dump()});
}

// A click may come before the page has set its handler, for instance when it started the app. The
// payload then waits in order of arrival. Once there is a handler, the payload is inserted into
// the result unquoted, so it has to be valid JSON.
void OneSignalClient::opened(const std::string& payload) {
    if (!openedHandler_) {
        openedWaiting_.push_back(payload);
        return;
    }
    // The payload is the notification's JSON text as it was shown.
    openedHandler_(R"({"notification":)" + payload + R"(,"action":{"type":0}})");
}

void OneSignalClient::setNotificationWillShowInForegroundHandler(
    std::function<void(const std::string&, DisplayCompletion)> handler) {
    willShow_ = std::move(handler);
}

void OneSignalClient::setNotificationOpenedHandler(
    std::function<void(const std::string&)> handler) {
    openedHandler_ = std::move(handler);
    // Moved out before the replay, because opened appends to openedWaiting_ again when the new
    // handler is empty. The payloads then return to waiting in the same order, and the loop does
    // not run over a growing list.
    auto waiting = std::move(openedWaiting_);
    openedWaiting_.clear();
    for (const auto& payload : waiting)
        opened(payload);
}
