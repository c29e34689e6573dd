/*
 * Turns the options of one request into a picker. The source decides how the media type is read,
 * and the callback id is left unset for the caller to fill in.
 */
#include "TEVCameraPicker.hpp"

std::shared_ptr<TEVCameraPicker>
TEVCameraPicker::createFromPictureOptions(const TEVPictureOptions& options) {
    auto picker = std::make_shared<TEVCameraPicker>();
    picker->pictureOptions = options;
    picker->sourceType = options.sourceType;
    picker->allowsEditing = options.allowsEditing;
    if (picker->isCamera()) {
        // The camera records a video when asked for videos only, and takes a picture otherwise.
        picker->mediaTypes = options.mediaType == MediaTypeVideo ? Platform::MediaKind::Videos
                                                                 : Platform::MediaKind::Images;
        // Only 1 selects the front camera; any other number means the rear one.
        picker->cameraDevice = options.cameraDirection == 1 ? Platform::CameraDirection::Front
                                                            : Platform::CameraDirection::Rear;
    } else {
        // A value that is neither "all" nor "video", such as 5, falls back to images.
        picker->mediaTypes = options.mediaType == MediaTypeAll ? Platform::MediaKind::ImagesAndVideos
                             : options.mediaType == MediaTypeVideo ? Platform::MediaKind::Videos
                                                                   : Platform::MediaKind::Images;
    }
    return picker;
}
