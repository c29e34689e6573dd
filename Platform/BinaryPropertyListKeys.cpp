#include "Platform/BinaryPropertyListKeys.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

namespace Platform {

namespace {

constexpr std::string_view kMagic = "bplist";
constexpr std::uint64_t kTrailerSize = 32;
// Key references read and key bytes looked at, together. A real list needs a tiny fraction of
// this; a hostile one with overlapping dictionaries could otherwise make the check quadratic.
constexpr std::uint64_t kWorkLimit = std::uint64_t{1} << 24;

// The high half of an object's marker byte.
enum Kind : std::uint8_t {
    kInteger = 0x1,
    kAsciiString = 0x5,
    kUtf16String = 0x6,
    kUtf8String = 0x7,
    kDictionary = 0xD,
};

struct Object {
    std::uint8_t kind;
    std::uint64_t count;    // characters, or a dictionary's entries
    std::uint64_t contents; // where the characters or the key references begin
};

class ListReader {
public:
    explicit ListReader(std::span<const std::uint8_t> list) : list_(list) {}

    std::uint64_t size() const { return list_.size(); }

    // The big-endian number of `width` bytes at `offset`, when the list holds it.
    std::optional<std::uint64_t> number(std::uint64_t offset, std::uint64_t width) const {
        if (width == 0 || width > 8 || offset > size() || size() - offset < width)
            return std::nullopt;
        std::uint64_t value = 0;
        for (std::uint64_t i = 0; i < width; ++i)
            value = value << 8 | list_[offset + i];
        return value;
    }

    std::optional<Object> object(std::uint64_t offset) const {
        const auto marker = number(offset, 1);
        if (!marker)
            return std::nullopt;
        Object object{static_cast<std::uint8_t>(*marker >> 4), *marker & 0xF, offset + 1};
        if (object.count == 0xF) { // a longer count follows as an integer object
            const auto countMarker = number(offset + 1, 1);
            if (!countMarker || *countMarker >> 4 != kInteger)
                return std::nullopt;
            const std::uint64_t width = std::uint64_t{1} << (*countMarker & 0xF);
            const auto count = number(offset + 2, width);
            if (!count)
                return std::nullopt;
            object.count = *count;
            object.contents = offset + 2 + width;
        }
        return object;
    }

    // Whether the string `object` holds a NUL character; nullopt when it runs past the list.
    std::optional<bool> stringHoldsNul(const Object& object) const {
        const std::uint64_t unit = object.kind == kUtf16String ? 2 : 1;
        if (object.contents > size() || object.count > (size() - object.contents) / unit)
            return std::nullopt;
        const auto characters = list_.subspan(object.contents, object.count * unit);
        if (unit == 1)
            return std::ranges::find(characters, 0) != characters.end();
        for (std::uint64_t i = 0; i < characters.size(); i += 2) {
            if (characters[i] == 0 && characters[i + 1] == 0)
                return true;
        }
        return false;
    }

private:
    std::span<const std::uint8_t> list_;
};

} // namespace

bool binaryPropertyListMayHoldNulKey(std::span<const std::uint8_t> list) {
    if (list.size() < kMagic.size() + kTrailerSize ||
        !std::ranges::equal(kMagic, list.first(kMagic.size())))
        return false;
    const ListReader reader(list);
    const std::uint64_t trailer = reader.size() - kTrailerSize;
    const std::uint64_t offsetWidth = list[trailer + 6];
    const std::uint64_t referenceWidth = list[trailer + 7];
    const std::uint64_t objectCount = *reader.number(trailer + 8, 8);
    const std::uint64_t tableOffset = *reader.number(trailer + 24, 8);
    if (offsetWidth == 0 || offsetWidth > 8 || referenceWidth == 0 || referenceWidth > 8 ||
        tableOffset > trailer || objectCount > (trailer - tableOffset) / offsetWidth)
        return false;

    const auto objectAt = [&](std::uint64_t index) -> std::optional<Object> {
        const auto offset = reader.number(tableOffset + index * offsetWidth, offsetWidth);
        return offset ? reader.object(*offset) : std::nullopt;
    };
    std::uint64_t work = 0;
    enum class Key : std::uint8_t { Unread, Clear, HoldsNul };
    std::vector<Key> keys(objectCount, Key::Unread);
    const auto keyHoldsNul = [&](std::uint64_t index) {
        if (keys[index] == Key::Unread) {
            const auto key = objectAt(index);
            const bool isString = key && (key->kind == kAsciiString || key->kind == kUtf16String ||
                                          key->kind == kUtf8String);
            work += isString ? std::min(key->count, kWorkLimit) : 0;
            keys[index] = isString && reader.stringHoldsNul(*key).value_or(false) ? Key::HoldsNul
                                                                                  : Key::Clear;
        }
        return keys[index] == Key::HoldsNul;
    };

    for (std::uint64_t index = 0; index < objectCount; ++index) {
        const auto dictionary = objectAt(index);
        if (!dictionary || dictionary->kind != kDictionary)
            continue;
        // The entry's key references come first, its value references after them.
        for (std::uint64_t entry = 0; entry < dictionary->count; ++entry) {
            if (++work > kWorkLimit)
                return true;
            const auto reference =
                reader.number(dictionary->contents + entry * referenceWidth, referenceWidth);
            if (!reference)
                break;
            if (*reference < objectCount && keyHoldsNul(*reference))
                return true;
        }
    }
    return false;
}

} // namespace Platform
