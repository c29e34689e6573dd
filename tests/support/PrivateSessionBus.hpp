#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <string>

// A private session bus for the whole test process: GIO and the clients that keep their
// connection read its address once. It is stopped without waiting for those connections to go
// (which GTestDBus's own teardown would do, for half a minute); the object stays with the
// process. Each test file that includes this header gets the bus.
class PrivateSessionBus : public ::testing::Environment {
public:
    void SetUp() override {
        bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(bus_);
    }
    void TearDown() override { g_test_dbus_stop(bus_); }
    std::string address() const { return g_test_dbus_get_bus_address(bus_); }

private:
    GTestDBus* bus_ = nullptr;
};

inline const PrivateSessionBus* const sessionBus = static_cast<const PrivateSessionBus*>(
    ::testing::AddGlobalTestEnvironment(new PrivateSessionBus));
