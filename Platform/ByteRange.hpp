#pragma once

#include "Platform/SchemeTask.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace Platform {

// What a "Range" request header asks of a resource of a known length. Media players seek by
// asking for a part of the file; a header that is not one plain byte range (another unit,
// several ranges, text that does not parse) is ignored and the whole resource is answered, as
// HTTP lets a server do.
struct RangeRequest {
    enum class Kind { Whole, Part, Unsatisfiable };
    Kind kind = Kind::Whole;
    // Both inclusive; set for Part only.
    std::uint64_t first = 0;
    std::uint64_t last = 0;

    bool operator==(const RangeRequest&) const = default;
};

RangeRequest parseRangeHeader(std::optional<std::string_view> header, std::uint64_t length);

// Narrows a 200 answer with a file body to what the Range header asks: 206 with the part and
// its "Content-Range", or 416 with no body and "Content-Range" "bytes */length". A part that
// ends before the file does is cut to maxClosedPart bytes (its "Content-Range" says so), since
// it is sent from memory; parts to the end of the file are streamed whatever their size. Other
// answers and requests for the whole file are left as they are.
inline constexpr std::uint64_t maxClosedPart = 8 * 1024 * 1024;
void applyRangeHeader(SchemeResponse& response, std::optional<std::string_view> header);

} // namespace Platform
