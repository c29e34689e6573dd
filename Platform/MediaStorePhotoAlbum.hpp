#pragma once

#include "Platform/MediaStore.hpp"
#include "Platform/PhotoAlbum.hpp"

#include <memory>

namespace Platform {

// The photo library of the media store as the camera's album: its Pictures and Videos folders,
// and new pictures saved there beside the user's own. Safe from any thread.
class MediaStorePhotoAlbum : public PhotoAlbum {
public:
    explicit MediaStorePhotoAlbum(std::shared_ptr<MediaStore> store) : store_(std::move(store)) {}

    std::filesystem::path picturesFolder() const override { return store_->folders().pictures; }
    std::filesystem::path videosFolder() const override { return store_->folders().videos; }
    std::variant<std::filesystem::path, std::string>
    save(std::span<const std::uint8_t> bytes, std::string_view extension) override {
        auto saved = store_->saveToAlbum(bytes, extension);
        if (auto* failure = std::get_if<MediaStoreFailure>(&saved))
            return failure->description;
        return std::get<MediaItem>(saved).path;
    }

private:
    std::shared_ptr<MediaStore> store_;
};

} // namespace Platform
