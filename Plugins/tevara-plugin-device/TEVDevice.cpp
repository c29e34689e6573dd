/*
 * Answers the page's device query with a dictionary built anew for each call. Most of it is
 * constant or read from the system, but the identifier is looked up in the user defaults and
 * created there on first use. A test or host can swap in other defaults through the setter, and
 * they must be set before the first query to affect its identifier.
 */
#include "TEVDevice.hpp"

#include "DeviceModelVersion.hpp"
#include "Platform/Log.hpp"
#include "TEVCommandDelegate.hpp"
#include "TEVInvokedUrlCommand.hpp"
#include "TEVPluginResult.hpp"

#include <glib.h>

namespace {

// Changing this key would give existing installations a new identifier, since the old one would no
// longer be found.
constexpr char identifierKey[] = "TEVUUID";
constexpr int versionMajor = 7;
constexpr int versionMinor = 1;
constexpr int versionPatch = 1;

// GLib makes the random UUID in lower case, and it is raised to upper case here. Both C strings
// belong to this function and are freed once the text has been copied.
std::string newIdentifier() {
    gchar* uuid = g_uuid_string_random();
    gchar* upper = g_ascii_strup(uuid, -1);
    std::string identifier = upper;
    g_free(upper);
    g_free(uuid);
    return identifier;
}

} // namespace

TEVDevice::TEVDevice(TEVWebViewEngineProtocol* webViewEngine) : TEVPlugin(webViewEngine) {
    registerAction("getDeviceInfo", &TEVDevice::getDeviceInfo);
}

void TEVDevice::getDeviceInfo(const TEVInvokedUrlCommand& command) {
    // Without a delegate there is no way to answer, so the properties aren't built and no
    // identifier is made.
    if (const auto delegate = commandDelegate())
        delegate->sendPluginResult(
            TEVPluginResult::messageAsDictionary(TEVCommandStatus_OK, deviceProperties()),
            command.callbackId());
}

// Manufacturer, platform and isVirtual are fixed values. Asking for the properties can write to
// the defaults, because the identifier is made on demand.
Platform::JsonValue TEVDevice::deviceProperties() const {
    return {
        {"manufacturer", "Apple"},
        {"model", DeviceModelVersion::modelVersion()},
        {"platform", "iOS"},
        {"version", DeviceModelVersion::systemVersion()},
        {"uuid", uniqueAppInstanceIdentifier()},
        {"tevara", tevaraVersion()},
        {"isVirtual", isVirtual()},
    };
}

std::string TEVDevice::uniqueAppInstanceIdentifier() const {
    auto& defaults = userDefaults();
    if (const auto stored = defaults.objectForKey(identifierKey)) {
        // Empty text counts as unusable, just like a value of another type, and is replaced below.
        if (stored->is_string() && !stored->get_ref<const std::string&>().empty())
            return stored->get<std::string>();
        Platform::log("The stored install identifier is not a text; making a new one");
    }
    std::string identifier = newIdentifier();
    // The defaults write it behind this call, and before the application ends.
    defaults.setObject(identifierKey, identifier);
    return identifier;
}

std::string TEVDevice::tevaraVersion() {
    return Platform::format("%d.%d.%d", versionMajor, versionMinor, versionPatch);
}

Platform::UserDefaults& TEVDevice::userDefaults() const {
    return userDefaults_ ? *userDefaults_ : Platform::UserDefaults::standard();
}
