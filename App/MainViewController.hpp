#pragma once

#include "TEVViewController.hpp"

// The application's host: the launch view covers the web view until the first page has loaded.
class MainViewController : public TEVViewController {
public:
    // `inspect`: InspectableWebview is on whatever config.xml says.
    explicit MainViewController(bool inspect = false) : inspect_(inspect) {}
    void viewDidLoad() override;
    void loadSettings() override;

private:
    bool inspect_;
};
