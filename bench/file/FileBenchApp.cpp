// The file benchmark's subject: the tevara command with a probe of its own memory, so the bench
// package's page can measure what reading a file through the File plugin costs the host.
//
// usage: tevara-file-bench run <app-package>
#include "HostMemoryPlugin.hpp"
#include "TEVClassRegistry.hpp"
#include "TevaraCommand.hpp"

#include <cstdio>

int main(int argc, char** argv) {
    TEVClassRegistry::shared().addPlugin<HostMemoryPlugin>("HostMemoryPlugin");
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string error;
    const auto command = TevaraCommand::parse(arguments, {}, error);
    if (!command) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    return runTevara(*command);
}
