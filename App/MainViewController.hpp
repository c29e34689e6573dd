#pragma once

#include "TEVViewController.hpp"

// The application's host: the launch view covers the web view until the first page has loaded.
class MainViewController : public TEVViewController {
public:
    void viewDidLoad() override;
};
