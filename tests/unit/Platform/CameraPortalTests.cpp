#include "Platform/CameraPortal.hpp"
#include "Platform/GstCameraCapture.hpp"
#include "Platform/MainLoop.hpp"
#include "PrivateSessionBus.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

using Platform::MainLoop;

constexpr const char* portalInterface = R"(
<node>
  <interface name="org.freedesktop.portal.Camera">
    <method name="AccessCamera">
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <property name="IsCameraPresent" type="b" access="read"/>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)";

// The desktop's camera portal as xdg-desktop-portal speaks it: AccessCamera answers the path of
// its request object, whose Response signal then carries the user's answer (0 allowed, 1
// cancelled, 2 ended otherwise), here the one the test chose.
class FakeCameraPortal {
public:
    FakeCameraPortal() {
        // A connection of its own gives the fake its own unique name on the bus, apart from the
        // connection of the code that asks.
        connection_ = g_dbus_connection_new_for_address_sync(
            sessionBus->address().c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(portalInterface, nullptr);
        static const GDBusInterfaceVTable vtable = {&FakeCameraPortal::call,
                                                    &FakeCameraPortal::property, nullptr, {}};
        // The handlers receive this object as a raw pointer, so it must stay in place until the
        // destructor unregisters it. The registration holds its own reference to the interface
        // description, so the node can be released right after.
        registration_ = g_dbus_connection_register_object(
            connection_, "/org/freedesktop/portal/desktop", node->interfaces[0], &vtable, this,
            nullptr, nullptr);
        g_dbus_node_info_unref(node);
        // Synchronous, so the bus has dealt with the name before the constructor returns and a
        // test can ask at once.
        GVariant* owned = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 0u),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (owned)
            g_variant_unref(owned);
    }
    // Closing the connection also gives up the portal's name, so the next test's fake can take it
    // and a test without a fake finds no portal.
    ~FakeCameraPortal() {
        g_dbus_connection_unregister_object(connection_, registration_);
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
    }

    guint32 response = 0;
    int requests = 0;

private:
    static void call(GDBusConnection* connection, const char* sender, const char*, const char*,
                     const char*, GVariant* parameters, GDBusMethodInvocation* invocation,
                     gpointer data) {
        auto& self = *static_cast<FakeCameraPortal*>(data);
        ++self.requests;
        GVariant* options = g_variant_get_child_value(parameters, 0);
        // Used when the caller sends no handle_token. The lookup borrows the text from options, so
        // the path must be built before options is released.
        const char* token = "t";
        g_variant_lookup(options, "handle_token", "&s", &token);
        // Request paths contain the caller's unique name without its colon and with dots as
        // underscores: ":1.42" with token "abc" gives ".../request/1_42/abc".
        std::string caller = sender + 1;
        for (char& c : caller)
            if (c == '.')
                c = '_';
        const std::string path = "/org/freedesktop/portal/desktop/request/" + caller + "/" + token;
        g_variant_unref(options);
        // The reply goes out before the signal on the same connection, so the caller learns the
        // request's path before its Response arrives.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
        g_dbus_connection_emit_signal(connection, sender, path.c_str(),
                                      "org.freedesktop.portal.Request", "Response",
                                      g_variant_new("(u@a{sv})", self.response,
                                                    g_variant_new_array(G_VARIANT_TYPE("{sv}"),
                                                                        nullptr, 0)),
                                      nullptr);
    }
    // Answers version with 1 and the interface's other property, IsCameraPresent, with true.
    static GVariant* property(GDBusConnection*, const char*, const char*, const char*,
                              const char* name, GError**, gpointer) {
        return std::string(name) == "version" ? g_variant_new_uint32(1)
                                              : g_variant_new_boolean(TRUE);
    }

    GDBusConnection* connection_ = nullptr;
    guint registration_ = 0;
};

// An answer that does not come within ten seconds fails the expectation and returns nullopt, which
// equals neither true nor false in the callers' comparisons.
std::optional<bool> askPortal() {
    std::optional<bool> answer;
    Platform::askCameraPortal([&](bool granted) { answer = granted; });
    EXPECT_TRUE(MainLoop::runUntil([&] { return answer.has_value(); }, std::chrono::seconds(10)));
    return answer;
}

TEST(CameraPortalTest, ThePortalDecidesWhereThereIsOneAndTheCameraIsTheAppsWhereThereIsNone) {
    // Nobody offers the portal yet: nobody to ask.
    EXPECT_EQ(askPortal(), true);

    // Created only now, since the question above needs a bus on which nobody owns the portal's
    // name.
    FakeCameraPortal portal;
    struct Case {
        guint32 response;
        bool granted;
    };
    for (const auto [response, granted] : {Case{0, true}, Case{1, false}, Case{2, false}}) {
        portal.response = response;
        // The count must grow by exactly one per question, which shows that an earlier answer is
        // not reused.
        const int before = portal.requests;
        EXPECT_EQ(askPortal(), granted) << "response " << response;
        EXPECT_EQ(portal.requests, before + 1) << "response " << response;
    }
}

// Access counts as authorized before anything was asked. A refusal withdraws it, and a later grant
// restores it, so a refusal is not final.
TEST(CameraPortalTest, TheCaptureIsAuthorizedUntilThePortalSaysNo) {
    FakeCameraPortal portal;
    Platform::GstCameraCapture capture(Platform::GstCameraCapture::Source::TestPattern);
    const auto request = [&] {
        std::optional<bool> answer;
        capture.requestAccess([&](bool granted) { answer = granted; });
        EXPECT_TRUE(MainLoop::runUntil([&] { return answer.has_value(); }, std::chrono::seconds(10)));
        return answer;
    };
    EXPECT_TRUE(capture.isAccessAuthorized());
    portal.response = 1;
    EXPECT_EQ(request(), false);
    EXPECT_FALSE(capture.isAccessAuthorized());
    portal.response = 0;
    EXPECT_EQ(request(), true);
    EXPECT_TRUE(capture.isAccessAuthorized());
}

} // namespace
