/*
 * Decodes the positional arguments of a "takePicture" call into typed options and works out the
 * JPEG quality from them. Two converters accept numbers, booleans and text, so loosely typed
 * arguments still give a value, and anything else takes the fallback. Enumerated options are
 * stored as plain integers without a range check, so code that reads them must cope with unknown
 * values.
 */
#include "TEVPictureOptions.hpp"

#include "Platform/BoolValue.hpp"
#include "TEVInvokedUrlCommand.hpp"

#include <cstdlib>

namespace {

using Platform::JsonValue;

// A number as an unsigned integer, the way a page's number object answers one; text by its
// leading integer.
std::uint64_t unsignedValue(const JsonValue& value, std::uint64_t fallback) {
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    // Negative and fractional numbers arrive here. Going through a signed integer matters, since
    // converting a negative double straight to unsigned is undefined. 2.9 becomes 2, and -1
    // becomes 18446744073709551615, which matches none of the enumerators.
    if (value.is_number())
        return std::uint64_t(std::int64_t(value.get<double>()));
    // Text without a leading number gives 0, not the fallback: "12abc" is 12 and "abc" is 0.
    if (value.is_string())
        return std::uint64_t(std::strtoll(value.get<std::string>().c_str(), nullptr, 10));
    return fallback;
}

// Follows the same order as unsignedValue but keeps fractions, so "50.5" is 50.5. Text with no
// leading number is 0 here too.
double numberValue(const JsonValue& value, double fallback) {
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_number())
        return value.get<double>();
    if (value.is_string())
        return std::strtod(value.get<std::string>().c_str(), nullptr);
    return fallback;
}

} // namespace

TEVPictureOptions
TEVPictureOptions::createFromTakePictureArguments(const TEVInvokedUrlCommand& command) {
    TEVPictureOptions options;
    const auto argument = [&](std::size_t index) { return command.argumentAtIndex(index); };
    options.quality = numberValue(argument(0), 50);
    options.destinationType = unsignedValue(argument(1), DestinationTypeFileUri);
    options.sourceType = unsignedValue(argument(2), SourceTypeCamera);
    const JsonValue width = argument(3);
    const JsonValue height = argument(4);
    // With only one side given, the size stays 0 by 0 and hasTargetSize answers false.
    if (!width.is_null() && !height.is_null())
        options.targetSize = {double(float(numberValue(width, 0))),
                              double(float(numberValue(height, 0)))};
    options.encodingType = unsignedValue(argument(5), EncodingTypeJPEG);
    options.mediaType = unsignedValue(argument(6), MediaTypePicture);
    options.allowsEditing = Platform::boolValue(argument(7));
    options.correctOrientation = Platform::boolValue(argument(8));
    options.saveToPhotoAlbum = Platform::boolValue(argument(9));
    if (const JsonValue popover = argument(10); popover.is_object())
        options.popoverOptions = popover;
    options.cameraDirection = unsignedValue(argument(11), 0);
    return options;
}

float TEVPictureOptions::jpegCompressionQuality() const {
    // A library picture with no changes asked for is encoded at 1 even when the quality is 50; the
    // same request to the camera gives 0.5.
    const bool asItCame = !allowsEditing && targetSize.width <= 0 && targetSize.height <= 0 &&
                          !correctOrientation &&
                          (float(quality) == 100 || sourceType != SourceTypeCamera);
    return asItCame ? 1.0f : float(quality) / 100;
}
