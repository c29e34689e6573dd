#pragma once

#include "Platform/Geometry.hpp"
#include "Platform/Json.hpp"

#include <cstdint>
#include <optional>

class TEVInvokedUrlCommand;

enum TEVDestinationType : std::uint64_t { DestinationTypeDataUrl = 0, DestinationTypeFileUri = 1,
                                          DestinationTypeNativeUri = 2 };
enum TEVPictureSourceType : std::uint64_t { SourceTypePhotoLibrary = 0, SourceTypeCamera = 1,
                                            SourceTypeSavedPhotosAlbum = 2 };
enum TEVEncodingType : std::uint64_t { EncodingTypeJPEG = 0, EncodingTypePNG = 1 };
enum TEVMediaType : std::uint64_t { MediaTypePicture = 0, MediaTypeVideo = 1, MediaTypeAll = 2 };

// The options of one "takePicture" call, decoded from its arguments (a missing or null argument
// takes the default).
struct TEVPictureOptions {
    double quality = 50;                                // 0: percent, for JPEG
    std::uint64_t destinationType = DestinationTypeFileUri; // 1
    std::uint64_t sourceType = SourceTypeCamera;        // 2
    Platform::Size targetSize{0, 0};                    // 3, 4: only when both are given
    std::uint64_t encodingType = EncodingTypeJPEG;      // 5
    std::uint64_t mediaType = MediaTypePicture;         // 6
    bool allowsEditing = false;                         // 7
    bool correctOrientation = false;                    // 8
    bool saveToPhotoAlbum = false;                      // 9
    std::optional<Platform::JsonValue> popoverOptions;  // 10: a map
    std::uint64_t cameraDirection = 0;                  // 11: 0 rear, 1 front
    bool popoverSupported = false;                      // set by the plugin
    bool usesGeolocation = false;                       // set by the plugin
    bool cropToSize = false;                            // set by the plugin

    static TEVPictureOptions createFromTakePictureArguments(const TEVInvokedUrlCommand& command);

    // The JPEG quality the picture is encoded at, 0 to 1: 1 when the picture is used as it came
    // (no editing, no target size, no orientation correction, and quality 100 or a source other
    // than the camera), else the quality over 100.
    float jpegCompressionQuality() const;
    bool hasTargetSize() const { return targetSize.width > 0 && targetSize.height > 0; }
};
