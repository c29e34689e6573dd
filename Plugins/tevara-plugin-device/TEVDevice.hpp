#pragma once

#include "Platform/Json.hpp"
#include "Platform/UserDefaults.hpp"
#include "TEVPlugin.hpp"

#include <string>

// Tells the page what it runs on.
class TEVDevice : public TEVPlugin {
public:
    explicit TEVDevice(TEVWebViewEngineProtocol* webViewEngine);

    void getDeviceInfo(const TEVInvokedUrlCommand& command);

    Platform::JsonValue deviceProperties() const;
    // Made once per installation and kept in the user defaults under "TEVUUID".
    std::string uniqueAppInstanceIdentifier() const;
    bool isVirtual() const { return false; }
    static std::string tevaraVersion();

    // The defaults the identifier is kept in; UserDefaults::standard() unless set. The
    // defaults must outlive the plugin.
    void setUserDefaults(Platform::UserDefaults* userDefaults) { userDefaults_ = userDefaults; }

private:
    Platform::UserDefaults& userDefaults() const;

    Platform::UserDefaults* userDefaults_ = nullptr;
};
