/*
 * Closes an owned descriptor once, marking it -1 before close() runs.
 */
#include "Platform/FileDescriptor.hpp"

#include <unistd.h>

namespace Platform {

void FileDescriptor::reset() {
    if (descriptor_ >= 0)
        close(std::exchange(descriptor_, -1));
}

} // namespace Platform
