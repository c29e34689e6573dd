/*
 * Answers a list of questions about the running machine through GLib, GTK, WebKit, D-Bus and the
 * file system, and turns the findings into printed lines and an exit status. runDoctorCommand
 * hands a temporary SystemProbe to runDoctorChecks, which decides what the answers mean; the probe
 * itself passes no judgement. The bus questions share one lazily made connection per bus type,
 * kept in the probe for as long as it lives. A question that cannot be answered, such as a bus
 * call that times out, counts as a plain no and not as an error.
 */
#include "DoctorCommand.hpp"

#include "DoctorChecks.hpp"
#include "Platform/GObjectPtr.hpp"
#include "Platform/GstCameraCapture.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace {

// The machine's own answers.
class SystemProbe : public DoctorProbe {
public:
    std::optional<std::string> environment(const char* name) const override {
        // A variable that is set but empty counts as unset, so the checks see nullopt for both.
        const char* value = g_getenv(name);
        return value && *value ? std::optional<std::string>(value) : std::nullopt;
    }
    // gtk_init_check answers false when no display can be opened, where gtk_init would end the
    // process.
    bool opensDisplay() const override { return gtk_init_check(); }
    std::array<unsigned, 3> webKitVersion() const override {
        // These functions report the library loaded at run time; the macros in webKitBuildVersion
        // were fixed when tevara was compiled, so the two differ after WebKitGTK is upgraded
        // without a rebuild.
        return {webkit_get_major_version(), webkit_get_minor_version(), webkit_get_micro_version()};
    }
    std::array<unsigned, 3> webKitBuildVersion() const override {
        return {WEBKIT_MAJOR_VERSION, WEBKIT_MINOR_VERSION, WEBKIT_MICRO_VERSION};
    }
    bool sessionBus() const override { return connection(G_BUS_TYPE_SESSION) != nullptr; }
    bool busNameAvailable(Bus bus, const char* name) const override {
        GDBusConnection* busConnection =
            connection(bus == Bus::Session ? G_BUS_TYPE_SESSION : G_BUS_TYPE_SYSTEM);
        // A service need not be running: a name without an owner still counts when the bus can
        // start it on demand. With no connection the answer is false and neither call is made.
        return busConnection && (busAnswersTrue(busConnection, "NameHasOwner", name) ||
                                 activatable(busConnection, name));
    }
    bool cameraAvailable() const override {
        return Platform::GstCameraCapture(Platform::GstCameraCapture::Source::Devices)
            .isAvailable();
    }
    bool videoDeviceNodes() const override {
        std::error_code ignored;
        // With the error_code overload, a /dev that cannot be opened gives an end iterator instead
        // of an exception, so the loop is skipped and the answer is false.
        for (const auto& entry : std::filesystem::directory_iterator("/dev", ignored))
            if (entry.path().filename().string().starts_with("video"))
                return true;
        return false;
    }
    std::optional<std::string> mailHandler() const override {
        GAppInfo* handler = g_app_info_get_default_for_uri_scheme("mailto");
        if (!handler)
            return std::nullopt;
        // The name belongs to the handler, so it is copied into a string before the reference is
        // given up.
        std::string name = g_app_info_get_name(handler);
        g_object_unref(handler);
        return name;
    }
    bool hasProgram(const char* name) const override {
        char* path = g_find_program_in_path(name);
        g_free(path);
        return path != nullptr;
    }
    std::string mimeTypeOf(const char* fileName) const override {
        // With no data passed, the guess rests on the file name alone; the file need not exist.
        char* type = g_content_type_guess(fileName, nullptr, 0, nullptr);
        char* mime = g_content_type_get_mime_type(type);
        // A content type without a MIME type is answered as it stands. The text is copied here
        // because both C strings are freed below; g_free accepts the null one.
        std::string result = mime ? mime : type;
        g_free(mime);
        g_free(type);
        return result;
    }

private:
    // `tried` tells a bus not yet asked for from one that could not be reached, since both leave
    // `connection` null.
    struct HeldConnection {
        bool tried = false;
        Platform::GObjectPtr<GDBusConnection> connection;
    };

    // The bus, connected once; nullptr when there is none.
    GDBusConnection* connection(GBusType type) const {
        auto& held = type == G_BUS_TYPE_SESSION ? session_ : system_;
        if (!held.tried) {
            // Set before connecting, so a failed attempt is remembered too and later questions get
            // nullptr at once instead of trying again.
            held.tried = true;
            // g_bus_get_sync returns a reference the caller owns, so it is adopted rather than
            // referenced once more.
            held.connection = Platform::GObjectPtr<GDBusConnection>::adopt(
                g_bus_get_sync(type, nullptr, nullptr));
        }
        return held.connection.get();
    }

    // Calls a method of the bus daemon that takes one string and returns one boolean. The call
    // blocks for at most 2000 ms; a timeout, an error or a reply of another type gives a null
    // reply and so false.
    static bool busAnswersTrue(GDBusConnection* bus, const char* method, const char* name) {
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
            g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000,
            nullptr, nullptr);
        if (!reply)
            return false;
        gboolean answer = FALSE;
        g_variant_get(reply, "(b)", &answer);
        g_variant_unref(reply);
        return answer;
    }

    static bool activatable(GDBusConnection* bus, const char* name) {
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 2000,
            nullptr, nullptr);
        if (!reply)
            return false;
        GVariantIter* names = nullptr;
        g_variant_get(reply, "(as)", &names);
        bool found = false;
        const char* each = nullptr;
        // "&s" lends a pointer into the reply instead of copying, so leaving the loop early leaks
        // nothing, but the reply must stay alive until the comparison is done.
        while (!found && g_variant_iter_loop(names, "&s", &each))
            found = g_strcmp0(each, name) == 0;
        g_variant_iter_free(names);
        g_variant_unref(reply);
        return found;
    }

    // Mutable because the probe's questions are const, yet the first one about a bus has to store
    // its connection.
    mutable HeldConnection session_;
    mutable HeldConnection system_;
};

} // namespace

int runDoctorCommand(const std::vector<std::string>& arguments) {
    if (!arguments.empty()) {
        std::fprintf(stderr, "usage: tevara doctor\n");
        return 2;
    }
    const auto findings = runDoctorChecks(SystemProbe());
    for (const auto& finding : findings)
        std::printf("%s\n", doctorLine(finding).c_str());
    // A single Failed verdict is enough for exit status 1. Findings with another verdict are
    // printed like the rest but leave the status at 0.
    const bool failed = std::ranges::any_of(findings, [](const DoctorFinding& finding) {
        return finding.verdict == DoctorFinding::Verdict::Failed;
    });
    std::printf(failed ? "Something tevara needs is missing: see the FAILED lines.\n"
                       : "Apps can run here.\n");
    return failed ? 1 : 0;
}
