// The bridge benchmark's subject: the tevara command with the end-to-end tests' echo plugin, so
// the bench package's page can call "Echo" through the real engine and the real tevara.js.
//
// usage: tevara-bridge-bench run <app-package>
#include "E2EEchoPlugin.hpp"
#include "TEVClassRegistry.hpp"
#include "TevaraCommand.hpp"

int main(int argc, char** argv) {
    TEVClassRegistry::shared().addPlugin<E2EEchoPlugin>("E2EEchoPlugin");
    return runTevaraCommandLine(argc, argv);
}
