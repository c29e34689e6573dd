/*
 * Turns a Range header into one inclusive span of bytes and narrows a file answer to it. The
 * header is first parsed against the length of the body, giving whole, part or unsatisfiable; the
 * response is then rewritten in place, with status, body and headers changed together. Parsing has
 * no side effects, and a header it cannot read falls back to the whole resource instead of an
 * error.
 */
#include "Platform/ByteRange.hpp"

#include "Platform/Text.hpp"

#include <algorithm>
#include <charconv>
#include <string>

namespace Platform {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Digits only: no sign, no blanks, no overflow.
std::optional<std::uint64_t> number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so the end has to be checked too:
    // "12x" would otherwise pass as 12.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

void setHeader(HTTPHeaders& headers, std::string_view name, std::string value) {
    // Names are compared without regard to case and every match goes first, so a "content-length"
    // set earlier cannot stand beside the new one.
    std::erase_if(headers, [name](const auto& header) {
        return lowercased(header.first) == lowercased(name);
    });
    headers.emplace_back(std::string(name), std::move(value));
}

} // namespace

RangeRequest parseRangeHeader(std::optional<std::string_view> header, std::uint64_t length) {
    constexpr RangeRequest whole{};
    constexpr RangeRequest unsatisfiable{RangeRequest::Kind::Unsatisfiable};
    if (!header)
        return whole;
    const std::string_view text = trimmed(*header);
    const auto equals = text.find('=');
    if (equals == std::string_view::npos || lowercased(trimmed(text.substr(0, equals))) != "bytes")
        return whole;
    const std::string_view rangeSet = trimmed(text.substr(equals + 1));
    const auto dash = rangeSet.find('-');
    if (rangeSet.find(',') != std::string_view::npos || dash == std::string_view::npos)
        return whole;
    const std::string_view firstText = trimmed(rangeSet.substr(0, dash));
    const std::string_view lastText = trimmed(rangeSet.substr(dash + 1));

    if (firstText.empty()) {
        // "-N": the last N bytes.
        const auto suffix = number(lastText);
        if (!suffix)
            return whole;
        if (*suffix == 0 || length == 0)
            return unsatisfiable;
        // With a length of 200, "-50" gives 150 to 199, and "-500" is capped at 200 and gives 0 to
        // 199.
        return {RangeRequest::Kind::Part, length - std::min(*suffix, length), length - 1};
    }
    const auto first = number(firstText);
    // An open end such as "100-" becomes the largest number, which the min at the end brings down
    // to the last byte.
    const auto last = lastText.empty() ? std::optional<std::uint64_t>(UINT64_MAX)
                                       : number(lastText);
    if (!first || !last || *last < *first)
        return whole;
    // This also catches a length of 0, so length - 1 below cannot wrap around.
    if (*first >= length)
        return unsatisfiable;
    return {RangeRequest::Kind::Part, *first, std::min(*last, length - 1)};
}

void applyRangeHeader(SchemeResponse& response, std::optional<std::string_view> header) {
    auto* file = std::get_if<FileBody>(&response.body);
    if (response.status != 200 || !file)
        return;
    // Copied before the body changes: Content-Range must state the full length, and `file` no
    // longer points at anything once the body becomes Bytes.
    const std::uint64_t length = file->length;
    const RangeRequest range = parseRangeHeader(header, length);
    switch (range.kind) {
    case RangeRequest::Kind::Whole:
        return;
    case RangeRequest::Kind::Unsatisfiable:
        response.status = 416;
        response.body = Bytes();
        setHeader(response.headers, "Content-Range", format("bytes */%llu",
                                                            static_cast<unsigned long long>(length)));
        setHeader(response.headers, "Content-Length", "0");
        return;
    case RangeRequest::Kind::Part: {
        // For a 20 MiB file, "0-9999999" is cut to 0-8388607, exactly 8388608 bytes, while "0-"
        // keeps its last byte, 20971519.
        const std::uint64_t last = range.last + 1 < length
                                       ? std::min(range.last, range.first + maxClosedPart - 1)
                                       : range.last;
        response.status = 206;
        // Added, not assigned, because the body may itself begin at an offset.
        file->offset += range.first;
        file->length = last - range.first + 1;
        setHeader(response.headers, "Content-Range",
                  format("bytes %llu-%llu/%llu", static_cast<unsigned long long>(range.first),
                         static_cast<unsigned long long>(last),
                         static_cast<unsigned long long>(length)));
        setHeader(response.headers, "Content-Length", std::to_string(file->length));
        return;
    }
    }
}

} // namespace Platform
