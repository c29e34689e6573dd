/*
 * Turns what a DoctorProbe answers about the machine into findings, each with a verdict, a label
 * and advice. The checks reach the system only through the probe and keep no state, so they can
 * run in any order or alone. Those for the display, WebKitGTK and the MIME database can fail; the
 * others give at most a warning. runDoctorChecks gathers the findings and doctorLine formats one
 * for printing.
 */
#include "DoctorChecks.hpp"

#include "Platform/Log.hpp"

namespace {

using Verdict = DoctorFinding::Verdict;

std::string versionText(const std::array<unsigned, 3>& version) {
    return Platform::format("%u.%u.%u", version[0], version[1], version[2]);
}

} // namespace

// The environment is read first, so that a session without a display gets different advice from
// one whose display cannot be opened.
DoctorFinding checkDisplay(const DoctorProbe& probe) {
    const auto wayland = probe.environment("WAYLAND_DISPLAY");
    const auto x11 = probe.environment("DISPLAY");
    if (!wayland && !x11)
        return {Verdict::Failed, "display",
                "none: DISPLAY and WAYLAND_DISPLAY are unset; run tevara in a desktop session, or "
                "under Xvfb: xvfb-run -a tevara run <app>"};
    // When both variables are set, the message names the Wayland display.
    const std::string named = wayland ? "Wayland display " + *wayland : "X display " + *x11;
    if (!probe.opensDisplay())
        return {Verdict::Failed, "display",
                "cannot open the " + named +
                    "; is its server (or Xvfb) running, and may this user connect to it "
                    "(XAUTHORITY)?"};
    return {Verdict::Ok, "display", named};
}

DoctorFinding checkWebKit(const DoctorProbe& probe) {
    const auto version = probe.webKitVersion();
    const auto built = probe.webKitBuildVersion();
    // Only the major and minor numbers count. Built against 5.3.9, a running 5.3.0 passes, since
    // neither comparison finds it lower; 5.2.9 fails on the minor number, and 6.0.0 passes on the
    // major one.
    const bool older = version[0] < built[0] || (version[0] == built[0] && version[1] < built[1]);
    if (older)
        return {Verdict::Failed, "WebKitGTK",
                versionText(version) + " is older than " + versionText(built) +
                    ", which tevara was built against; upgrade libwebkitgtk-6.0-4"};
    return {Verdict::Ok, "WebKitGTK", versionText(version) + " (the 6.0 API)"};
}

DoctorFinding checkSessionBus(const DoctorProbe& probe) {
    if (!probe.sessionBus())
        return {Verdict::Warning, "session bus",
                "none: portals, notifications, the badge and links into a running app need one; "
                "run in a desktop session, or under dbus-run-session"};
    return {Verdict::Ok, "session bus", "reachable"};
}

DoctorFinding checkPortals(const DoctorProbe& probe) {
    // Asked before the portal's name: without a bus the cause is the bus, and advice to install a
    // portal would mislead.
    if (!probe.sessionBus())
        return {Verdict::Warning, "desktop portals", "not asked: there is no session bus"};
    // Portals live on the session bus, while NetworkManager and GeoClue below are looked up on the
    // system bus.
    if (!probe.busNameAvailable(DoctorProbe::Bus::Session, "org.freedesktop.portal.Desktop"))
        return {Verdict::Warning, "desktop portals",
                "none on the session bus: mail, opening files and the camera fall back to "
                "xdg-email, GIO and V4L2; install xdg-desktop-portal and a backend such as "
                "xdg-desktop-portal-gtk"};
    return {Verdict::Ok, "desktop portals", "org.freedesktop.portal.Desktop"};
}

DoctorFinding checkNetworkManager(const DoctorProbe& probe) {
    if (!probe.busNameAvailable(DoctorProbe::Bus::System, "org.freedesktop.NetworkManager"))
        return {Verdict::Warning, "NetworkManager",
                "not on the system bus: the network state comes from GIO alone, which cannot "
                "tell a cellular connection; install and start network-manager"};
    return {Verdict::Ok, "NetworkManager", "on the system bus"};
}

DoctorFinding checkGeoClue(const DoctorProbe& probe) {
    if (!probe.busNameAvailable(DoctorProbe::Bus::System, "org.freedesktop.GeoClue2"))
        return {Verdict::Warning, "GeoClue",
                "not on the system bus: pictures carry no location; install geoclue-2.0"};
    return {Verdict::Ok, "GeoClue", "on the system bus"};
}

DoctorFinding checkCamera(const DoctorProbe& probe) {
    // A camera that GStreamer finds settles the matter. The device nodes are asked about only
    // afterwards, to tell a camera that GStreamer cannot use from no camera at all.
    if (probe.cameraAvailable())
        return {Verdict::Ok, "camera", "found (V4L2 or PipeWire)"};
    if (probe.videoDeviceNodes())
        return {Verdict::Warning, "camera",
                "/dev/video* exists but GStreamer finds no camera: install "
                "gstreamer1.0-plugins-good (v4l2src), and check this user may open the device "
                "(the video group)"};
    return {Verdict::Warning, "camera",
            "none: plug one in, or run with --test-camera for a test pattern"};
}

DoctorFinding checkMailHandler(const DoctorProbe& probe) {
    if (const auto handler = probe.mailHandler())
        return {Verdict::Ok, "mail", *handler + " opens mailto: links"};
    // xdg-email changes only the wording: it hands over to a mail program, so having it does not
    // replace a handler.
    const std::string what = probe.hasProgram("xdg-email")
                                 ? "no program opens mailto: links, so xdg-email has none to start"
                                 : "no program opens mailto: links and xdg-email is missing";
    return {Verdict::Warning, "mail",
            what + ": install a mail program, or choose one with xdg-mime default "
                   "<program>.desktop x-scheme-handler/mailto (xdg-utils)"};
}

DoctorFinding checkMimeDatabase(const DoctorProbe& probe) {
    // Two well-known names are tried, and both must give the expected type. On failure the message
    // quotes both answers, showing which one is wrong.
    const std::string html = probe.mimeTypeOf("index.html");
    const std::string png = probe.mimeTypeOf("picture.png");
    if (html != "text/html" || png != "image/png")
        return {Verdict::Failed, "MIME database",
                "index.html reads as " + html + " and picture.png as " + png +
                    "; pages and files are served with the wrong types: install shared-mime-info"};
    return {Verdict::Ok, "MIME database", "index.html is text/html"};
}

std::vector<DoctorFinding> runDoctorChecks(const DoctorProbe& probe) {
    // A braced list is evaluated from left to right, so the probe is also questioned in this
    // order, with the three required checks first. Nothing stops at a failure: the later checks
    // still run and report.
    return {checkDisplay(probe),    checkWebKit(probe),  checkMimeDatabase(probe),
            checkSessionBus(probe), checkPortals(probe), checkNetworkManager(probe),
            checkGeoClue(probe),    checkCamera(probe),  checkMailHandler(probe)};
}

std::string doctorLine(const DoctorFinding& finding) {
    // The verdict words are padded to the same width, eight characters, so the check names line up
    // in a column. A new verdict needs the same padding.
    const char* verdict = finding.verdict == Verdict::Ok        ? "ok      "
                          : finding.verdict == Verdict::Warning ? "warning "
                                                                : "FAILED  ";
    return verdict + finding.check + ": " + finding.text;
}
