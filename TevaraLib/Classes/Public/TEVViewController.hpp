#pragma once

#include "Platform/Json.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Text.hpp"
#include "Platform/URL.hpp"
#include "Platform/URLRequest.hpp"
#include "Platform/View.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Platform {
class XMLParserDelegate;
}
class TEVCommandDelegate;
class TEVCommandDelegateImpl;
class TEVCommandQueue;
class TEVPlugin;
class TEVPreferences;
class TEVWebViewEngineProtocol;

// The root of the host: owns the configuration, the command queue and delegate, the web view
// engine and every plugin; loads the start page behind a launch view; turns application life-cycle
// changes into page events. Main thread only.
//
// Defined in three files: TEVViewController.cpp (start-up, views, life cycle),
// TEVViewControllerPages.cpp (the start page and the error page) and TEVViewControllerPlugins.cpp
// (finding, creating and registering plugins).
class TEVViewController {
public:
    // Orientation numbers as the package's information list names them.
    enum Orientation {
        Portrait = 1,
        PortraitUpsideDown = 2,
        LandscapeRight = 3,
        LandscapeLeft = 4
    };

    TEVViewController();
    virtual ~TEVViewController();
    TEVViewController(const TEVViewController&) = delete;
    TEVViewController& operator=(const TEVViewController&) = delete;

    // The host's view, created and loaded (viewDidLoad) on first use. Throws TEVStartupStop when
    // start-up cannot go on.
    Platform::View& view();
    bool isViewLoaded() const { return view_ != nullptr; }
    virtual void viewDidLoad();

    void viewWillAppear();
    void viewDidAppear();
    void viewWillDisappear();
    void viewDidDisappear();
    void viewWillLayoutSubviews();
    void viewDidLayoutSubviews();
    void viewWillTransitionToSize(Platform::Size size);

    // Plugins.
    std::shared_ptr<TEVPlugin> getCommandInstance(std::string_view pluginName);
    void registerPluginWithClassName(std::shared_ptr<TEVPlugin> plugin,
                                     const std::string& className);
    void registerPluginWithPluginName(std::shared_ptr<TEVPlugin> plugin,
                                      std::string_view pluginName);

    std::optional<Platform::URL> appUrl() const;
    std::optional<Platform::URL> errorURL() const;
    // The error page with `message` as its "error" query parameter; absent without an error page.
    std::optional<Platform::URL> errorURLWithMessage(std::string_view message) const;
    // Loads the error page with `message`, or, without one, a page showing the message as text.
    void showErrorPage(const std::string& message);
    // A page that shows `message` as text.
    static std::string htmlShowingMessage(std::string_view message);
    void showLaunchScreen(bool visible);
    std::optional<std::string> appURLScheme() const;

    // Configuration.
    std::filesystem::path configFilePath() const;
    void parseSettingsWithParser(Platform::XMLParserDelegate& delegate);
    // A subclass may change the settings once they are read, before any plugin sees them.
    virtual void loadSettings();

    // Orientations.
    unsigned supportedInterfaceOrientations() const;
    bool shouldAutorotate() const { return true; }
    bool supportsOrientation(int orientation) const;
    static std::vector<int> parseInterfaceOrientations(const Platform::JsonValue& names);

    // Application and page notifications.
    void onAppWillTerminate();
    void onAppWillResignActive();
    void onAppDidBecomeActive();
    void onAppWillEnterForeground();
    void onAppDidEnterBackground();
    void onWebViewPageDidLoad();
    // Answers whether the platform's own clean-up ran: it waits while a plugin has a pending
    // operation.
    bool didReceiveMemoryWarning();
    bool checkAndReinitViewUrl();
    static bool isUrlEmpty(const std::optional<Platform::URL>& url);

    // State.
    TEVWebViewEngineProtocol* webViewEngine() const { return webViewEngine_.get(); }
    Platform::View* webView() const;
    std::shared_ptr<TEVCommandDelegate> commandDelegate() const;
    // The same delegate with the host's own operations (the engine's message replies).
    std::shared_ptr<TEVCommandDelegateImpl> commandDelegateImpl() const { return commandDelegate_; }
    std::shared_ptr<TEVCommandQueue> commandQueue() const { return commandQueue_; }
    std::shared_ptr<TEVPreferences> settings() const { return settings_; }
    const std::unordered_map<std::string, std::string>& pluginsMap() const { return pluginsMap_; }
    const std::unordered_map<std::string, std::shared_ptr<TEVPlugin>>& pluginObjects() const {
        return pluginObjects_;
    }
    const std::vector<std::string>& startupPluginNames() const { return startupPluginNames_; }
    const std::vector<int>& supportedOrientations() const { return supportedOrientations_; }
    Platform::View* launchView() const { return launchView_.get(); }

    const std::string& wwwFolderName() const { return wwwFolderName_; }
    void setWwwFolderName(std::string name) { wwwFolderName_ = std::move(name); }
    const std::optional<std::string>& startPage() const { return startPage_; }
    void setStartPage(std::string page) { startPage_ = std::move(page); }
    const std::optional<std::string>& configFile() const { return configFile_; }
    void setConfigFile(std::string file) { configFile_ = std::move(file); }
    const std::optional<std::string>& appScheme() const { return appScheme_; }
    void setAppScheme(std::optional<std::string> scheme) { appScheme_ = std::move(scheme); }

protected:
    void createLaunchView();
    void createGapView();
    Platform::View* newTevaraViewWithFrame(Platform::Rect bounds);
    std::shared_ptr<TEVPlugin> initWebViewEngine(std::string_view className, Platform::Rect bounds);

private:
    // appUrl as the request that loads it, with the start page's timeout.
    std::optional<Platform::URLRequest> startPageRequest() const;
    void loadStartPage();
    void startStartupPlugins();
    void applyColors();
    void evalLifeCycleScript(const char* script, bool scheduled);
    void hideLaunchScreenAfterLoad();

    std::shared_ptr<TEVCommandQueue> commandQueue_;
    std::shared_ptr<TEVCommandDelegateImpl> commandDelegate_;
    std::vector<Platform::NotificationCenter::Observation> observations_;
    std::vector<int> supportedOrientations_;

    std::unique_ptr<Platform::View> view_;
    std::unique_ptr<Platform::View> launchView_;
    std::shared_ptr<TEVWebViewEngineProtocol> webViewEngine_;

    std::unordered_map<std::string, std::shared_ptr<TEVPlugin>> pluginObjects_;
    std::unordered_map<std::string, std::string> pluginsMap_;
    std::vector<std::string> startupPluginNames_;
    std::shared_ptr<TEVPreferences> settings_;
    std::string wwwFolderName_;
    std::optional<std::string> startPage_;
    std::optional<std::string> appScheme_;
    std::optional<std::string> configFile_;
};
