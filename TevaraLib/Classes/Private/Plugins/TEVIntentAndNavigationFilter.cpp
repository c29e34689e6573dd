/*
 * Sorts a URL into load inside, open externally or reject by asking two allow lists, and turns the
 * result into the yes or no the web view gets. The config.xml parse first collects the rules as
 * text in two vectors, and the lists are built from these when it ends. Filtering reads the lists
 * and not the vectors, so a rule counts only after the end step has run.
 */
#include "TEVIntentAndNavigationFilter.hpp"

#include "Platform/Log.hpp"
#include "Platform/URLLauncher.hpp"
#include "TEVStartupStop.hpp"
#include "TEVViewController.hpp"

namespace {

bool allows(const TEVAllowList* list, const Platform::URL& url) {
    return list && list->URLIsAllowed(url, false);
}

const TEVAllowList* listOrNull(const std::optional<TEVAllowList>& list) {
    return list ? &*list : nullptr;
}

} // namespace

void TEVIntentAndNavigationFilter::pluginInitialize() {
    TEVViewController* host = viewController();
    if (!host)
        return;
    // The start and end steps are not part of the parser's delegate interface, so they are called
    // by hand around the parse. If an exception leaves the parse, the end step is skipped and both
    // lists stay absent.
    parserDidStartDocument();
    host->parseSettingsWithParser(*this);
    parserDidEndDocument();
}

void TEVIntentAndNavigationFilter::parserDidStartDocument() {
    allowIntentsList_.reset();
    allowNavigationsList_.reset();
    allowNavigations_ = {"file://"};
    if (const TEVViewController* host = viewController(); host && host->appScheme())
        allowNavigations_.push_back(*host->appScheme() + "://");
    allowIntents_.clear();
}

void TEVIntentAndNavigationFilter::didStartElement(const std::string& name,
                                                   const Platform::XMLAttributes& attributes) {
    // Null for an element that is neither kind of rule, which is then skipped without a log line.
    std::vector<std::string>* rules = name == "allow-navigation" ? &allowNavigations_
                                      : name == "allow-intent"   ? &allowIntents_
                                                                 : nullptr;
    if (!rules)
        return;
    const auto href = attributes.find("href");
    if (href == attributes.end()) {
        Platform::log(Platform::format("Ignoring <%s> without href", name.c_str()));
        return;
    }
    rules->push_back(href->second);
}

void TEVIntentAndNavigationFilter::parserDidEndDocument() {
    allowIntentsList_.emplace(allowIntents_);
    allowNavigationsList_.emplace(allowNavigations_);
}

void TEVIntentAndNavigationFilter::parseErrorOccurred(long line, long column) {
    throw TEVStartupStop(Platform::format("config.xml parse error line %ld col %ld", line, column));
}

TEVIntentAndNavigationFilterValue
TEVIntentAndNavigationFilter::filterUrl(const Platform::URL& url) const {
    return filterUrl(url, listOrNull(allowIntentsList_), listOrNull(allowNavigationsList_));
}

TEVIntentAndNavigationFilterValue
TEVIntentAndNavigationFilter::filterUrl(const Platform::URL& url,
                                        const TEVAllowList* allowIntentsList,
                                        const TEVAllowList* navigationsAllowList) {
    // Navigation rules are asked first, so a URL that both lists allow is loaded in the web view
    // and not handed out.
    if (allows(navigationsAllowList, url))
        return TEVIntentAndNavigationFilterValue::LoadInside;
    if (allows(allowIntentsList, url))
        return TEVIntentAndNavigationFilterValue::OpenExternally;
    return TEVIntentAndNavigationFilterValue::Reject;
}

std::optional<bool>
TEVIntentAndNavigationFilter::shouldOverrideLoadWithRequest(const Platform::URLRequest& request,
                                                            Platform::NavigationType type) {
    // The result is never empty, so once the engine has asked this plugin, its fallback for
    // navigations without a plugin's opinion no longer applies. A false also ends its round
    // through the plugins.
    return shouldOverrideLoadWithRequest(request, type, filterUrl(request.url));
}

bool TEVIntentAndNavigationFilter::shouldOpenURLRequest(const Platform::URLRequest& request,
                                                        Platform::NavigationType type) {
    // A link the user followed, or the top document sending itself somewhere (a script setting
    // its location); a frame's navigation is its main document's business, not the frame's.
    if (type == Platform::NavigationType::LinkActivated)
        return true;
    // The full texts are compared, so a different fragment alone gives false. For a navigation the
    // user started in the current window, the engine sets mainDocumentURL to the request's own
    // URL, which makes the two equal.
    return type == Platform::NavigationType::Other && request.mainDocumentURL &&
           request.mainDocumentURL->absoluteString() == request.url.absoluteString();
}

bool TEVIntentAndNavigationFilter::shouldOverrideLoadWithRequest(
    const Platform::URLRequest& request, Platform::NavigationType type,
    TEVIntentAndNavigationFilterValue filterValue) {
    switch (filterValue) {
    case TEVIntentAndNavigationFilterValue::OpenExternally:
        // The web view does not load the request in either case. One that fails this test, such as
        // a frame's own navigation, is dropped without a launch or a log line.
        if (shouldOpenURLRequest(request, type))
            Platform::URLLauncher::open(request.url);
        return false;
    case TEVIntentAndNavigationFilterValue::LoadInside:
        return true;
    case TEVIntentAndNavigationFilterValue::Reject:
        break;
    }
    const std::string url = request.url.absoluteString();
    Platform::log(Platform::format(
        "ERROR Internal navigation rejected - <allow-navigation> not set for url='%s'",
        url.c_str()));
    // A followed link would also have been let out by an allow-intent rule, so the log names that
    // missing rule too.
    if (type == Platform::NavigationType::LinkActivated)
        Platform::log(Platform::format(
            "ERROR External navigation rejected - <allow-intent> not set for url='%s'",
            url.c_str()));
    return false;
}
