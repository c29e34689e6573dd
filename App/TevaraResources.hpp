#pragma once

#include <filesystem>

// Where the tevara command finds itself and the files it ships (js/ and the showcase under
// examples/): installed, they lie in <prefix>/share/tevara beside <prefix>/bin/tevara; run from
// a build, in the source tree it was built from.
namespace TevaraResources {

// The absolute path of the running program.
std::filesystem::path executable();

// <prefix>/share/tevara when the program runs installed, else the source tree.
std::filesystem::path dataFolder();

// The app package `tevara run` shows when given none.
std::filesystem::path showcase();

} // namespace TevaraResources
