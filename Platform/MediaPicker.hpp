#pragma once

#include "Platform/InstalledService.hpp"
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Platform {

enum class MediaKind { Images, Videos, ImagesAndVideos };

struct MediaPickRequest {
    MediaKind kind = MediaKind::Images;
    // Where the chooser opens; its own choice when empty.
    std::filesystem::path startFolder;
    std::string title;
};

// Lets the user choose a photo or video file (the system's file chooser, through the desktop
// portal where the session has one). Main thread only.
class MediaPicker {
public:
    // The chosen file, or nullopt when the user cancelled.
    using Completion = std::function<void(std::optional<std::filesystem::path> chosen)>;

    virtual ~MediaPicker() = default;
    // Shows the chooser over the app and returns at once; `completion` runs exactly once, later,
    // on the main thread.
    virtual void present(const MediaPickRequest& request, Completion completion) = 0;
    // Takes a shown chooser down; its completion then answers nullopt.
    virtual void dismiss() = 0;

    // nullptr until the application installs one.
    static std::shared_ptr<MediaPicker> current() { return InstalledService<MediaPicker>::get(); }
    static void setCurrent(std::shared_ptr<MediaPicker> picker) {
        InstalledService<MediaPicker>::set(std::move(picker));
    }
};

} // namespace Platform
