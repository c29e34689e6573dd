// The bridge benchmark's subject: the tevara command with the end-to-end tests' echo plugin, so
// the bench package's page can call "Echo" through the real engine and the real tevara.js.
//
// usage: tevara-bridge-bench run <app-package>
#include "E2EEchoPlugin.hpp"
#include "TEVClassRegistry.hpp"
#include "TevaraCommand.hpp"

#include <cstdio>

int main(int argc, char** argv) {
    TEVClassRegistry::shared().addPlugin<E2EEchoPlugin>("E2EEchoPlugin");
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string error;
    const auto command = TevaraCommand::parse(arguments, {}, error);
    if (!command) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    return runTevara(*command);
}
