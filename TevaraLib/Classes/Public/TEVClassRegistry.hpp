#pragma once

#include "Platform/Geometry.hpp"
#include "Platform/Text.hpp"
#include "TEVPlugin.hpp"
#include "TEVWebViewEngineProtocol.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

// The explicit table from class name to constructor through which the host creates plugins and
// web view engines by name. The application fills the shared table once at start with every
// class it ships; nothing outside the table can be created.
class TEVClassRegistry {
public:
    using PluginConstructor = std::function<std::shared_ptr<TEVPlugin>(TEVWebViewEngineProtocol*)>;
    using EngineConstructor = std::function<std::shared_ptr<TEVPlugin>(Platform::Rect frame)>;

    // The process-wide table; starts with the framework's own classes.
    static TEVClassRegistry& shared();

    template <class PluginClass> void addPlugin(std::string className) {
        entries_[className].makePlugin = [](TEVWebViewEngineProtocol* engine) {
            return std::make_shared<PluginClass>(engine);
        };
    }

    // An engine is a plugin that also implements TEVWebViewEngineProtocol; it is built from the
    // frame of the host's view.
    template <class EngineClass> void addEngine(std::string className) {
        entries_[className].makeEngine = [](Platform::Rect frame) {
            return std::make_shared<EngineClass>(frame);
        };
    }

    void remove(std::string_view className);
    bool contains(std::string_view className) const;

    // nullptr when no class of that name can be created this way.
    std::shared_ptr<TEVPlugin> createPlugin(std::string_view className,
                                            TEVWebViewEngineProtocol* engine) const;
    std::shared_ptr<TEVPlugin> createEngine(std::string_view className, Platform::Rect frame) const;

private:
    struct Entry {
        PluginConstructor makePlugin;
        EngineConstructor makeEngine;
    };
    std::unordered_map<std::string, Entry, Platform::StringHash, std::equal_to<>> entries_;
};
