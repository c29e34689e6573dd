// "Range" request headers of the page's media and fetches, as the app schemes answer them.
//
// Input: the header on the first line; 16 bytes after it, when there are, give the first and
// last byte of a range that is also written out as a header.
//
// Properties: for resources of many lengths, a part lies within the resource, first <= last;
// a written "bytes=first-last" reads back as exactly that range (cut at the end of the
// resource) and a written "bytes=-n" as the last n bytes; answering narrows a file body to its
// part with a Content-Range and Content-Length that say so, or answers 416 with no body.

#include "FuzzSupport.hpp"
#include "Platform/ByteRange.hpp"

#include <string>

using Platform::RangeRequest;

namespace {

constexpr std::uint64_t kLengths[] = {0, 1, 2, 10, 4096, Platform::maxClosedPart + 3,
                                      std::uint64_t{1} << 40, UINT64_MAX};

std::string header(const Platform::HTTPHeaders& headers, std::string_view name) {
    for (const auto& [key, value] : headers)
        if (key == name)
            return value;
    return {};
}

void checkParsed(const RangeRequest& range, std::uint64_t length, std::string_view text) {
    if (range.kind == RangeRequest::Kind::Part)
        FuzzSupport::check(range.first <= range.last && range.last < length,
                           "a part lies outside the resource", text);
    else
        FuzzSupport::check(range.first == 0 && range.last == 0, "a whole answer carries a part",
                           text);
}

void checkAnswer(std::string_view text, std::uint64_t length) {
    Platform::SchemeResponse response;
    response.body = Platform::FileBody{"/resource", length, nullptr, 5};
    Platform::applyRangeHeader(response, text);
    const auto* file = std::get_if<Platform::FileBody>(&response.body);
    const auto range = Platform::parseRangeHeader(text, length);
    switch (response.status) {
    case 200:
        FuzzSupport::check(range.kind == RangeRequest::Kind::Whole && file &&
                               file->offset == 5 && file->length == length,
                           "a whole answer was changed", text);
        return;
    case 206: {
        FuzzSupport::check(range.kind == RangeRequest::Kind::Part && file != nullptr,
                           "a part answered without a part", text);
        const std::uint64_t first = file->offset - 5;
        const std::uint64_t last = first + file->length - 1;
        FuzzSupport::check(first == range.first && file->length >= 1 && last <= range.last &&
                               (last == range.last || file->length == Platform::maxClosedPart),
                           "the part sent is not the part asked for", text);
        FuzzSupport::check(header(response.headers, "Content-Range") ==
                                   "bytes " + std::to_string(first) + "-" + std::to_string(last) +
                                       "/" + std::to_string(length) &&
                               header(response.headers, "Content-Length") ==
                                   std::to_string(file->length),
                           "the part's headers do not describe it", text);
        return;
    }
    case 416:
        FuzzSupport::check(range.kind == RangeRequest::Kind::Unsatisfiable && !file &&
                               header(response.headers, "Content-Range") ==
                                   "bytes */" + std::to_string(length),
                           "an unsatisfiable answer is not a bare 416", text);
        return;
    default:
        FuzzSupport::fail("an answer of another status", text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzSupport::FuzzInput input(data, size);
    const std::string text = input.line();
    const bool written = !input.empty();
    const auto first = input.raw<std::uint64_t>();
    const auto last = input.raw<std::uint64_t>();
    for (const std::uint64_t length : kLengths) {
        checkParsed(Platform::parseRangeHeader(text, length), length, text);
        checkAnswer(text, length);
        if (!written)
            continue;
        const auto span = Platform::parseRangeHeader(
            "bytes=" + std::to_string(std::min(first, last)) + "-" +
                std::to_string(std::max(first, last)),
            length);
        const std::uint64_t low = std::min(first, last), high = std::max(first, last);
        const RangeRequest expected =
            low >= length ? RangeRequest{RangeRequest::Kind::Unsatisfiable}
                          : RangeRequest{RangeRequest::Kind::Part, low, std::min(high, length - 1)};
        FuzzSupport::check(span == expected, "a written range does not read back", text);
        const auto suffix = Platform::parseRangeHeader("bytes=-" + std::to_string(first), length);
        const RangeRequest expectedSuffix =
            first == 0 || length == 0
                ? RangeRequest{RangeRequest::Kind::Unsatisfiable}
                : RangeRequest{RangeRequest::Kind::Part, length - std::min(first, length),
                               length - 1};
        FuzzSupport::check(suffix == expectedSuffix, "a written suffix range does not read back",
                           text);
    }
    return 0;
}
