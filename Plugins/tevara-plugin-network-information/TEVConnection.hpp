#pragma once

#include "Platform/NotificationCenter.hpp"
#include "TEVPlugin.hpp"
#include "TEVReachability.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Tells the page its connection type ("wifi", "4g", "none", ...) and every change of it, over
// the kept-alive callback of the latest getConnectionInfo call.
class TEVConnection : public TEVPlugin {
public:
    explicit TEVConnection(TEVWebViewEngineProtocol* webViewEngine);
    ~TEVConnection() override;

    void pluginInitialize() override;
    void dispose() override;

    void getConnectionInfo(const TEVInvokedUrlCommand& command);
    // Sends connectionType to the latest callback, keeping it.
    void sendPluginResult();

    static std::string w3cConnectionTypeFor(const TEVReachability& reachability);
    static bool isCellularConnection(std::string_view connectionType);

    // Recomputes the word for `reachability` and sends it if it changed; without a monitor,
    // sends the stored word. A monitor that has not read the system yet changes nothing; its
    // first reading is sent to a call that waits for it.
    void updateReachability(const TEVReachability* reachability);
    // Acts on notifications whose object is a TEVReachability*.
    void updateConnectionType(const Platform::Notification& notification);

    void onPause();
    void onResume();

    // Safe from any thread.
    std::string connectionType() const;
    std::shared_ptr<TEVReachability> internetReach() const;

private:
    void setConnectionType(std::string type);

    mutable std::mutex mutex_;
    std::string connectionType_ = "none";
    std::shared_ptr<TEVReachability> internetReach_;
    std::optional<std::string> callbackId_;
    // The monitor had not read the system when the plugin started: the first word is not known
    // yet, and a getConnectionInfo call waits for it rather than hear a guess.
    bool awaitingFirstReading_ = false;
    std::vector<Platform::NotificationCenter::Observation> observations_;
};
