/*
 * Builds the three text files of a new app package: config.xml, Info.plist and the start page.
 * Each function splices the app id or the name into fixed raw string literals and returns the
 * whole text; nothing is written to disk here. CreateCommand::write saves the results and puts the
 * scripts that the page loads beside it.
 */
#include "AppTemplate.hpp"

#include "Platform/Text.hpp"

namespace AppTemplate {

// The id is inserted as it is, inside an attribute, so the caller must have validated it: a valid
// application id has no quotes or angle brackets. The name may hold any text and is escaped, since
// "Salt & Pepper" would otherwise make the XML malformed.
std::string configXml(const std::string& appId, const std::string& name) {
    // Each literal ends at the first closing parenthesis followed by a double quote, so that pair
    // cannot appear in the template text unless the literal is given a delimiter. What is inside,
    // XML comments included, ends up in the user's file.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<widget id=")" +
           appId +
           R"(" version="1.0.0" xmlns="http://www.w3.org/ns/widgets">
    <name>)" +
           Platform::escapedForHTML(name) +
           R"(</name>

    <content src="index.html"/>

    <!-- The pages come from the app's own origin, app://localhost. -->
    <preference name="scheme" value="app"/>
    <preference name="hostname" value="localhost"/>

    <!-- Lets the page show and hide the launch view. -->
    <feature name="LaunchScreen"><param name="ios-package" value="TEVLaunchScreen"/></feature>
    <!-- Writes the page's log lines to the host's log. -->
    <feature name="Console"><param name="ios-package" value="TEVLogger"/></feature>
    <!-- Tells the page what it runs on (device.js). -->
    <feature name="Device"><param name="ios-package" value="TEVDevice"/></feature>
    <!-- Follows the network connection (network-information.js). -->
    <feature name="NetworkStatus"><param name="ios-package" value="TEVConnection"/></feature>
    <!-- The app's sandboxed file systems (file.js). -->
    <feature name="File">
        <param name="ios-package" value="TEVFile"/>
        <param name="onload" value="true"/>
    </feature>
    <!-- The title bar, the on-screen keyboard and short messages (statusbar.js, keyboard.js,
         toast.js). -->
    <feature name="StatusBar">
        <param name="ios-package" value="TEVStatusBar"/>
        <param name="onload" value="true"/>
    </feature>
    <feature name="Keyboard">
        <param name="ios-package" value="QuarraKeyboard"/>
        <param name="onload" value="true"/>
    </feature>
    <feature name="Toast"><param name="ios-package" value="Toast"/></feature>

    <!-- Decides every navigation: the app's own pages load inside, web and mail links open in
         the system's applications, anything else is refused. -->
    <feature name="IntentAndNavigationFilter">
        <param name="ios-package" value="TEVIntentAndNavigationFilter"/>
        <param name="onload" value="true"/>
    </feature>
    <allow-navigation href="app://localhost/*"/>
    <allow-intent href="https://*/*"/>
    <allow-intent href="mailto:*"/>

    <!-- The web inspector, and the page's console in the host's log. -->
    <preference name="InspectableWebview" value="true"/>

    <preference name="AutoHideSplashScreen" value="true"/>
    <preference name="SplashScreenDelay" value="0"/>
</widget>
)";
}

// AppManifest::read refuses a package without CFBundleIdentifier, so this key is what lets a
// created app be installed. The version is also written in config.xml, and the manifest takes it
// from there.
std::string infoPlist(const std::string& appId, const std::string& name) {
    // Escaped once and used for both the short name and the display name.
    const std::string escapedName = Platform::escapedForHTML(name);
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
    <key>CFBundleIdentifier</key>
    <string>)" +
           appId +
           R"(</string>
    <key>CFBundleName</key>
    <string>)" +
           escapedName +
           R"(</string>
    <key>CFBundleDisplayName</key>
    <string>)" +
           escapedName +
           R"(</string>
    <key>CFBundleShortVersionString</key>
    <string>1.0.0</string>
    <key>CFBundleVersion</key>
    <string>1</string>
</dict>
</plist>
)";
}

// The page refers to tevara.js and device.js by bare file name, so both must lie in the same
// folder as index.html. The name is written only as element text, in the title and the heading;
// HTML escaping would not be enough inside the script.
std::string indexHtml(const std::string& name) {
    const std::string escapedName = Platform::escapedForHTML(name);
    return R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>)" + escapedName +
           R"(</title>
<style>
    body { font-family: system-ui, sans-serif; margin: 2rem; color: #222; }
    #device { color: #1f5fa8; }
</style>
<!-- tevara.js first, then the page modules of the plugins the page uses. -->
<script src="tevara.js"></script>
<script src="device.js"></script>
</head>
<body>
<h1>)" + escapedName +
           R"(</h1>
<p id="device">Waiting for the device…</p>
<script>
// deviceready comes once the bridge is up and device.js has the Device plugin's answer.
document.addEventListener('deviceready', () => {
    const text = 'Tevara ' + device.tevara + ' on ' + device.model + ' (' + device.platform +
        ' ' + device.version + ')';
    document.getElementById('device').textContent = text;
    console.log('deviceready: ' + text);
});
</script>
</body>
</html>
)";
}

} // namespace AppTemplate
