/*
 * Locates the shipped files from the running program's own path, falling back to the source tree.
 */
#include "TevaraResources.hpp"

namespace TevaraResources {

std::filesystem::path executable() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error);
}

std::filesystem::path dataFolder() {
    // Going up twice turns <prefix>/bin/tevara into <prefix>. The showcase must exist there for
    // the folder to count as installed.
    const auto installed = executable().parent_path().parent_path() / "share" / "tevara";
    std::error_code error;
    if (std::filesystem::is_directory(installed / "examples" / "showcase", error))
        return installed;
    return TEVARA_SOURCE_DATA_DIR;
}

std::filesystem::path showcase() {
    return dataFolder() / "examples" / "showcase";
}

} // namespace TevaraResources
