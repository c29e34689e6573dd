#pragma once

#include "Platform/MainLoop.hpp"
#include "Platform/URL.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class TEVPlugin;
class TEVPluginResult;
class TEVPreferences;

// The channel through which plugins answer the page, reach each other, read the preferences and
// move work off the main thread. Marked operations are safe from any thread; the rest are main
// thread only.
class TEVCommandDelegate {
public:
    using URLTransformer = std::function<Platform::URL(const Platform::URL&)>;

    virtual ~TEVCommandDelegate() = default;

    // Absolute path of a file under the web content folder, e.g. "img/logo.png".
    virtual std::optional<std::string> pathForResource(std::string_view path) const = 0;
    virtual std::shared_ptr<TEVPlugin> getCommandInstance(std::string_view pluginName) = 0;

    // Any thread: the result reaches the page later, on the main thread.
    virtual void sendPluginResult(const TEVPluginResult& result,
                                  const std::optional<std::string>& callbackId) = 0;
    // Any thread; same as evalJs(js, true).
    void evalJs(const std::string& js) { evalJs(js, true); }
    // With scheduledOnRunLoop false the script is evaluated at once: main thread only.
    virtual void evalJs(const std::string& js, bool scheduledOnRunLoop) = 0;
    // Any thread.
    virtual void runInBackground(Platform::Task task) = 0;
    // Any thread.
    virtual std::shared_ptr<TEVPreferences> settings() const = 0;

    // Any thread. Stored for plugins; the delegate itself never calls it.
    virtual URLTransformer urlTransformer() const = 0;
    virtual void setUrlTransformer(URLTransformer transformer) = 0;
};
