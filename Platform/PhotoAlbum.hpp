#pragma once

#include "Platform/InstalledService.hpp"
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace Platform {

// What the camera needs of the user's photo library: where its pictures and videos are, and a
// place to save a new picture. Safe from any thread.
class PhotoAlbum {
public:
    virtual ~PhotoAlbum() = default;
    // Empty when there is no such folder.
    virtual std::filesystem::path picturesFolder() const = 0;
    virtual std::filesystem::path videosFolder() const = 0;
    // Writes the bytes as a new item (never over an existing file): its path, or why not.
    virtual std::variant<std::filesystem::path, std::string>
    save(std::span<const std::uint8_t> bytes, std::string_view extension) = 0;

    // nullptr until the application installs one: no library.
    static std::shared_ptr<PhotoAlbum> current() { return InstalledService<PhotoAlbum>::get(); }
    static void setCurrent(std::shared_ptr<PhotoAlbum> album) {
        InstalledService<PhotoAlbum>::set(std::move(album));
    }
};

} // namespace Platform
