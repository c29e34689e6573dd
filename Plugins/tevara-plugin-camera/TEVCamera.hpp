#pragma once

#include "Platform/Image.hpp"
#include "Platform/ImageMetadata.hpp"
#include "Platform/LocationProvider.hpp"
#include "TEVCameraPicker.hpp"
#include "TEVPlugin.hpp"
#include "TEVPluginResult.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

inline constexpr const char* MIME_JPEG = "image/jpeg";
inline constexpr const char* MIME_PNG = "image/png";

// What the picker hands back: a picture (with the camera's metadata, or the library file it came
// from) or a movie file.
struct TEVPickedMedia {
    bool isImage = true;
    std::optional<Platform::Image> originalImage;
    std::optional<Platform::Image> editedImage;
    std::optional<Platform::ImageMetadata> mediaMetadata; // the camera's
    std::optional<std::filesystem::path> asset;           // the library file of the picture
    std::optional<std::filesystem::path> mediaURL;        // the movie
};

// A finished picture before it is answered: the answer itself, or, for a camera picture that
// waits for the device's location, the encoded bytes and the metadata the location joins.
struct TEVImageResult {
    std::optional<TEVPluginResult> result;
    std::optional<std::filesystem::path> file; // answered as its file URL on the main thread
    std::optional<Platform::Bytes> pendingData;
    std::optional<Platform::ImageMetadata> pendingMetadata;
    std::optional<Platform::Image> albumImage; // for the photo album, when asked for
};

// Takes a picture or a video with the camera, or chooses one from the photo library, and answers
// it as a file URL of a copy in the app's temporary folder or as a data URL. Pictures are turned
// upright and scaled when asked, encoded as JPEG or PNG, and keep the library item's EXIF, TIFF and
// GPS dictionaries or get the device's location. One request at a time is followed.
class TEVCamera : public TEVPlugin {
public:
    explicit TEVCamera(TEVWebViewEngineProtocol* webViewEngine);

    void dispose() override;

    void takePicture(const TEVInvokedUrlCommand& command);
    void cleanup(const TEVInvokedUrlCommand& command);
    void repositionPopover(const TEVInvokedUrlCommand& command);

    // The picker's callbacks, on the main thread.
    void imagePickerControllerDidFinishPickingMediaWithInfo(
        const std::shared_ptr<TEVCameraPicker>& picker, TEVPickedMedia info);
    void imagePickerControllerDidCancel(const std::shared_ptr<TEVCameraPicker>& picker);

    const std::shared_ptr<TEVCameraPicker>& pickerController() const { return pickerController_; }

    // The image work, on any thread; none of it touches the plugin.
    static std::optional<Platform::Image> retrieveImage(const TEVPickedMedia& info,
                                                        const TEVPictureOptions& options);
    // Encodes per the options: the bytes and their MIME type, or why there are none.
    static std::variant<Platform::Bytes, std::string>
    processImage(const Platform::Image& image, const TEVPictureOptions& options,
                 std::string& outMime);
    static std::optional<Platform::ImageMetadata> getImageMetadataFromAsset(
        const std::filesystem::path& asset);
    static std::string getMimeForEncoding(std::uint64_t encoding);
    static std::string formatAsDataURI(const Platform::Bytes& bytes, const std::string& mime);
    // "<temporary folder>/tev_photo_<seconds since 1970>.<extension>", made as an empty file
    // for the caller to replace; when a picture of the same second holds that name, the next
    // free "tev_photo_<seconds>-<n>.<extension>", so no answer the page holds is overwritten.
    static std::filesystem::path tempFilePath(const std::string& extension);
    static TEVImageResult resultForImage(const TEVPictureOptions& options,
                                         const TEVPickedMedia& info, bool locationFlow);
    static std::string createTmpVideo(const std::filesystem::path& movie);

private:
    bool usesGeolocation() const;
    void showCameraPicker(const std::optional<std::string>& callbackId,
                          const TEVPictureOptions& options);
    void sendNoPermissionResult(const std::optional<std::string>& callbackId);
    void imageResultReady(const std::shared_ptr<TEVCameraPicker>& picker, TEVImageResult outcome);
    void startLocationFlow();
    void locationFlowEnded(std::optional<Platform::GPSFix> fix);
    void imagePickerControllerReturnImageResult();
    void finishRequest(const std::optional<std::string>& callbackId,
                       const std::optional<TEVPluginResult>& result);
    Platform::URL urlTransformer(const Platform::URL& url) const;

    std::shared_ptr<TEVCameraPicker> pickerController_;
    std::optional<Platform::ImageMetadata> metadata_;
    std::shared_ptr<Platform::LocationProvider> locationManager_;
    std::optional<Platform::Bytes> data_;
};
