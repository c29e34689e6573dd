#pragma once

#include "Platform/InstalledService.hpp"
#include "Platform/Image.hpp"
#include "Platform/ImageMetadata.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace Platform {

enum class CameraDirection { Rear = 0, Front = 1 };

// A picture the camera took, upright, with the camera's EXIF dictionary (capture date, size).
struct CapturedPhoto {
    Image image;
    ImageMetadata metadata;
};

// The device's camera behind a capture screen of our own: a live preview, a shutter and a cancel
// button.
class CameraCapture {
public:
    using AccessCompletion = std::function<void(bool granted)>;
    // The picture, or nullopt when the user cancelled (or the camera stopped).
    using Completion = std::function<void(std::optional<CapturedPhoto> photo)>;

    virtual ~CameraCapture() = default;
    // Whether there is a camera to take pictures with. Any thread; may take a moment.
    virtual bool isAvailable() = 0;
    // Asks for the camera where the system asks the user; answers on any thread.
    virtual void requestAccess(AccessCompletion completion) = 0;
    // Whether the app may use the camera as things stand. Any thread.
    virtual bool isAccessAuthorized() = 0;
    // Shows the capture screen and returns at once; `completion` runs exactly once, later, on
    // the main thread, after the screen has gone. Main thread.
    virtual void present(CameraDirection direction, Completion completion) = 0;
    // The recorded movie, or nullopt when the user cancelled (or the camera stopped).
    using MovieCompletion = std::function<void(std::optional<std::filesystem::path> movie)>;
    // Shows the capture screen for a video, recorded into a new file in `folder`: the shutter
    // starts recording and, pressed again, ends it. Otherwise as present(). Main thread.
    virtual void presentVideo(CameraDirection direction, const std::filesystem::path& folder,
                              MovieCompletion completion) = 0;
    // Takes a shown screen down; its completion then answers nullopt. Main thread.
    virtual void dismiss() = 0;

    // nullptr until the application installs one: no camera.
    static std::shared_ptr<CameraCapture> current() { return InstalledService<CameraCapture>::get(); }
    static void setCurrent(std::shared_ptr<CameraCapture> capture) {
        InstalledService<CameraCapture>::set(std::move(capture));
    }
};

} // namespace Platform
