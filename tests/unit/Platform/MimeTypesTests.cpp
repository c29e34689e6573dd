/*
 * Looks up MIME types by path and by bare extension and compares them with a table, where nullopt
 * means that no type is known.
 */
#include "Platform/MimeTypes.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

TEST(MimeTypesTest, WebTypesFirstThenTheSystemRegistry) {
    // A leading dot, as in ".hidden", starts no extension, and a dot in a folder's name does not
    // count for the file. A trailing slash is ignored: "/a/trailing.png/" is still a PNG.
    const struct {
        std::string path;
        std::optional<std::string> mimeType;
    } cases[] = {
        // The web's own types, whatever the machine's registry says.
        {"/app/module.wasm", "application/wasm"},
        {"main.mjs", "text/javascript"},
        {"/a/app.js", "text/javascript"},
        {"site.webmanifest", "application/manifest+json"},
        {"data.JSON", "application/json"},
        {"logo.svg", "image/svg+xml"},
        {"font.woff2", "font/woff2"},
        {"/www/Index.HTML", "text/html"},
        // From the registry.
        {"/music/song.mp3", "audio/mpeg"},
        {"paper.pdf", "application/pdf"},
        // Nothing to go by.
        {"/a/file.zzqq", std::nullopt},
        {"/a/noextension", std::nullopt},
        {"/a/.hidden", std::nullopt},
        {"/a.dir/name", std::nullopt},
        {"/a/trailing.png/", "image/png"},
        {"", std::nullopt},
    };
    for (const auto& [path, mimeType] : cases)
        EXPECT_EQ(Platform::mimeTypeForPath(path), mimeType) << path;
    // The extension goes in without its dot, and its case does not matter.
    EXPECT_EQ(Platform::mimeTypeForExtension("WASM"), "application/wasm");
    EXPECT_EQ(Platform::mimeTypeForExtension(""), std::nullopt);
}

} // namespace
