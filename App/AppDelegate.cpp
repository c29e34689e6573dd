/*
 * Installs the root view controller first, then runs the base class's launch.
 */
#include "AppDelegate.hpp"

#include "MainViewController.hpp"

bool AppDelegate::didFinishLaunching() {
    setViewController(std::make_unique<MainViewController>(inspect_));
    return TEVAppDelegate::didFinishLaunching();
}
