#pragma once

#include "TEVAppDelegate.hpp"

// The application's delegate: its root view controller is a MainViewController.
class AppDelegate : public TEVAppDelegate {
public:
    // `inspect`: the page can be inspected whatever the package says (tevara run --inspect).
    explicit AppDelegate(bool inspect = false) : inspect_(inspect) {}
    bool didFinishLaunching() override;

private:
    bool inspect_;
};
