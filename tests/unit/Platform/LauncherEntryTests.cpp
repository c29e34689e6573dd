/*
 * Plays the part of a dock on the test's session bus and checks what the launcher entry tells it.
 * A second connection listens for Update signals while counts are set, then asks for the current
 * state with a Query call. Signals and answers arrive as callbacks on the main loop, so the test
 * has to run that loop until they have come. read() turns either kind of message into a Heard for
 * comparison.
 */
#include "Platform/LauncherEntry.hpp"
#include "Platform/MainLoop.hpp"
#include "PrivateSessionBus.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Platform::LauncherEntry;
using Platform::MainLoop;

using CountShown = std::pair<std::int64_t, bool>;

struct Heard {
    std::string sender;
    std::string path;
    std::string appURI;
    // The default -1 is no count the test sets, so a message without the property stands out from
    // a real zero.
    std::int64_t count = -1;
    bool visible = false;
};

Heard read(const char* sender, const char* path, GVariant* state) {
    Heard heard;
    heard.sender = sender ? sender : "";
    heard.path = path ? path : "";
    const char* uri = nullptr;
    GVariant* properties = nullptr;
    // The & form borrows the text from state, so it is copied before the caller releases state;
    // the @ form returns a new reference, released below.
    g_variant_get(state, "(&s@a{sv})", &uri, &properties);
    heard.appURI = uri;
    g_variant_lookup(properties, "count", "x", &heard.count);
    // GLib writes a gboolean, which is an int, so the address of the bool member cannot be passed.
    gboolean visible = FALSE;
    g_variant_lookup(properties, "count-visible", "b", &visible);
    heard.visible = visible;
    g_variant_unref(properties);
    return heard;
}

TEST(LauncherEntryTest, CountsAreAnnouncedAndAnsweredOnTheSessionBus) {
    GDBusConnection* dock = g_dbus_connection_new_for_address_sync(
        sessionBus->address().c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    ASSERT_NE(dock, nullptr);
    std::vector<Heard> updates;
    // Subscribed before the first count is set, so that no signal is missed. No sender is named;
    // the entry's address is learnt from the signal itself.
    const guint subscription = g_dbus_connection_signal_subscribe(
        dock, nullptr, LauncherEntry::interfaceName, "Update", nullptr, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const char* sender, const char* path, const char*, const char*,
            GVariant* parameters, gpointer heard) {
            static_cast<std::vector<Heard>*>(heard)->push_back(read(sender, path, parameters));
        },
        &updates, nullptr);

    // Set before the bus has answered the entry: announced once it has.
    LauncherEntry::shared().setCount(4);
    // Waiting here keeps the two counts apart: each must arrive as an announcement of its own.
    ASSERT_TRUE(MainLoop::runUntil([&] { return !updates.empty(); }, std::chrono::seconds(5)));
    LauncherEntry::shared().setCount(0);
    ASSERT_TRUE(MainLoop::runUntil([&] { return updates.size() == 2; }, std::chrono::seconds(5)));
    EXPECT_EQ(updates[0].appURI, "application://org.ostrel.tevara.app.desktop");
    EXPECT_EQ(std::pair(updates[0].count, updates[0].visible), (CountShown{4, true}));
    EXPECT_EQ(std::pair(updates[1].count, updates[1].visible), (CountShown{0, false}));

    // A launcher that starts later asks.
    LauncherEntry::shared().setCount(9);
    // A failed call stores an empty Heard, so the wait ends at once and the comparisons below
    // report the failure.
    std::optional<Heard> answer;
    // Made asynchronously because the entry answers from this same process: a blocking call would
    // hold up the loop the test runs.
    g_dbus_connection_call(
        dock, updates[0].sender.c_str(), updates[0].path.c_str(), LauncherEntry::interfaceName,
        "Query", nullptr, G_VARIANT_TYPE("(sa{sv})"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        +[](GObject* connection, GAsyncResult* result, gpointer answer) {
            GVariant* state =
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, nullptr);
            auto* heard = static_cast<std::optional<Heard>*>(answer);
            *heard = state ? read(nullptr, nullptr, state) : Heard{};
            if (state)
                g_variant_unref(state);
        },
        &answer);
    ASSERT_TRUE(MainLoop::runUntil([&] { return answer.has_value(); }, std::chrono::seconds(5)));
    EXPECT_EQ(answer->appURI, "application://org.ostrel.tevara.app.desktop");
    EXPECT_EQ(std::pair(answer->count, answer->visible), (CountShown{9, true}));

    // The callback writes into updates, so the subscription ends before that vector goes out of
    // scope.
    g_dbus_connection_signal_unsubscribe(dock, subscription);
    g_dbus_connection_close_sync(dock, nullptr, nullptr);
    g_object_unref(dock);
}

} // namespace
