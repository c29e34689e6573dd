#pragma once

#include "Platform/Json.hpp"
#include "Platform/URLRequest.hpp"
#include "Platform/View.hpp"

#include <functional>
#include <optional>
#include <string>

// What the host and the plugins need of a web view engine. An engine is also a TEVPlugin,
// registered by the host, which builds its web view in pluginInitialize.
class TEVWebViewEngineProtocol {
public:
    // The value a script evaluated to, or the error text when it threw or could not run.
    using JavaScriptCompletion = std::function<void(std::optional<Platform::JsonValue> result,
                                                    std::optional<std::string> error)>;

    virtual ~TEVWebViewEngineProtocol() = default;

    virtual void loadRequest(const Platform::URLRequest& request) = 0;
    virtual void loadHTMLString(const std::string& html,
                                const std::optional<Platform::URL>& baseURL) = 0;
    // Main thread only; the completion, when given, runs later on the main thread.
    virtual void evaluateJavaScript(const std::string& script, JavaScriptCompletion completion) = 0;
    virtual std::optional<Platform::URL> URL() const = 0;
    virtual bool canLoadRequest(const Platform::URLRequest& request) const = 0;
    virtual void updateWithInfo(const Platform::JsonValue& info) = 0;
    virtual Platform::View* engineWebView() const = 0;
};
