/*
 * Tests the checks of the doctor command against a made-up machine, so that the results do not
 * depend on the computer running them. FakeMachine answers each question of DoctorProbe from a
 * plain field, and a test changes fields before running the checks. The first test compares the
 * verdicts of the whole set, the second runs single checks and looks at their text, and the last
 * checks how a finding is printed.
 */
#include "Commands/DoctorChecks.hpp"

#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

using Verdict = DoctorFinding::Verdict;

// A machine described by its answers; by default one where everything is in place.
struct FakeMachine : DoctorProbe {
    std::map<std::string, std::string> variables{{"DISPLAY", ":99"}};
    bool displayOpens = true;
    std::array<unsigned, 3> webKit{2, 42, 5};
    // The version to measure against. Only major and minor decide: with 2.42.2 here, a running
    // 2.42.0 passes, 2.41.9 fails and 3.0.0 passes.
    std::array<unsigned, 3> webKitBuilt{2, 42, 2};
    bool hasSessionBus = true;
    std::set<std::string> busNames{"org.freedesktop.portal.Desktop",
                                   "org.freedesktop.NetworkManager", "org.freedesktop.GeoClue2"};
    bool camera = true;
    // Tells two camera problems apart. Device nodes without a usable camera lead to advice about
    // the video group; without nodes the advice is --test-camera.
    bool videoNodes = true;
    std::optional<std::string> mail = "Mail";
    bool xdgEmail = true;
    std::map<std::string, std::string> mimeTypes{{"index.html", "text/html"},
                                                 {"picture.png", "image/png"}};

    // A variable that is not in the map is unset, which differs from one set to an empty string.
    std::optional<std::string> environment(const char* name) const override {
        const auto found = variables.find(name);
        return found == variables.end() ? std::nullopt : std::optional(found->second);
    }
    bool opensDisplay() const override { return displayOpens; }
    std::array<unsigned, 3> webKitVersion() const override { return webKit; }
    std::array<unsigned, 3> webKitBuildVersion() const override { return webKitBuilt; }
    bool sessionBus() const override { return hasSessionBus; }
    // The kind of bus is ignored, so these tests do not notice a check that asks on the wrong one.
    bool busNameAvailable(Bus, const char* name) const override { return busNames.contains(name); }
    bool cameraAvailable() const override { return camera; }
    bool videoDeviceNodes() const override { return videoNodes; }
    std::optional<std::string> mailHandler() const override { return mail; }
    // Answers the same for whatever program is asked about; the field stands for xdg-email, the
    // program the mail cases are about.
    bool hasProgram(const char*) const override { return xdgEmail; }
    // Unknown names get the generic binary type, so clearing the map acts like a machine without a
    // MIME database.
    std::string mimeTypeOf(const char* fileName) const override {
        const auto found = mimeTypes.find(fileName);
        return found == mimeTypes.end() ? "application/octet-stream" : found->second;
    }
};

// Keyed by check name, so two findings with the same name would collapse into the later one. The
// size of 9 expected below therefore counts distinct names.
std::map<std::string, Verdict> verdicts(const DoctorProbe& probe) {
    std::map<std::string, Verdict> byCheck;
    for (const auto& finding : runDoctorChecks(probe))
        byCheck[finding.check] = finding.verdict;
    return byCheck;
}

TEST(DoctorChecksTest, OnlyTheRequiredChecksFailAndTheOthersWarn) {
    const FakeMachine complete;
    for (const auto& [check, verdict] : verdicts(complete))
        EXPECT_EQ(verdict, Verdict::Ok) << check;
    EXPECT_EQ(verdicts(complete).size(), 9u);

    // Everything is missing at once. displayOpens stays true, so the display check has to fail on
    // the unset variables alone.
    FakeMachine bare;
    bare.variables.clear();
    bare.webKit = {2, 40, 0};
    bare.hasSessionBus = false;
    bare.busNames.clear();
    bare.camera = bare.videoNodes = bare.xdgEmail = false;
    bare.mail.reset();
    bare.mimeTypes.clear();
    const std::map<std::string, Verdict> expected = {
        {"display", Verdict::Failed},
        {"WebKitGTK", Verdict::Failed},
        {"MIME database", Verdict::Failed},
        {"session bus", Verdict::Warning},
        {"desktop portals", Verdict::Warning},
        {"NetworkManager", Verdict::Warning},
        {"GeoClue", Verdict::Warning},
        {"camera", Verdict::Warning},
        {"mail", Verdict::Warning},
    };
    // Comparing whole maps also catches a check that was added, dropped or renamed, not just a
    // changed verdict.
    EXPECT_EQ(verdicts(bare), expected);
}

TEST(DoctorChecksTest, EachFindingSaysWhatIsWrongAndWhatToDo) {
    struct Case {
        std::function<void(FakeMachine&)> change;
        // One check is called directly, so other findings on the same machine cannot hide or cause
        // the expected text.
        std::function<DoctorFinding(const DoctorProbe&)> check;
        Verdict verdict;
        std::string text; // a part of the finding's text
    };
    // Each row is one departure from the complete machine, save the last, which changes nothing.
    // Some departures are fed to several checks: without a session bus the bus check suggests
    // dbus-run-session, while the portal check says it was not asked.
    const std::vector<Case> cases = {
        {[](FakeMachine& m) { m.variables.clear(); }, checkDisplay, Verdict::Failed,
         "xvfb-run -a tevara run"},
        {[](FakeMachine& m) { m.displayOpens = false; }, checkDisplay, Verdict::Failed,
         "cannot open the X display :99"},
        {[](FakeMachine& m) {
             // Assigning the map also removes the default DISPLAY, so Wayland alone has to be
             // enough.
             m.variables = {{"WAYLAND_DISPLAY", "wayland-0"}};
         },
         checkDisplay, Verdict::Ok, "Wayland display wayland-0"},
        {[](FakeMachine& m) {
             m.webKit = {2, 41, 9};
         },
         checkWebKit, Verdict::Failed, "2.41.9 is older than 2.42.2"},
        {[](FakeMachine& m) {
             m.webKit = {2, 42, 0};
         },
         checkWebKit, Verdict::Ok, "2.42.0"},
        {[](FakeMachine& m) {
             m.webKit = {3, 0, 0};
         },
         checkWebKit, Verdict::Ok, "3.0.0"},
        {[](FakeMachine& m) { m.mimeTypes.erase("picture.png"); }, checkMimeDatabase,
         Verdict::Failed, "install shared-mime-info"},
        {[](FakeMachine& m) { m.hasSessionBus = false; }, checkSessionBus, Verdict::Warning,
         "dbus-run-session"},
        {[](FakeMachine& m) { m.hasSessionBus = false; }, checkPortals, Verdict::Warning,
         "not asked"},
        {[](FakeMachine& m) { m.busNames.clear(); }, checkPortals, Verdict::Warning,
         "xdg-desktop-portal-gtk"},
        {[](FakeMachine& m) { m.busNames.clear(); }, checkNetworkManager, Verdict::Warning,
         "network-manager"},
        {[](FakeMachine& m) { m.busNames.clear(); }, checkGeoClue, Verdict::Warning, "geoclue-2.0"},
        {[](FakeMachine& m) { m.camera = false; }, checkCamera, Verdict::Warning, "video group"},
        {[](FakeMachine& m) { m.camera = m.videoNodes = false; }, checkCamera, Verdict::Warning,
         "--test-camera"},
        {[](FakeMachine& m) { m.mail.reset(); }, checkMailHandler, Verdict::Warning,
         "xdg-mime default <program>.desktop x-scheme-handler/mailto"},
        {[](FakeMachine& m) {
             // With no mail program and no xdg-email, the missing tool is what gets reported, in
             // place of the advice to set a default program.
             m.mail.reset();
             m.xdgEmail = false;
         },
         checkMailHandler, Verdict::Warning, "xdg-email is missing"},
        {[](FakeMachine&) {}, checkMailHandler, Verdict::Ok, "Mail opens mailto: links"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // A new machine for each row keeps one change from leaking into the next.
        FakeMachine machine;
        cases[i].change(machine);
        const auto finding = cases[i].check(machine);
        // The row's index is printed because the functions in a row have no readable name.
        EXPECT_EQ(finding.verdict, cases[i].verdict) << i << ": " << finding.text;
        EXPECT_NE(finding.text.find(cases[i].text), std::string::npos) << i << ": " << finding.text;
    }
}

// The verdict is padded to eight columns so that the names line up: "ok" gets six spaces, "FAILED"
// two and "warning" one.
TEST(DoctorChecksTest, LinesStartWithTheVerdict) {
    EXPECT_EQ(doctorLine({Verdict::Ok, "display", "X display :1"}),
              "ok      display: X display :1");
    EXPECT_EQ(doctorLine({Verdict::Warning, "GeoClue", "x"}), "warning GeoClue: x");
    EXPECT_EQ(doctorLine({Verdict::Failed, "display", "none"}), "FAILED  display: none");
}

} // namespace
