#pragma once

#include "Platform/MediaStore.hpp"
#include "Platform/URL.hpp"

#include <optional>
#include <string>

// The photo-library URL of an item, assets-library://asset/asset.EXT?id=ID&ext=EXT: EXT is the
// item's file extension in upper case, ID its id in the media store. Pure functions, safe from
// any thread.
struct AssetLibraryURL {
    std::string id;
    // As written in the URL.
    std::string extension;

    // The item a URL names; none unless it is exactly of that form: host "asset", the path
    // "/asset." and an extension of letters and digits, one "id" of the store's form and one
    // "ext" equal to the path's extension (in any letter case). Other query parameters, such as
    // a page's cache breaker, are let be.
    static std::optional<AssetLibraryURL> parse(const Platform::URL& url);
    static std::string forItem(const Platform::MediaItem& item);
};
