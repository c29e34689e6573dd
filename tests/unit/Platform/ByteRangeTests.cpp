/*
 * Checks how a Range header is parsed against a file length and how the result reshapes a
 * response. The parser yields the whole file, one part with inclusive first and last positions, or
 * an unsatisfiable request. applyRangeHeader turns these into an unchanged answer, a 206 with a
 * narrowed file body, or a 416 with an empty one.
 */
#include "Platform/ByteRange.hpp"

#include <gtest/gtest.h>

namespace {

using Platform::RangeRequest;
using Kind = RangeRequest::Kind;

TEST(ByteRangeTest, ParsesWhatARangeHeaderAsksOfAFile) {
    constexpr std::uint64_t length = 1000;
    const RangeRequest whole{};
    const RangeRequest unsatisfiable{Kind::Unsatisfiable};
    // With 1000 bytes the last position is 999, so "bytes=-100" starts at 1000 - 100 = 900 and
    // ends at 999. The largest 64-bit number is still parsed and clipped, while
    // 99999999999999999999 does not fit and makes the header count as malformed.
    const struct {
        std::optional<std::string_view> header;
        RangeRequest expected;
    } cases[] = {
        {std::nullopt, whole},
        {"bytes=0-499", {Kind::Part, 0, 499}},
        {"bytes=500-999", {Kind::Part, 500, 999}},
        {"bytes=0-0", {Kind::Part, 0, 0}},
        {" Bytes = 10 - 19 ", {Kind::Part, 10, 19}},
        // Open-ended and clipped to the end.
        {"bytes=900-", {Kind::Part, 900, 999}},
        {"bytes=0-", {Kind::Part, 0, 999}},
        {"bytes=990-5000", {Kind::Part, 990, 999}},
        {"bytes=0-18446744073709551615", {Kind::Part, 0, 999}},
        // Suffix: the last N bytes, all of them when N is larger.
        {"bytes=-100", {Kind::Part, 900, 999}},
        {"bytes=-1000", {Kind::Part, 0, 999}},
        {"bytes=-5000", {Kind::Part, 0, 999}},
        {"bytes=-0", unsatisfiable},
        // Past the end.
        {"bytes=1000-", unsatisfiable},
        {"bytes=1000-1100", unsatisfiable},
        {"bytes=5000-6000", unsatisfiable},
        // Several ranges: the whole file rather than a multipart answer.
        {"bytes=0-9,20-29", whole},
        {"bytes=0-9, 2000-", whole},
        // Malformed or another unit: ignored.
        {"", whole},
        {"bytes", whole},
        {"bytes=", whole},
        {"bytes=-", whole},
        {"bytes=abc-def", whole},
        {"bytes=5-2", whole},
        {"bytes=+5-10", whole},
        {"bytes=-+5", whole},
        {"bytes=1-2-3", whole},
        {"bytes=99999999999999999999-", whole},
        {"items=0-9", whole},
        {"0-9", whole},
        {"=0-9", whole},
        {" =0-9", whole},
    };
    for (const auto& [header, expected] : cases)
        EXPECT_EQ(Platform::parseRangeHeader(header, length), expected)
            << (header ? *header : "(no header)");

    // An empty file has no position 0 and no last byte, so neither form can be satisfied.
    EXPECT_EQ(Platform::parseRangeHeader("bytes=0-", 0), unsatisfiable) << "an empty file";
    EXPECT_EQ(Platform::parseRangeHeader("bytes=-10", 0), unsatisfiable) << "an empty file";
}

Platform::SchemeResponse fileAnswer(std::uint64_t length) {
    return {200,
            "video/mp4",
            {{"Content-Type", "video/mp4"}, {"Content-Length", std::to_string(length)}},
            Platform::FileBody{"/clip.mp4", length, nullptr}};
}

// Only a successful answer with a file body is narrowed. Positions are inclusive, so 100-199 is
// 199 - 100 + 1 = 100 bytes from offset 100.
TEST(ByteRangeTest, NarrowsAFileAnswerToThePartAsked) {
    auto part = fileAnswer(1000);
    Platform::applyRangeHeader(part, "bytes=100-199");
    EXPECT_EQ(part.status, 206);
    const auto& body = std::get<Platform::FileBody>(part.body);
    EXPECT_EQ(body.offset, 100u);
    EXPECT_EQ(body.length, 100u);
    const Platform::HTTPHeaders expected = {{"Content-Type", "video/mp4"},
                                            {"Content-Range", "bytes 100-199/1000"},
                                            {"Content-Length", "100"}};
    // Header order matters in this comparison: the old Content-Length is removed, and the new pair
    // follows the headers that were kept.
    EXPECT_EQ(part.headers, expected) << "one Content-Length, the part's";

    auto beyond = fileAnswer(1000);
    Platform::applyRangeHeader(beyond, "bytes=1000-");
    EXPECT_EQ(beyond.status, 416);
    ASSERT_TRUE(std::holds_alternative<Platform::Bytes>(beyond.body));
    EXPECT_TRUE(std::get<Platform::Bytes>(beyond.body).empty());
    // The star stands for the missing range, and the full size tells the client what it may ask
    // for.
    const Platform::HTTPHeaders unsatisfiable = {{"Content-Type", "video/mp4"},
                                                 {"Content-Range", "bytes */1000"},
                                                 {"Content-Length", "0"}};
    EXPECT_EQ(beyond.headers, unsatisfiable);

    auto whole = fileAnswer(1000);
    Platform::applyRangeHeader(whole, "bytes=0-9,20-29");
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(std::get<Platform::FileBody>(whole.body).length, 1000u);

    // A closed part is sent from memory, so a large one is cut; one to the end is streamed.
    constexpr std::uint64_t large = 3 * Platform::maxClosedPart;
    // This range stops one byte before the last, at large - 2, so it counts as closed and is cut
    // to maxClosedPart. Content-Range must then name the shortened end, 100 + maxClosedPart - 1,
    // or the client would take the part for longer than it is.
    auto closed = fileAnswer(large);
    Platform::applyRangeHeader(closed, "bytes=100-" + std::to_string(large - 2));
    EXPECT_EQ(std::get<Platform::FileBody>(closed.body).length, Platform::maxClosedPart);
    EXPECT_EQ(closed.headers[1].second,
              "bytes 100-" + std::to_string(100 + Platform::maxClosedPart - 1) + "/" +
                  std::to_string(large));
    // Naming the last byte, large - 1, counts as running to the end even though the header gives a
    // number, so all large - 100 bytes remain.
    auto toTheEnd = fileAnswer(large);
    Platform::applyRangeHeader(toTheEnd, "bytes=100-" + std::to_string(large - 1));
    EXPECT_EQ(std::get<Platform::FileBody>(toTheEnd.body).length, large - 100);

    // Not-found answers and bodies in memory stay as they are.
    Platform::SchemeResponse missing{404, "video/mp4", {}, Platform::Bytes()};
    Platform::applyRangeHeader(missing, "bytes=0-9");
    EXPECT_EQ(missing.status, 404);
    EXPECT_TRUE(missing.headers.empty());
}

} // namespace
