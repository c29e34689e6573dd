#pragma once

#include "Platform/Geometry.hpp"

#include <string_view>

namespace Platform {

// A colour written as a hash sign and hexadecimal digits, read leniently: the first character is
// skipped whatever it is, and the hexadecimal digits after it, up to the first other character,
// make one number 0xRRGGBB (0 when there are none, so black; the largest 32-bit number when they
// overflow it). Opaque.
Color colorFromHexString(std::string_view text);

} // namespace Platform
