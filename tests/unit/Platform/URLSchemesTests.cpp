/*
 * Follows the process-wide scheme registry through one sequence: a backend hears of earlier
 * schemes when it is set and of later ones as they are registered, and requests go to the handler
 * registered last.
 */
#include "Platform/URLSchemes.hpp"

#include <gtest/gtest.h>

namespace {

TEST(URLSchemesTest, TheBackendLearnsOfEverySchemeOnceAndRequestsReachTheLatestHandler) {
    int handledBy = 0;
    Platform::registerURLScheme("early", [&](auto) { handledBy = 1; });
    EXPECT_FALSE(Platform::urlSchemeHandler("unknown"));

    std::vector<std::string> announced;
    Platform::setURLSchemeBackend([&](const std::string& scheme) { announced.push_back(scheme); });
    EXPECT_EQ(announced, std::vector<std::string>{"early"}) << "schemes registered before";

    Platform::registerURLScheme("late", [&](auto) { handledBy = 2; });
    Platform::registerURLScheme("early", [&](auto) { handledBy = 3; });
    EXPECT_EQ(announced, (std::vector<std::string>{"early", "late"}))
        << "a new handler for a known scheme is not announced again";

    Platform::urlSchemeHandler("early")(nullptr);
    EXPECT_EQ(handledBy, 3);
    Platform::urlSchemeHandler("late")(nullptr);
    EXPECT_EQ(handledBy, 2);
    // The backend writes to announced, a local variable, so it is taken out before the test
    // returns.
    Platform::setURLSchemeBackend(nullptr);
}

} // namespace
