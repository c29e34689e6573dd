#pragma once

#include "Platform/UserDefaults.hpp"
#include "TEVPlugin.hpp"

// The number on the app's icon, shown by docks and task bars through the launcher entry, and a
// badge configuration the page keeps in the user defaults. Showing a badge needs no permission
// on the desktop: "check" and "request" answer that it is granted.
class APPBadge : public TEVPlugin {
public:
    static constexpr const char* configKey = "APPBadgeConfigKey";

    explicit APPBadge(TEVWebViewEngineProtocol* webViewEngine);

    // Puts the launcher entry on the bus, for launchers to ask before the page sets a count.
    void pluginInitialize() override;

    void load(const TEVInvokedUrlCommand& command);
    void save(const TEVInvokedUrlCommand& command);
    void clear(const TEVInvokedUrlCommand& command);
    void set(const TEVInvokedUrlCommand& command);
    void get(const TEVInvokedUrlCommand& command);
    void check(const TEVInvokedUrlCommand& command);
    void request(const TEVInvokedUrlCommand& command);

    // The defaults the configuration is kept in; UserDefaults::standard() unless set. They must
    // outlive the plugin.
    void setSettings(Platform::UserDefaults* settings) { settings_ = settings; }

private:
    Platform::UserDefaults& settings() const;
    // Sets the icon's number on the main loop, then answers it.
    void setBadgeLater(std::int64_t number, const std::optional<std::string>& callbackId);
    void sendPluginResultAsBool(bool value, const std::optional<std::string>& callbackId);
    void sendPluginResultAsLong(std::int64_t value, const std::optional<std::string>& callbackId);

    Platform::UserDefaults* settings_ = nullptr;
};
