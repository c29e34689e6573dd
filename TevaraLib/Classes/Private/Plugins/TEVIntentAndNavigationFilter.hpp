#pragma once

#include "Platform/XMLParser.hpp"
#include "TEVAllowList.hpp"
#include "TEVPlugin.hpp"

#include <optional>
#include <string>
#include <vector>

// What becomes of one URL the web view wants to navigate to.
enum class TEVIntentAndNavigationFilterValue {
    OpenExternally = 0, // handed to another application
    LoadInside = 1,     // loaded in the web view
    Reject = 2,
};

// Answers the engine for every navigation from the <allow-navigation> and <allow-intent> rules
// of config.xml, which it reads itself when it is initialised. Main thread only.
class TEVIntentAndNavigationFilter : public TEVPlugin, public Platform::XMLParserDelegate {
public:
    explicit TEVIntentAndNavigationFilter(TEVWebViewEngineProtocol* engine) : TEVPlugin(engine) {}

    void pluginInitialize() override;

    // The rules' parse; until it ends, every URL is refused.
    void parserDidStartDocument();
    void didStartElement(const std::string& name,
                         const Platform::XMLAttributes& attributes) override;
    void parserDidEndDocument();
    // Throws TEVStartupStop: the host cannot run on a configuration it cannot read.
    void parseErrorOccurred(long line, long column) override;

    TEVIntentAndNavigationFilterValue filterUrl(const Platform::URL& url) const;
    // An absent list allows nothing.
    static TEVIntentAndNavigationFilterValue filterUrl(const Platform::URL& url,
                                                       const TEVAllowList* allowIntentsList,
                                                       const TEVAllowList* navigationsAllowList);

    // True lets the web view load the request.
    std::optional<bool> shouldOverrideLoadWithRequest(const Platform::URLRequest& request,
                                                      Platform::NavigationType type) override;
    static bool shouldOpenURLRequest(const Platform::URLRequest& request,
                                     Platform::NavigationType type);
    static bool shouldOverrideLoadWithRequest(const Platform::URLRequest& request,
                                              Platform::NavigationType type,
                                              TEVIntentAndNavigationFilterValue filterValue);

    const std::vector<std::string>& allowIntents() const { return allowIntents_; }
    const std::vector<std::string>& allowNavigations() const { return allowNavigations_; }

private:
    std::vector<std::string> allowIntents_;
    std::vector<std::string> allowNavigations_;
    std::optional<TEVAllowList> allowIntentsList_;
    std::optional<TEVAllowList> allowNavigationsList_;
};
