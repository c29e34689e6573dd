#include "TypeIdentifiers.hpp"

#include <gtest/gtest.h>

namespace {

using Types = std::vector<std::string>;

TEST(TypeIdentifiersTest, IdentifiersBecomeTheMimeTypesOfTheDialogsFilter) {
    const std::pair<Types, std::optional<Types>> cases[] = {
        // Identifiers that admit every file lift the filter, whatever else is asked for.
        {{"public.data"}, std::nullopt},
        {{"com.adobe.pdf", "public.item"}, std::nullopt},
        {{"PUBLIC.CONTENT"}, std::nullopt},
        {{"com.adobe.pdf"}, Types{"application/pdf"}},
        {{"public.image", "public.movie"}, Types{"image/*", "video/*"}},
        {{"public.jpeg", "public.png", "com.compuserve.gif"},
         Types{"image/jpeg", "image/png", "image/gif"}},
        {{"org.openxmlformats.wordprocessingml.document"},
         Types{"application/vnd.openxmlformats-officedocument.wordprocessingml.document"}},
        // Families and repeats come once, in the order first asked for.
        {{"public.plain-text", "public.utf8-plain-text", "public.text"},
         Types{"text/plain", "text/*"}},
        {{"public.audiovisual-content", "public.audio"}, Types{"audio/*", "video/*"}},
        // MIME types pass as they are; unknown identifiers stand for nothing.
        {{"image/png", "Application/JSON"}, Types{"image/png", "application/json"}},
        {{"org.example.unknown", "com.adobe.pdf"}, Types{"application/pdf"}},
        {{"org.example.unknown"}, Types{}},
        {{}, Types{}},
    };
    for (const auto& [identifiers, mimeTypes] : cases) {
        std::string label;
        for (const auto& identifier : identifiers)
            label += identifier + " ";
        EXPECT_EQ(mimeTypesForTypeIdentifiers(identifiers), mimeTypes) << label;
    }
}

} // namespace
