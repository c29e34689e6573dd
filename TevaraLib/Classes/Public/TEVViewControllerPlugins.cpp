// The host's plugins: found by service name, created on first use, registered with their links
// to the host.
#include "Platform/AppPackage.hpp"
#include "Platform/Log.hpp"
#include "TEVClassRegistry.hpp"
#include "TEVCommandDelegateImpl.hpp"
#include "TEVPlugin.hpp"
#include "TEVTimer.hpp"
#include "TEVViewController.hpp"
#include "TEVWebViewEngineProtocol.hpp"

// Plugins are created lazily and kept one per class: the lowercased service name leads to a class
// name in pluginsMap_, and the class name to the instance in pluginObjects_. Two service names
// mapped to one class therefore share an instance. Whether a plugin is made here or handed in
// ready-made, it passes through registerPluginWithClassName, which links it to the host before
// initializing it. An unmapped name gives null without a log line, a class that cannot be created
// gives null with one.
std::shared_ptr<TEVPlugin> TEVViewController::getCommandInstance(std::string_view pluginName) {
    const auto mapped = pluginsMap_.find(Platform::lowercased(pluginName));
    if (mapped == pluginsMap_.end())
        return nullptr;
    const std::string& className = mapped->second;
    if (auto existing = pluginObjects_.find(className); existing != pluginObjects_.end())
        return existing->second;

    const auto& registry = TEVClassRegistry::shared();
    auto plugin = registry.createPlugin(className, webViewEngine_.get());
    // The second try puts the executable's name in front: "Echo" in an executable "App" is looked
    // up as "App.Echo". The instance is still stored under the plain name, so later calls find it.
    if (!plugin)
        plugin = registry.createPlugin(
            Platform::AppPackage::main()->executableName() + "." + className, webViewEngine_.get());
    if (!plugin) {
        Platform::log(Platform::format("TEVPlugin class %s (pluginName: %s) does not exist.",
                                       className.c_str(), std::string(pluginName).c_str()));
        return nullptr;
    }
    registerPluginWithClassName(plugin, className);
    return plugin;
}

void TEVViewController::registerPluginWithClassName(std::shared_ptr<TEVPlugin> plugin,
                                                    const std::string& className) {
    plugin->setViewController(this);
    plugin->setCommandDelegate(commandDelegate_);
    // Stored before pluginInitialize, so a lookup of this class made during initialization finds
    // this instance instead of creating a second. An earlier instance under the same name is
    // replaced.
    pluginObjects_.insert_or_assign(className, plugin);
    plugin->pluginInitialize();
}

void TEVViewController::registerPluginWithPluginName(std::shared_ptr<TEVPlugin> plugin,
                                                     std::string_view pluginName) {
    // Copied out first, because the plugin is moved away below.
    const std::string className = plugin->className();
    pluginsMap_.insert_or_assign(Platform::lowercased(pluginName), className);
    registerPluginWithClassName(std::move(plugin), className);
}

void TEVViewController::startStartupPlugins() {
    if (startupPluginNames_.empty())
        return;
    TEVTimer::start("TotalPluginStartup");
    for (const std::string& pluginName : startupPluginNames_) {
        TEVTimer::start(pluginName);
        // The result is not needed: creating the plugin is the purpose, and a null does not stop
        // the remaining names.
        getCommandInstance(pluginName);
        TEVTimer::stop(pluginName);
    }
    TEVTimer::stop("TotalPluginStartup");
}
