#include "MainViewController.hpp"

void MainViewController::viewDidLoad() {
    TEVViewController::viewDidLoad();
    launchView()->setAlpha(1.0);
}
