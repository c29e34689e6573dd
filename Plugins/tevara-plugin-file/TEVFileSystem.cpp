/*
 * Holds the base class's two shared bodies: a URL rewritten through the optional transformer, and
 * a positioned write composed of the virtual truncate and append.
 */
#include "TEVFileSystem.hpp"

std::string TEVFileSystem::transformedURLString(const std::string& url) const {
    const auto parsed = Platform::URL::parse(url);
    // Text that does not parse comes back unchanged.
    if (!parsed)
        return url;
    return (urlTransformer_ ? urlTransformer_(*parsed) : *parsed).absoluteString();
}

TEVPluginResult TEVFileSystem::writeToFileAtURLAtPosition(const TEVFilesystemURL& url,
                                                          std::span<const std::uint8_t> data,
                                                          std::uint64_t position) {
    truncateFileAtURL(url, position);
    return writeToFileAtURL(url, data, true);
}
