/*
 * Translates between media store items and their photo-library URLs. parse() checks the fixed
 * parts first, then walks the query once, filling one optional for each known name, and at the end
 * requires both to be present and to fit. forItem() assembles the text from the item's id and
 * extension and checks neither.
 */
#include "AssetLibraryURL.hpp"

#include "TEVFilesystemURL.hpp"

#include <algorithm>
#include <glib.h>

namespace {

constexpr std::string_view pathPrefix = "/asset.";
constexpr size_t longestExtension = 10;

bool isExtension(std::string_view text) {
    return !text.empty() && text.size() <= longestExtension &&
           std::all_of(text.begin(), text.end(),
                       [](char character) { return g_ascii_isalnum(character); });
}

std::string uppercased(std::string text) {
    for (char& character : text)
        character = g_ascii_toupper(character);
    return text;
}

} // namespace

std::optional<AssetLibraryURL> AssetLibraryURL::parse(const Platform::URL& url) {
    const std::string path = url.encodedPath();
    if (url.scheme() != kTEVAssetsLibraryScheme || url.host() != "asset" || url.port() ||
        !path.starts_with(pathPrefix) || !url.query())
        return std::nullopt;
    AssetLibraryURL parsed{{}, path.substr(pathPrefix.size())};
    if (!isExtension(parsed.extension))
        return std::nullopt;
    std::optional<std::string> id;
    std::optional<std::string> ext;
    const std::string query = *url.query();
    // For "id=A&ext=JPG" the parameters end at 4 and 12; the last step sets start to 13, past the
    // size, which ends the loop.
    for (size_t start = 0; start <= query.size();) {
        const size_t end = std::min(query.find('&', start), query.size());
        const std::string_view parameter = std::string_view(query).substr(start, end - start);
        start = end + 1;
        const size_t equals = parameter.find('=');
        // Without '=' the name is the whole parameter, so a bare "id" is recognised here and then
        // refused below.
        const std::string_view name = parameter.substr(0, equals);
        if (name != "id" && name != "ext")
            continue;
        auto& value = name == "id" ? id : ext;
        // Twice named is ambiguous: which one did the page mean?
        if (value || equals == std::string_view::npos)
            return std::nullopt;
        value = std::string(parameter.substr(equals + 1));
    }
    // The values are compared as they were cut from the query, with no decoding. "ext=jpg" fits
    // "/asset.JPG", and the result keeps the path's spelling.
    if (!id || !Platform::MediaStore::isValidId(*id) || !ext ||
        g_ascii_strcasecmp(ext->c_str(), parsed.extension.c_str()) != 0)
        return std::nullopt;
    parsed.id = std::move(*id);
    return parsed;
}

std::string AssetLibraryURL::forItem(const Platform::MediaItem& item) {
    const std::string extension = uppercased(item.extension);
    return std::string(kTEVAssetsLibraryPrefix) + "asset" + std::string(pathPrefix) + extension +
           "?id=" + item.id + "&ext=" + extension;
}
