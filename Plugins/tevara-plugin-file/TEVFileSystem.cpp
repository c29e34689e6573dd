#include "TEVFileSystem.hpp"

std::string TEVFileSystem::transformedURLString(const std::string& url) const {
    const auto parsed = Platform::URL::parse(url);
    if (!parsed)
        return url;
    return (urlTransformer_ ? urlTransformer_(*parsed) : *parsed).absoluteString();
}
