#pragma once

#include "TEVAppDelegate.hpp"

// The application's delegate: its root view controller is a MainViewController.
class AppDelegate : public TEVAppDelegate {
public:
    bool didFinishLaunching() override;
};
