/*
 * Keeps one entry per class name, holding up to two constructors, one for a plugin and one for an
 * engine. The first use of the shared table fills it with the framework's classes, so later
 * registrations add to or replace those. Creation looks the name up, runs the matching constructor
 * and stamps the new object with the name it was asked for.
 */
#include "TEVClassRegistry.hpp"

#include "TEVGestureHandler.hpp"
#include "TEVHandleOpenURL.hpp"
#include "TEVIntentAndNavigationFilter.hpp"
#include "TEVLaunchScreen.hpp"
#include "TEVLogger.hpp"
#include "TEVWebViewEngine.hpp"

TEVClassRegistry& TEVClassRegistry::shared() {
    // The lambda runs once, on the first call, and concurrent first callers wait for it; later
    // changes to the table take no lock.
    static TEVClassRegistry registry = [] {
        TEVClassRegistry framework;
        framework.addPlugin<TEVLaunchScreen>("TEVLaunchScreen");
        framework.addPlugin<TEVGestureHandler>("TEVGestureHandler");
        framework.addPlugin<TEVLogger>("TEVLogger");
        framework.addPlugin<TEVIntentAndNavigationFilter>("TEVIntentAndNavigationFilter");
        framework.addPlugin<TEVHandleOpenURL>("TEVHandleOpenURL");
        framework.addEngine<TEVWebViewEngine>("TEVWebViewEngine");
        return framework;
    }();
    return registry;
}

void TEVClassRegistry::remove(std::string_view className) {
    if (auto found = entries_.find(className); found != entries_.end())
        entries_.erase(found);
}

bool TEVClassRegistry::contains(std::string_view className) const {
    return entries_.find(className) != entries_.end();
}

std::shared_ptr<TEVPlugin> TEVClassRegistry::createPlugin(std::string_view className,
                                                          TEVWebViewEngineProtocol* engine) const {
    auto found = entries_.find(className);
    // A name registered only with addEngine has an entry with an empty makePlugin; calling that
    // would throw, so it yields nullptr too.
    if (found == entries_.end() || !found->second.makePlugin)
        return nullptr;
    auto plugin = found->second.makePlugin(engine);
    plugin->setClassName(std::string(className));
    return plugin;
}

std::shared_ptr<TEVPlugin> TEVClassRegistry::createEngine(std::string_view className,
                                                          Platform::Rect frame) const {
    auto found = entries_.find(className);
    if (found == entries_.end() || !found->second.makeEngine)
        return nullptr;
    auto engine = found->second.makeEngine(frame);
    engine->setClassName(std::string(className));
    return engine;
}
