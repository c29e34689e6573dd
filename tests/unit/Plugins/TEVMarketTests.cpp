#include "TEVMarket.hpp"

#include <gtest/gtest.h>

namespace {

TEST(TEVMarketTest, StorePagesAreAppstreamURLsOfTheId) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"id1234567", "appstream://id1234567"},
        {"org.gnome.Maps", "appstream://org.gnome.Maps"},
        {"org.gnome.Maps.desktop", "appstream://org.gnome.Maps.desktop"},
        // Characters that would start a path, query or fragment stay part of the id.
        {"a/b?c#d", "appstream://a%2Fb%3Fc%23d"},
        {"", std::nullopt},
    };
    for (const auto& [id, url] : cases)
        EXPECT_EQ(TEVMarket::storeURLFor(id), url) << id;
}

} // namespace
