#pragma once

#include <cstdint>
#include <span>

namespace Platform {

// Whether a binary property list ("bplist00") may name a dictionary key holding a NUL character:
// true when one of its dictionaries does, or when the list is built so that finding out would
// take unreasonably long (dictionaries overlapping each other in a hostile file). libplist stops
// the whole process on a failed assertion as soon as such a key is read, so a list for which
// this is true must not be handed to it. A list too broken for its objects to be found is
// answered false: libplist refuses it by itself.
bool binaryPropertyListMayHoldNulKey(std::span<const std::uint8_t> list);

} // namespace Platform
