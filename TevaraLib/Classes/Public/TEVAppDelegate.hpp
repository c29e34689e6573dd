#pragma once

#include "Platform/Application.hpp"
#include "Platform/View.hpp"

#include <memory>

class TEVViewController;

// The application delegate: announces the framework, creates the window with the host view
// controller in it, and turns requests to open a URL into the two open-URL notifications.
class TEVAppDelegate : public Platform::ApplicationDelegate {
public:
    static constexpr int kVersionMajor = 7;
    static constexpr int kVersionMinor = 1;
    static constexpr int kVersionPatch = 1;

    TEVAppDelegate();
    ~TEVAppDelegate() override;

    bool willFinishLaunching() override;
    bool didFinishLaunching() override;
    bool openURL(const std::optional<Platform::URL>& url,
                 const Platform::OpenURLOptions& options) override;

    Platform::Window* window() const { return window_.get(); }
    TEVViewController* viewController() const { return viewController_.get(); }
    // May be set before launch finishes; launching creates a plain host only when it is empty.
    void setViewController(std::unique_ptr<TEVViewController> viewController);

private:
    std::unique_ptr<TEVViewController> viewController_;
    std::unique_ptr<Platform::Window> window_;
};
