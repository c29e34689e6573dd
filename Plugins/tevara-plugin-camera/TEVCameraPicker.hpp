#pragma once

#include "Platform/CameraCapture.hpp"
#include "Platform/MediaPicker.hpp"
#include "TEVPictureOptions.hpp"

#include <memory>
#include <optional>
#include <string>

// The picker screen of one request: the capture screen for the camera source, the file chooser
// for the library and the album, with the request attached.
class TEVCameraPicker {
public:
    static std::shared_ptr<TEVCameraPicker> createFromPictureOptions(const TEVPictureOptions& options);

    bool isCamera() const { return sourceType == SourceTypeCamera; }

    TEVPictureOptions pictureOptions;
    std::optional<std::string> callbackId;
    std::uint64_t sourceType = SourceTypeCamera;
    bool allowsEditing = false;
    // The library and the album show the media type asked for; the camera records a video for
    // videos and takes a picture for anything else.
    Platform::MediaKind mediaTypes = Platform::MediaKind::Images;
    Platform::CameraDirection cameraDevice = Platform::CameraDirection::Rear;
};
