#include "TevaraCommand.hpp"

int main(int argc, char** argv) {
    return runTevaraCommandLine(argc, argv, TEVARA_SHOWCASE_DIR);
}
