/*
 * Runs the system's network status source against fake NetworkManager and ModemManager services on
 * a private bus. A test sets properties on the fakes, turns the main loop, and waits for the
 * source to report the matching flags and radio technology. Replies and change signals arrive only
 * while the loop runs, so results are waited for rather than read straight after a change. With no
 * NetworkManager on the bus, GIO's own monitor is the source of the answer, and its value depends
 * on the machine.
 */
#include "FakeBusService.hpp"
#include "Platform/MainLoop.hpp"
#include "Platform/NetworkStatus.hpp"
#include "Platform/NotificationCenter.hpp"

#include <gtest/gtest.h>

namespace {

using namespace Platform::ReachabilityFlag;
namespace Radio = Platform::RadioAccessTechnology;
using namespace std::chrono_literals;

constexpr char networkManager[] = "org.freedesktop.NetworkManager";
constexpr char managerPath[] = "/org/freedesktop/NetworkManager";
constexpr char activePath[] = "/org/freedesktop/NetworkManager/ActiveConnection/7";
constexpr char devicePath[] = "/org/freedesktop/NetworkManager/Devices/3";
constexpr char modemPath[] = "/org/freedesktop/ModemManager1/Modem/0";
// NetworkManager's connectivity states; ModemManager's access-technology bits.
constexpr guint32 full = 4, portal = 2, none = 1;
// The technologies form a bit mask, so each is one shifted bit: 1 << 5 is 32 and 1 << 14 is 16384.
constexpr guint32 umts = 1u << 5, lte = 1u << 14;

// A private bus in the system bus's place, for the whole process: GIO reads the address once.
// GIO's network monitor is the netlink one, so the bus holds only the fakes' services.
class PrivateSystemBus : public ::testing::Environment {
public:
    // The order matters: the bus has an address only once it is up, and both variables must be set
    // before GIO first looks at them.
    void SetUp() override {
        g_setenv("GIO_USE_NETWORK_MONITOR", "netlink", TRUE);
        bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(bus_);
        g_setenv("DBUS_SYSTEM_BUS_ADDRESS", g_test_dbus_get_bus_address(bus_), TRUE);
    }
    // The daemon is stopped before the last reference to its handle goes.
    void TearDown() override {
        g_test_dbus_down(bus_);
        g_object_unref(bus_);
    }
    // Valid only between SetUp and TearDown, so it is for test bodies and not for static
    // initialisers.
    std::string address() const { return g_test_dbus_get_bus_address(bus_); }

private:
    GTestDBus* bus_ = nullptr;
};

// Registered before main, so SetUp runs ahead of the first test. GoogleTest owns and deletes the
// environment; this pointer only gives tests its address.
const PrivateSystemBus* const systemBus =
    static_cast<const PrivateSystemBus*>(::testing::AddGlobalTestEnvironment(new PrivateSystemBus));

class SystemNetworkStatusTest : public ::testing::Test {
protected:
    // Drops the source while the fixture's other members, the observation among them, still exist.
    void TearDown() override { source.reset(); }

    // NetworkManager on Wi-Fi with the internet.
    void startNetworkManager() {
        networkManagerService =
            std::make_unique<FakeBusService>(systemBus->address(), networkManager);
        setManager("Connectivity", g_variant_new_uint32(full));
        setManager("PrimaryConnectionType", g_variant_new_string("802-11-wireless"));
        // "/" is how NetworkManager names no object, so there is no active connection to follow
        // yet.
        setManager("PrimaryConnection", g_variant_new_object_path("/"));
    }
    void setManager(const char* property, GVariant* value) {
        networkManagerService->set(managerPath, networkManager, property, value);
    }

    // Makes the source and counts the changes it announces.
    void makeSource() {
        source = Platform::makeSystemNetworkStatusSource();
        changes = 0;
        // The filter on the sender keeps other sources out of the count. The observation is kept
        // in a member because destroying it would end the subscription.
        observation = Platform::NotificationCenter::defaultCenter().addObserver(
            Platform::NetworkStatusDidChangeNotification,
            [this](const Platform::Notification&) { ++changes; }, source.get());
    }

    bool waitFor(const std::function<bool()>& done) {
        return Platform::MainLoop::runUntil(done, 10s);
    }
    // The flags are optional: while nothing is known the comparison is false, so this goes on
    // waiting.
    bool flagsBecome(Platform::ReachabilityFlags flags) {
        return waitFor([&] { return source->flags() == flags; });
    }

    std::unique_ptr<FakeBusService> networkManagerService;
    std::unique_ptr<FakeBusService> modemManagerService;
    std::shared_ptr<Platform::NetworkStatusSource> source;
    Platform::NotificationCenter::Observation observation;
    int changes = 0;
};

TEST_F(SystemNetworkStatusTest, FollowsNetworkManagerAndTheModemOfACellularConnection) {
    startNetworkManager();
    makeSource();
    ASSERT_TRUE(waitFor([&] { return source->isReady(); }));
    EXPECT_GT(changes, 0) << "becoming ready is announced";
    EXPECT_EQ(source->flags(), Reachable);
    EXPECT_EQ(source->radioAccessTechnology(), "");

    // Behind a portal the network is reachable, but the user still has to do something first, so
    // both flags are set.
    setManager("Connectivity", g_variant_new_uint32(portal));
    EXPECT_TRUE(flagsBecome(Reachable | ConnectionRequired));

    // A cellular primary connection leads, object by object, to its modem's technology.
    modemManagerService =
        std::make_unique<FakeBusService>(systemBus->address(), "org.freedesktop.ModemManager1");
    modemManagerService->set(modemPath, "org.freedesktop.ModemManager1.Modem", "AccessTechnologies",
                             g_variant_new_uint32(lte));
    // The path to follow is active connection, its Devices, the device's Udi, then the modem's
    // AccessTechnologies.
    const char* devices[] = {devicePath};
    networkManagerService->set(activePath, "org.freedesktop.NetworkManager.Connection.Active",
                               "Devices", g_variant_new_objv(devices, 1));
    networkManagerService->set(devicePath, "org.freedesktop.NetworkManager.Device", "DeviceType",
                               g_variant_new_uint32(8));
    networkManagerService->set(devicePath, "org.freedesktop.NetworkManager.Device", "Udi",
                               g_variant_new_string(modemPath));
    // The objects are in place before the manager points at them, and the type that makes the
    // connection cellular comes last.
    setManager("Connectivity", g_variant_new_uint32(full));
    setManager("PrimaryConnection", g_variant_new_object_path(activePath));
    setManager("PrimaryConnectionType", g_variant_new_string("gsm"));
    EXPECT_TRUE(flagsBecome(Reachable | IsWWAN));
    EXPECT_TRUE(waitFor([&] { return source->radioAccessTechnology() == Radio::LTE; }))
        << source->radioAccessTechnology();

    // The modem's own change signal keeps the technology current.
    const int before = changes;
    // Only the modem changes here, so the new technology cannot come from a NetworkManager signal.
    modemManagerService->set(modemPath, "org.freedesktop.ModemManager1.Modem", "AccessTechnologies",
                             g_variant_new_uint32(umts));
    EXPECT_TRUE(waitFor([&] { return source->radioAccessTechnology() == Radio::WCDMA; }))
        << source->radioAccessTechnology();
    // Compared with a count taken just before; the exact number of announcements is left open.
    EXPECT_GT(changes, before);

    // Zero flags mean known to be offline, unlike nullopt, which means not known yet.
    setManager("Connectivity", g_variant_new_uint32(none));
    EXPECT_TRUE(flagsBecome(0));

    // NetworkManager going away leaves GIO's monitor to say what it knows: never cellular.
    setManager("Connectivity", g_variant_new_uint32(full));
    EXPECT_TRUE(flagsBecome(Reachable | IsWWAN));
    networkManagerService.reset();
    EXPECT_TRUE(waitFor([&] { return source->radioAccessTechnology().empty(); }));
    ASSERT_TRUE(source->flags().has_value());
    // The other flags depend on the network of the machine running the test, so only the cellular
    // bit is checked.
    EXPECT_FALSE(*source->flags() & IsWWAN);
}

TEST_F(SystemNetworkStatusTest, ANetworkManagerThatDoesNotAnswerHoldsNobodyUp) {
    startNetworkManager();
    // Set before the source is made, so that its very first question is already held.
    networkManagerService->holdCalls();
    makeSource();
    // The source asks and goes on: until the answer comes nothing is known, and every
    // question is answered at once.
    ASSERT_TRUE(waitFor([&] { return networkManagerService->heldCallCount() > 0; }));
    EXPECT_FALSE(source->isReady());
    EXPECT_EQ(source->flags(), std::nullopt);
    EXPECT_EQ(source->radioAccessTechnology(), "");

    networkManagerService->answerHeldCalls();
    EXPECT_TRUE(waitFor([&] { return source->isReady(); }));
    EXPECT_TRUE(flagsBecome(Reachable));
}

TEST_F(SystemNetworkStatusTest, WithoutNetworkManagerTheMonitorAnswersAndNothingIsCellular) {
    makeSource();
    ASSERT_TRUE(waitFor([&] { return source->isReady(); }));
    // Some answer must exist, but which one depends on the machine.
    const auto flags = source->flags();
    ASSERT_TRUE(flags.has_value());
    EXPECT_FALSE(*flags & IsWWAN);
    EXPECT_EQ(source->radioAccessTechnology(), "");
}

} // namespace
