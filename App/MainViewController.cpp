/*
 * Adjusts two host steps after the base class has run them, so that these values have the last
 * word.
 */
#include "MainViewController.hpp"

#include "TEVPreferences.hpp"

void MainViewController::viewDidLoad() {
    TEVViewController::viewDidLoad();
    launchView()->setAlpha(1.0);
}

void MainViewController::loadSettings() {
    TEVViewController::loadSettings();
    if (inspect_)
        settings()->setTevaraSetting("true", "InspectableWebview");
}
