#include "Platform/MainLoop.hpp"
#include "Platform/SecretStore.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// A session bus with no keyring on it, in the user's bus's place: the desktop keyring must
// answer failures there, never a secret and never a hang.
class EmptySessionBus : public ::testing::Environment {
public:
    void SetUp() override {
        bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        // Starts the bus and puts its address into the environment. This has to come before the
        // first connection to the session bus, because GLib shares one such connection within the
        // process.
        g_test_dbus_up(bus_);
    }
    void TearDown() override {
        g_test_dbus_down(bus_);
        g_object_unref(bus_);
    }

private:
    GTestDBus* bus_ = nullptr;
};

// GoogleTest takes ownership of the environment and deletes it, so nothing here releases it.
[[maybe_unused]] const auto* const bus = ::testing::AddGlobalTestEnvironment(new EmptySessionBus);

TEST(SecretStoreTest, DesktopKeyringWithoutASecretServiceAnswersFailures) {
    auto& keyring = Platform::SecretStore::current();
    // The outer optional tells whether the callback has run; the inner one is its answer, in which
    // nullopt would mean no failure.
    std::optional<std::optional<std::string>> stored;
    keyring.store("test", "label", "secret", [&](std::optional<std::string> failure) {
        stored = std::move(failure);
    });
    ASSERT_TRUE(Platform::MainLoop::runUntil([&] { return stored.has_value(); }, 20s));
    ASSERT_TRUE(stored->has_value());
    EXPECT_FALSE(stored->value().empty());

    std::optional<Platform::SecretLookup> found;
    keyring.lookup("test", [&](Platform::SecretLookup lookup) { found = std::move(lookup); });
    ASSERT_TRUE(Platform::MainLoop::runUntil([&] { return found.has_value(); }, 20s));
    EXPECT_EQ(found->secret, std::nullopt);
    EXPECT_TRUE(found->failure.has_value());
}

// A stand-in takes the desktop keyring's place, and letting it go brings the desktop's back.
TEST(SecretStoreTest, StandInReplacesTheDesktopKeyring) {
    struct Recorder final : Platform::SecretStore {
        std::vector<std::string> names;
        void store(const std::string& name, const std::string&, const std::string&,
                   Stored) override {
            names.push_back(name);
        }
        void lookup(const std::string&, Found) override {}
        void remove(const std::string&, Stored) override {}
    };
    auto recorder = std::make_shared<Recorder>();
    auto* desktop = &Platform::SecretStore::current();
    Platform::SecretStore::setCurrent(recorder);
    // The callback may be null here because Recorder's store ignores it.
    Platform::SecretStore::current().store("n", "l", "s", nullptr);
    EXPECT_EQ(recorder->names, std::vector<std::string>{"n"});
    Platform::SecretStore::setCurrent(nullptr);
    EXPECT_EQ(&Platform::SecretStore::current(), desktop);
}

} // namespace
