/*
 * Checks how network flags and the radio technology become the one word a page is told, and when
 * that word is sent. The first tests run tables through the mapping functions. The host tests put
 * a fake source in place before the host is built, change it, drain the main loop and compare the
 * exact callback scripts. Reading the scripts also empties the engine's list, so each comparison
 * covers only what was sent since the one before.
 */
#include "FakeNetworkStatusSource.hpp"
#include "HostFixture.hpp"
#include "Platform/Application.hpp"
#include "PrivateFolders.hpp"
#include "TEVClassRegistry.hpp"
#include "TEVCommandQueue.hpp"
#include "TEVConnection.hpp"
#include "TEVInvokedUrlCommand.hpp"
#include "TEVPluginResult.hpp"

#include <gtest/gtest.h>

namespace {

using namespace Platform::ReachabilityFlag;
namespace Radio = Platform::RadioAccessTechnology;

[[maybe_unused]] const PrivateXdgEnvironment* const xdg = registerPrivateXdgEnvironment();

// Wi-Fi has no flag of its own: it is reachability without IsWWAN.
constexpr Platform::ReachabilityFlags wifi = Reachable;
constexpr Platform::ReachabilityFlags cellular = Reachable | IsWWAN;

// Without Reachable nothing else counts. A required connection blocks Wi-Fi unless it can come up
// on demand or on traffic with no intervention, while IsWWAN gives the cellular status even when a
// connection is required.
TEST(TEVReachabilityTest, NetworkStatusForFlags) {
    const struct {
        Platform::ReachabilityFlags flags;
        TEVNetworkStatus status;
    } cases[] = {
        {0, NotReachable},
        {IsWWAN | ConnectionOnDemand, NotReachable},
        {Reachable, ReachableViaWiFi},
        {Reachable | ConnectionRequired, NotReachable},
        {Reachable | ConnectionRequired | ConnectionOnDemand, ReachableViaWiFi},
        {Reachable | ConnectionRequired | ConnectionOnTraffic, ReachableViaWiFi},
        {Reachable | ConnectionRequired | ConnectionOnDemand | InterventionRequired, NotReachable},
        {Reachable | ConnectionRequired | ConnectionOnTraffic | InterventionRequired, NotReachable},
        {Reachable | IsWWAN, ReachableViaWWAN},
        {Reachable | ConnectionRequired | IsWWAN, ReachableViaWWAN},
    };
    for (const auto& [flags, status] : cases)
        EXPECT_EQ(TEVReachability::networkStatusForFlags(flags), status) << std::hex << flags;
}

// Stricter than the status above: a connection still required gives "none" on Wi-Fi and cellular
// alike. NR and unknown names fall back to "cellular", and the last row shows that a bare "lte" is
// not taken for Radio::LTE.
TEST(TEVConnectionTest, ConnectionWordForFlagsAndTechnology) {
    const struct {
        std::optional<Platform::ReachabilityFlags> flags;
        std::string technology;
        std::string word;
    } cases[] = {
        {std::nullopt, "", "none"},
        {0, "", "none"},
        {wifi, "", "wifi"},
        {wifi | ConnectionOnTraffic, "", "wifi"},
        {wifi | ConnectionRequired, "", "none"},
        // Reachable by Wi-Fi through on-demand, yet a connection must still be made first.
        {wifi | ConnectionRequired | ConnectionOnDemand, "", "none"},
        {wifi | ConnectionRequired | ConnectionOnDemand | InterventionRequired, "", "none"},
        {cellular | ConnectionRequired, Radio::LTE, "none"},
        {cellular, Radio::GPRS, "2g"},
        {cellular, Radio::Edge, "2g"},
        {cellular, Radio::WCDMA, "3g"},
        {cellular, Radio::HSDPA, "3g"},
        {cellular, Radio::HSUPA, "3g"},
        {cellular, Radio::CDMA1x, "3g"},
        {cellular, Radio::CDMAEVDORev0, "3g"},
        {cellular, Radio::CDMAEVDORevA, "3g"},
        {cellular, Radio::CDMAEVDORevB, "3g"},
        {cellular, Radio::eHRPD, "3g"},
        {cellular, Radio::LTE, "4g"},
        {cellular, Radio::NR, "cellular"},
        {cellular, "", "cellular"},
        {cellular, "lte", "cellular"},
    };
    auto source = std::make_shared<FakeNetworkStatusSource>();
    // Made once for the whole table; it reads the shared source anew on each call, so changing the
    // source is enough for the next row.
    const TEVReachability reachability(source);
    for (const auto& [flags, technology, word] : cases) {
        source->currentFlags = flags;
        source->technology = technology;
        // In a failure message 0xdead marks the row without flags, since printing 0 would look
        // like the row that really has none set.
        EXPECT_EQ(TEVConnection::w3cConnectionTypeFor(reachability), word)
            << std::hex << flags.value_or(0xdead) << " " << technology;
    }
}

// The match is exact and respects case, so "Cellular" and "5g" are both refused.
TEST(TEVConnectionTest, CellularWords) {
    for (const char* word : {"2g", "3g", "4g", "cellular"})
        EXPECT_TRUE(TEVConnection::isCellularConnection(word)) << word;
    for (const char* word : {"wifi", "none", "", "5g", "Cellular"})
        EXPECT_FALSE(TEVConnection::isCellularConnection(word)) << word;
}

// With several bits set one technology wins: bits 3 and 4 give Edge, and bit 5 with bit 14 gives
// LTE. Plain GSM maps to an empty name, the same as no bits at all.
TEST(NetworkStatusTest, ModemManagerTechnologiesTakeTheNewest) {
    const struct {
        std::uint32_t mask;
        std::string technology;
    } cases[] = {
        {0, ""},
        {1u << 1, ""}, // plain GSM
        {1u << 3, Radio::GPRS},
        {(1u << 3) | (1u << 4), Radio::Edge},
        {1u << 5, Radio::WCDMA},
        {1u << 6, Radio::HSDPA},
        {1u << 7, Radio::HSUPA},
        {1u << 9, Radio::HSDPA},
        {1u << 10, Radio::CDMA1x},
        {1u << 11, Radio::CDMAEVDORev0},
        {1u << 12, Radio::CDMAEVDORevA},
        {(1u << 10) | (1u << 13), Radio::CDMAEVDORevB},
        {(1u << 5) | (1u << 14), Radio::LTE},
        {1u << 17, Radio::LTE},
        {(1u << 14) | (1u << 15), Radio::NR},
    };
    for (const auto& [mask, technology] : cases)
        EXPECT_EQ(Platform::radioAccessTechnologyForModemManagerMask(mask), technology)
            << std::hex << mask;
}

// The source starts on Wi-Fi and is made current before the host exists, so the plugin's first
// reading is "wifi" unless a test changes it before the first call.
class TEVConnectionHostTest : public HostFixture {
protected:
    void SetUp() override {
        source->currentFlags = wifi;
        Platform::NetworkStatusSource::setCurrent(source);
        TEVClassRegistry::shared().addPlugin<TEVConnection>("TEVConnection");
        writeConfig(
            R"(<feature name="NetworkStatus"><param name="ios-package" value="TEVConnection"/></feature>)");
        makeHost();
    }
    // The plugin is made on the page's first call, as in an app.
    void startPlugin() { host().getCommandInstance("NetworkStatus"); }
    // The current source is shared state, so it is cleared to keep later tests from meeting this
    // one.
    void TearDown() override { Platform::NetworkStatusSource::setCurrent(nullptr); }

    void getConnectionInfo(const std::string& callbackId) {
        host().commandQueue()->execute(TEVInvokedUrlCommand(
            Platform::JsonValue::array(), callbackId, "NetworkStatus", "getConnectionInfo"));
        drainMainLoop();
    }
    // Draining afterwards lets the notification reach the plugin before the test looks at the
    // scripts.
    void change(Platform::ReachabilityFlags flags, std::string technology = {}) {
        source->change(flags, std::move(technology));
        drainMainLoop();
    }
    // Builds the expected script with the real result class. The callback is kept because the same
    // id goes on receiving later changes.
    static std::string result(const std::string& callbackId, const std::string& word) {
        auto result = TEVPluginResult::messageAsString(TEVCommandStatus_OK, word);
        result.setKeepCallbackAsBool(true);
        return result.callbackScript(callbackId);
    }
    // The callback scripts evaluated since the last call; the host's own page events left out.
    std::vector<std::string> takeScripts() {
        std::vector<std::string> callbacks;
        // The exchange leaves the engine's list empty, and the old list lives until the loop ends,
        // so its strings can be moved out.
        for (auto& script : std::exchange(engine().evaluatedScripts, {}))
            if (script.find("nativeCallback(") != std::string::npos)
                callbacks.push_back(std::move(script));
        return callbacks;
    }

    std::shared_ptr<FakeNetworkStatusSource> source = std::make_shared<FakeNetworkStatusSource>();
};

TEST_F(TEVConnectionHostTest, SendsTheTypeAndEveryChangeToTheLatestCallback) {
    getConnectionInfo("Net1");
    EXPECT_EQ(takeScripts(), std::vector<std::string>{result("Net1", "wifi")});

    change(cellular, Radio::LTE);
    change(cellular, Radio::HSDPA);
    EXPECT_EQ(takeScripts(),
              (std::vector<std::string>{result("Net1", "4g"), result("Net1", "3g")}));

    // The new callback is told the current word at once, and the change that follows goes to it
    // alone; Net1 hears nothing more.
    getConnectionInfo("Net2");
    change(0);
    EXPECT_EQ(takeScripts(),
              (std::vector<std::string>{result("Net2", "3g"), result("Net2", "none")}));
}

TEST_F(TEVConnectionHostTest, ACallBeforeTheSystemIsReadWaitsForItsFirstReading) {
    // The system's source answers later; the page hears its first reading, not a guess first.
    source->ready = false;
    getConnectionInfo("Net1");
    EXPECT_TRUE(takeScripts().empty());
    source->ready = true;
    change(cellular, Radio::LTE);
    EXPECT_EQ(takeScripts(), std::vector<std::string>{result("Net1", "4g")});
    // The same state again sends nothing, so only the move to Wi-Fi appears below.
    change(cellular, Radio::LTE);
    change(wifi);
    EXPECT_EQ(takeScripts(), std::vector<std::string>{result("Net1", "wifi")});
}

TEST_F(TEVConnectionHostTest, AFirstReadingBeforeAnyCallIsKeptForIt) {
    source->ready = false;
    // Set to unreachable first, so an early reading would be kept as "none" and show up in the
    // later answer.
    source->currentFlags = 0;
    startPlugin();
    source->ready = true;
    change(wifi);
    EXPECT_TRUE(takeScripts().empty());
    // Not only must no script appear: the plugin must not even try to send a result while it has
    // no callback id.
    EXPECT_FALSE(log.contains("Invalid callback id received by sendPluginResult"));
    getConnectionInfo("Net1");
    EXPECT_EQ(takeScripts(), std::vector<std::string>{result("Net1", "wifi")});
}

TEST_F(TEVConnectionHostTest, AChangeThatKeepsTheWordSendsNothing) {
    getConnectionInfo("Net1");
    takeScripts();
    // Still "wifi", so nothing is sent. CDMA1x then gives "3g" once, and WCDMA has the same word
    // and adds no second script.
    change(wifi | ConnectionOnTraffic);
    change(cellular, Radio::CDMA1x);
    change(cellular, Radio::WCDMA);
    EXPECT_EQ(takeScripts(), std::vector<std::string>{result("Net1", "3g")});
}

TEST_F(TEVConnectionHostTest, NotificationsWithoutAMonitorAreIgnored) {
    getConnectionInfo("Net1");
    takeScripts();
    // Set directly, without the source's own notification. If the plugin read the state again on
    // the stray message below, it would send "none" and the test would fail.
    source->currentFlags = 0;
    Platform::NotificationCenter::defaultCenter().post(kReachabilityChangedNotification, nullptr,
                                                       std::string("not a monitor"));
    drainMainLoop();
    EXPECT_TRUE(takeScripts().empty());
}

TEST_F(TEVConnectionHostTest, TheBackgroundHidesChangesUntilTheReturn) {
    getConnectionInfo("Net1");
    takeScripts();
    auto& application = Platform::Application::shared();

    application.didEnterBackground();
    // The connection is lost and comes back while hidden, so on return the word equals the last
    // one sent and the page hears nothing.
    change(0);
    change(wifi);
    application.willEnterForeground();
    drainMainLoop();
    EXPECT_TRUE(takeScripts().empty()) << "the word is the same as before the background";

    application.didEnterBackground();
    change(cellular, Radio::Edge);
    EXPECT_TRUE(takeScripts().empty());
    // The return makes the plugin read the state again, and the change missed in the background is
    // sent once, as "2g" for Edge.
    application.willEnterForeground();
    drainMainLoop();
    EXPECT_EQ(takeScripts(), std::vector<std::string>{result("Net1", "2g")});

    // Shows that changes are followed live again after the return.
    change(wifi);
    EXPECT_EQ(takeScripts(), std::vector<std::string>{result("Net1", "wifi")});
}

} // namespace
