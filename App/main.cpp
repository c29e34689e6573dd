#include "TevaraCommand.hpp"

#include <cstdio>

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string error;
    const auto command = TevaraCommand::parse(arguments, TEVARA_SHOWCASE_DIR, error);
    if (!command) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    return runTevara(*command);
}
