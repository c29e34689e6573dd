/*
 * Runs the tevara command line with the showcase as default package.
 */
#include "TevaraCommand.hpp"
#include "TevaraResources.hpp"

int main(int argc, char** argv) {
    return runTevaraCommandLine(argc, argv, TevaraResources::showcase());
}
