// The file benchmark's subject: the tevara command with a probe of its own memory, so the bench
// package's page can measure what reading a file through the File plugin costs the host.
//
// usage: tevara-file-bench run <app-package>
#include "HostMemoryPlugin.hpp"
#include "TEVClassRegistry.hpp"
#include "TevaraCommand.hpp"

int main(int argc, char** argv) {
    TEVClassRegistry::shared().addPlugin<HostMemoryPlugin>("HostMemoryPlugin");
    return runTevaraCommandLine(argc, argv);
}
