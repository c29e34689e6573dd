/*
 * Fills an empty registry with the application's classes and checks that two plugins can be
 * created by name. The cast gives nullptr for a wrong class as well as for no object.
 */
#include "ApplicationClasses.hpp"
#include "TEVClassRegistry.hpp"
#include "TEVConnection.hpp"
#include "TEVDevice.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ApplicationClassesTest, ThePluginsTheShowcaseNamesCanBeCreated) {
    TEVClassRegistry registry;
    registerApplicationClasses(registry);
    EXPECT_NE(std::dynamic_pointer_cast<TEVDevice>(registry.createPlugin("TEVDevice", nullptr)),
              nullptr);
    EXPECT_NE(
        std::dynamic_pointer_cast<TEVConnection>(registry.createPlugin("TEVConnection", nullptr)),
        nullptr);
}

} // namespace
