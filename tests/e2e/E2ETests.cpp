/*
 * Runs the app on small web packages and judges each run by the log and the files it leaves. Most
 * tests start AppRun with a package folder, then require a finished run, no failures and an exact
 * number of passes, so a check that a page silently skipped shows up as a wrong count. Other
 * expectations search the log for a message, or the disk for what must or must not be there. Tests
 * that look at stored data point the app at private folders in a temporary home, and those that
 * restart the app reuse that home, so a later run finds what an earlier one kept.
 */
#include "../support/HttpTestServer.hpp"
#include "../support/PrivateFolders.hpp"
#include "AppRun.hpp"
#include "PrivateHome.hpp"
#include "ProgramLines.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <fstream>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <iterator>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const std::filesystem::path packages = TEVARA_E2E_PACKAGES;

TEST(BridgeEndToEnd, PageCallsPluginsAndGetsEveryKindOfAnswer) {
    const auto run = AppRun::start(packages / "bridge", {},
                                   {{"TEVARA_E2E_DIALOG_ANSWERS", "OK|Cancel|OK:Ada|Cancel"}});
    // An unfinished run ends the test here, since its counts would say nothing. The EXPECT checks
    // after it run on past a mismatch, so one failing run reports all that differs, with the
    // transcript each time.
    ASSERT_TRUE(run.finished) << run.transcript();
    EXPECT_TRUE(run.failures().empty()) << run.transcript();
    EXPECT_EQ(run.passes(), 14u) << run.transcript();
    EXPECT_TRUE(run.logged("ERROR: Method 'nope:' not defined in Plugin 'Echo'"))
        << run.transcript();
    // The engine logs a command it runs at once; one that waited behind others (on a busy
    // machine) is logged by the queue, after the queue's own prefix.
    EXPECT_TRUE(std::ranges::any_of(run.lines, [](const std::string& line) {
        return line.ends_with("FAILED pluginJSON = [null,\"Echo\",\"nope\",[\"x\"]]");
    })) << run.transcript();
}

TEST(BridgeEndToEnd, APageWithItsOwnBridgeScriptGetsEveryAnswerAsTheCallbackScript) {
    const auto run = AppRun::start(packages / "ownbridge");
    ASSERT_TRUE(run.finished) << run.transcript();
    EXPECT_TRUE(run.failures().empty()) << run.transcript();
    EXPECT_EQ(run.passes(), 5u) << run.transcript();
}

TEST(KeyboardEndToEnd, TheKeyboardFollowsEditableFocusWithTheSourcesHeight) {
    // The height has a fraction, so a value rounded on its way to the page would no longer equal
    // the one set here.
    const auto run =
        AppRun::start(packages / "keyboard", {}, {{"TEVARA_E2E_KEYBOARD_HEIGHT", "291.5"}});
    ASSERT_TRUE(run.finished) << run.transcript();
    EXPECT_TRUE(run.failures().empty()) << run.transcript();
    EXPECT_EQ(run.passes(), 5u) << run.transcript();
    EXPECT_TRUE(run.logged("Showing keyboard not supported in iOS due to platform limitations."))
        << run.transcript();
}

TEST(ToastEndToEnd, ToastsAnswerAndEndWithTheirEvents) {
    const auto run = AppRun::start(packages / "toast");
    ASSERT_TRUE(run.finished) << run.transcript();
    EXPECT_TRUE(run.failures().empty()) << run.transcript();
    EXPECT_EQ(run.passes(), 6u) << run.transcript();
}

TEST(StatusBarEndToEnd, TheHeaderBarHidesShowsAndMakesRoomForThePage) {
    const auto run = AppRun::start(packages / "statusbar");
    ASSERT_TRUE(run.finished) << run.transcript();
    EXPECT_TRUE(run.failures().empty()) << run.transcript();
    EXPECT_EQ(run.passes(), 5u) << run.transcript();
}

TEST(AppSchemeEndToEnd, PagesComeFromTheAppScheme) {
    const auto run = AppRun::start(packages / "scheme");
    ASSERT_TRUE(run.finished) << run.transcript();
    EXPECT_TRUE(run.failures().empty()) << run.transcript();
    EXPECT_EQ(run.passes(), 7u) << run.transcript();
}

TEST(NavigationEndToEnd, OnlyConfiguredNavigationsAndIntentsGoThrough) {
    const auto run = AppRun::start(packages / "navigation");
    ASSERT_TRUE(run.finished) << run.transcript();
    EXPECT_TRUE(run.failures().empty()) << run.transcript();
    EXPECT_EQ(run.passes(), 3u) << run.transcript();
    // The link to the blocked host is refused under both rules, as a navigation and as an intent,
    // and each refusal logs its own message; this one and the next belong together.
    EXPECT_TRUE(run.logged("ERROR Internal navigation rejected - <allow-navigation> not set for "
                           "url='https://blocked.example/link'"))
        << run.transcript();
    EXPECT_TRUE(run.logged("ERROR External navigation rejected - <allow-intent> not set for "
                           "url='https://blocked.example/link'"))
        << run.transcript();
    EXPECT_TRUE(run.logged("E2E launcher opened mailto:someone@example.org")) << run.transcript();
    EXPECT_TRUE(run.logged("ERROR Internal navigation rejected - <allow-navigation> not set for "
                           "url='https://blocked.example/script'"))
        << run.transcript();
    // For the address ending in /script the refused navigation must not be tried as an intent as
    // well. The expectation before this one shows that the navigation did take place; without it,
    // the absence of a message would prove nothing.
    EXPECT_FALSE(run.logged("ERROR External navigation rejected - <allow-intent> not set for "
                            "url='https://blocked.example/script'"))
        << run.transcript();
}

TEST(NavigationEndToEnd, TheTopDocumentSendingItselfToAnIntentOpensTheSystemsHandler) {
    const auto run = AppRun::start(packages / "intents");
    ASSERT_TRUE(run.finished) << run.transcript();
    EXPECT_TRUE(run.failures().empty()) << run.transcript();
    EXPECT_EQ(run.passes(), 2u) << run.transcript();
    EXPECT_TRUE(run.logged("E2E launcher opened tel:+15550100")) << run.transcript();
    // WebKitGTK does not tell the top document's navigations from a frame's; those nobody
    // started are left alone, the frame's and the page's alike.
    EXPECT_FALSE(run.logged("E2E launcher opened tel:+15550199")) << run.transcript();
    EXPECT_FALSE(run.logged("E2E launcher opened mailto:frame@example.org")) << run.transcript();
}

TEST(ErrorPageEndToEnd, AMissingStartPageLoadsTheErrorPageWithTheMessage) {
    const auto run = AppRun::start(packages / "errorpage");
    ASSERT_TRUE(run.finished) << run.transcript();
    EXPECT_TRUE(run.failures().empty()) << run.transcript();
    EXPECT_EQ(run.passes(), 1u) << run.transcript();
    EXPECT_TRUE(run.logged("ERROR: Start Page at 'www/missing.html' was not found."))
        << run.transcript();
}

TEST(OpenURLEndToEnd, URLsBeforeAndAfterTheFirstLoadReachThePage) {
    // The first address arrives on the command line, the second through the environment once the
    // page has loaded. The second holds double quotes, which would end a script string early if
    // the address were pasted into one unescaped.
    const auto run = AppRun::start(packages / "openurl", {"--open-url", "e2e://first/1"},
                                   {{"TEVARA_E2E_OPEN_URL_AFTER_LOAD", "e2e://second/2?q=\"x\""}});
    ASSERT_TRUE(run.finished) << run.transcript();
    EXPECT_TRUE(run.failures().empty()) << run.transcript();
    EXPECT_EQ(run.passes(), 1u) << run.transcript();
}

// The text after `prefix` in the first log line that holds it; empty if none does.
std::string loggedAfter(const AppRun& run, std::string_view prefix) {
    // The prefix may stand anywhere in a line, so the logger's own prefix does no harm: "[tevara]
    // E2E uuid ab" searched for "E2E uuid " gives "ab". A line that ends with the prefix gives an
    // empty string, just as no match does.
    for (const auto& line : run.lines)
        if (const auto at = line.find(prefix); at != std::string::npos)
            return line.substr(at + prefix.size());
    return {};
}

// The first page's text, whether the web view shows and the launch view's opacity, as the app
// reports them with TEVARA_E2E_REPORT_PAGE.
const std::pair<std::string, std::string> kReportPage{"TEVARA_E2E_REPORT_PAGE", "1"};

TEST(StartPageEndToEnd, TheMissingStartPageTextShowsUnderTheNavigationRules) {
    const auto run =
        AppRun::start(packages / "starttext", {}, {kReportPage}, std::chrono::seconds(30));
    ASSERT_TRUE(run.finished) << run.transcript();
    const std::string message = "ERROR: Start Page at 'www/missing.html' was not found.";
    EXPECT_TRUE(run.logged(message)) << run.transcript();
    // The expectation before this finds the message in the log; this one compares the page's whole
    // reported text, so anything shown besides the message fails too.
    EXPECT_EQ(loggedAfter(run, "E2E page text: "), message) << run.transcript();
    // The page-load steps ran: the web view shows and the launch view has faded.
    EXPECT_TRUE(run.logged("E2E web view hidden: 0")) << run.transcript();
    EXPECT_TRUE(run.logged("E2E launch view alpha: 0.00")) << run.transcript();
    // An empty result stands for no refusal in the log: showing the text must not be treated as a
    // navigation that the rules turn down.
    EXPECT_EQ(loggedAfter(run, "ERROR Internal navigation rejected"), "") << run.transcript();
}

TEST(FramesEndToEnd, ASrcdocFrameLoadsUnderTheNavigationRules) {
    const auto run = AppRun::start(packages / "frames");
    ASSERT_TRUE(run.finished) << run.transcript();
    EXPECT_TRUE(run.failures().empty()) << run.transcript();
    EXPECT_EQ(run.passes(), 1u) << run.transcript();
    // The page's own pass could hide a refusal that did no visible harm, so the log is searched
    // for one as well.
    EXPECT_EQ(loggedAfter(run, "ERROR Internal navigation rejected"), "") << run.transcript();
}

// A loopback port nothing listens on (it was free a moment ago).
int closedLoopbackPort() {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, which asks the kernel to pick a free one; getsockname then writes the
    // picked port into the same address. The socket never listens, so a connection to that port is
    // refused as long as no other program takes it in the meantime.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket < 0 || bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    close(socket);
    // The address is a local copy and outlives the socket. Its port is in network byte order and
    // has to be converted before it can go into a URL. A result of 0 is kept for failure, which
    // the caller must check.
    return ntohs(address.sin_port);
}

// Log lines whose message (after the logger's prefix) starts with `start`.
size_t countLinesStartingWith(const AppRun& run, std::string_view start) {
    return std::count_if(run.lines.begin(), run.lines.end(), [&](std::string_view line) {
        // The view is a copy, so cutting nine characters, the length of "[tevara] ", leaves the
        // run's lines as they were. Matching only at the start matters: the message that the error
        // page could not be loaded either also holds the error page's address, and must not count
        // as a load of it.
        if (line.starts_with("[tevara] "))
            line.remove_prefix(9);
        return line.starts_with(start);
    });
}

TEST(ErrorPageEndToEnd, AnErrorPageThatFailsToLoadIsNotLoadedAgain) {
    // One closed port serves both the start page and the error page, so the two fail in the same
    // way, by a refused connection.
    const int port = closedLoopbackPort();
    ASSERT_NE(port, 0);
    const std::string server = "http://127.0.0.1:" + std::to_string(port);
    const TemporaryFolder package;
    // The raw string is split wherever the server's address goes in. The stream is a temporary
    // that ends with this statement, so the file is complete and closed before the app starts.
    // Navigation to any address is allowed, which leaves the closed port as the cause of the
    // failures and not the navigation rules.
    std::ofstream(package.path() / "config.xml") << R"(<?xml version="1.0" encoding="UTF-8"?>
<widget id="org.ostrel.tevara.e2e.errorloop" version="1.0.0">
    <content src=")" << server << R"(/start"/>
    <preference name="ErrorUrl" value=")" << server
                                                 << R"(/oops"/>
    <feature name="IntentAndNavigationFilter">
        <param name="ios-package" value="TEVIntentAndNavigationFilter"/>
        <param name="onload" value="true"/>
    </feature>
    <allow-navigation href="*"/>
</widget>
)";
    const auto run = AppRun::start(package.path(), {}, {kReportPage}, std::chrono::seconds(30));
    ASSERT_TRUE(run.finished) << run.transcript();
    // The start page fails, then the error page, and the message is shown as text. (The start
    // page is tried again when the window becomes active on a blank page; each try ends the
    // same way.)
    const size_t failures = countLinesStartingWith(run, "Failed to load webpage with error: ");
    const size_t errorPageLoads = countLinesStartingWith(run, server + "/oops?error=");
    const size_t givenUp = countLinesStartingWith(
        run, "The error page could not be loaded either: " + server + "/oops?error=");
    // The number of rounds can vary, so the counts are held against each other. One round gives
    // two failures, one load of the error page and one message of giving up; three rounds give 6,
    // 3 and 3. An error page loaded again after its own failure would upset these ratios.
    EXPECT_GE(givenUp, 1u) << run.transcript();
    EXPECT_EQ(errorPageLoads, givenUp) << run.transcript();
    EXPECT_EQ(failures, 2 * givenUp) << run.transcript();
    EXPECT_TRUE(loggedAfter(run, "E2E page text: ").starts_with("Failed to load webpage"))
        << run.transcript();
}

TEST(ScreenshotEndToEnd, TheScreenshotShowsThePageAfterItsDeviceReady) {
    const TemporaryFolder folder;
    const auto file = folder.path() / "shot.png";
    const auto run = AppRun::start(packages / "screenshot", {"--screenshot", file.string()}, {},
                                   std::chrono::seconds(40));
    // The saved message takes the place of the usual check for a finished run: without it there is
    // no file to decode, so the test stops.
    ASSERT_TRUE(run.logged("Saved a screenshot of the page to " + file.string()))
        << run.transcript();
    GError* error = nullptr;
    GdkPixbuf* shot = gdk_pixbuf_new_from_file(file.c_str(), &error);
    ASSERT_NE(shot, nullptr) << (error ? error->message : "");
    const int x = gdk_pixbuf_get_width(shot) / 2;
    const int y = gdk_pixbuf_get_height(shot) / 2;
    // Rows can be padded, so the row offset uses the rowstride and not width times channels. With
    // 5 pixels of 3 bytes in rows of 16 bytes, the pixel at x 2, y 1 starts at byte 16 + 6 = 22.
    const guchar* pixel = gdk_pixbuf_read_pixels(shot) + y * gdk_pixbuf_get_rowstride(shot) +
                          x * gdk_pixbuf_get_n_channels(shot);
    // Red before deviceready, green after.
    EXPECT_EQ((std::vector<int>{pixel[0], pixel[1], pixel[2]}), (std::vector<int>{0, 255, 0}));
    // The pixel pointer leads into the image's own memory, so the image is released only after the
    // comparison.
    g_object_unref(shot);
}

TEST(DeviceEndToEnd, PageGetsTheDeviceAndFollowsNetworkChanges) {
    // The install identifier is stored in the user's config folder: keep it private.
    const TemporaryFolder home;
    // Both runs get this same environment. With a new home for the second run, the comparison of
    // identifiers at the end could not hold.
    auto environment = privateFolders(home);
    environment.emplace_back("TEVARA_E2E_NETWORK", "0x2"); // reachable by Wi-Fi

    const auto first = AppRun::start(packages / "device", {}, environment);
    ASSERT_TRUE(first.finished) << first.transcript();
    EXPECT_TRUE(first.failures().empty()) << first.transcript();
    EXPECT_EQ(first.passes(), 4u) << first.transcript();
    const std::string uuid = loggedAfter(first, "E2E uuid ");
    // An empty identifier has to stop the test: a search for an empty string succeeds in any text,
    // and two empty results would compare equal after the restart.
    ASSERT_FALSE(uuid.empty()) << first.transcript();

    std::ifstream stored(home.path() / "config/org.ostrel.tevara.e2e.device/UserDefaults.json");
    std::stringstream defaults;
    defaults << stored.rdbuf();
    EXPECT_NE(defaults.str().find("\"TEVUUID\""), std::string::npos) << defaults.str();
    EXPECT_NE(defaults.str().find(uuid), std::string::npos) << defaults.str();

    // A restart keeps the identifier.
    const auto second = AppRun::start(packages / "device", {}, environment);
    ASSERT_TRUE(second.finished) << second.transcript();
    EXPECT_TRUE(second.failures().empty()) << second.transcript();
    EXPECT_EQ(loggedAfter(second, "E2E uuid "), uuid) << second.transcript();
}

TEST(FileEndToEnd, PageWritesReadsListsShowsAndRemovesAFile) {
    const TemporaryFolder home;
    const auto environment = privateFolders(home);
    // Two levels above the persistent root (data/<app id>/Documents): what escapes would reach.
    std::ofstream(home.path() / "data" / "escape.txt") << "outside";

    const auto run = AppRun::start(packages / "file", {}, environment);
    ASSERT_TRUE(run.finished) << run.transcript();
    EXPECT_TRUE(run.failures().empty()) << run.transcript();
    EXPECT_EQ(run.passes(), 10u) << run.transcript();
    const auto documents = home.path() / "data" / "org.ostrel.tevara.e2e.file" / "Documents";
    // A missing file would also fit a page that never wrote it, so this check leans on the pass
    // count above.
    EXPECT_FALSE(std::filesystem::exists(documents / "dot.png")) << "the page removed it";
    EXPECT_TRUE(std::filesystem::is_directory(documents / "NoCloud"));
}

TEST(FileEndToEnd, APageUnderTheDefaultFileSystemsReachesNothingOutsideTheApp) {
    namespace fs = std::filesystem;
    const TemporaryFolder home;
    const auto environment = privateFolders(home);
    // A folder of nobody's app next to the app's data, and a link to it inside the app's
    // container; the package is a copy, so a page that could change it changes no source file.
    fs::create_directories(home.path() / "planted/inner");
    // This file and the inner folder beside it are the bait. They are made before the run and
    // looked at again after it.
    std::ofstream(home.path() / "planted/kept.txt") << "kept";
    const auto container = home.path() / "data" / "org.ostrel.tevara.e2e.confined";
    fs::create_directories(container);
    // The target comes first and the link second. A path such as out/kept.txt now looks as if it
    // lay in the container but leads to the planted folder, so comparing path text alone would not
    // keep the page inside.
    fs::create_directory_symlink(home.path() / "planted", container / "out");
    const auto package = home.path() / "package";
    fs::copy(packages / "confined", package, fs::copy_options::recursive);

    const auto run = AppRun::start(package, {}, environment);
    ASSERT_TRUE(run.finished) << run.transcript();
    EXPECT_TRUE(run.failures().empty()) << run.transcript();
    EXPECT_EQ(run.passes(), 5u) << run.transcript();
    // Each kind of change has its own trace: a removal could take the inner folder, a write would
    // alter kept.txt, and a creation would leave new.txt.
    EXPECT_TRUE(fs::is_directory(home.path() / "planted/inner"));
    std::ifstream kept(home.path() / "planted/kept.txt");
    // A file that is gone reads as an empty string, so this comparison catches a removal as well
    // as a change.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
    EXPECT_FALSE(fs::exists(home.path() / "planted/new.txt"));
    // The copy is measured against the source package, whose path the app was not given in this
    // run.
    EXPECT_EQ(fs::file_size(package / "www/index.html"),
              fs::file_size(packages / "confined/www/index.html"));
    EXPECT_TRUE(fs::exists(package / "www/e2e.js"));
    EXPECT_FALSE(fs::exists(package / "www/new.txt"));
}

} // namespace

namespace {

namespace fs = std::filesystem;

// A silent mono 16-bit PCM WAV file of `seconds` at 8 kHz; its length in bytes.
std::uintmax_t writeTone(const fs::path& file, unsigned seconds) {
    // Each sample takes two bytes, so two seconds give 8000 * 2 * 2 = 32000 bytes of sound.
    const std::uint32_t rate = 8000, dataSize = rate * 2 * seconds;
    std::ofstream out(file, std::ios::binary);
    // Writes the lowest byte first, as WAV requires, whatever the byte order of the machine: 8000
    // is 0x1F40 and goes out in four bytes as 40 1F 00 00.
    const auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.put(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    out << "RIFF";
    // The RIFF size leaves out the eight bytes of the tag and the size itself, hence 36 and not
    // 44.
    put(36 + dataSize, 4);
    out << "WAVEfmt ";
    // In order: the length of the format block, PCM, one channel, samples per second, bytes per
    // second, bytes per sample frame, bits per sample. The order and widths are fixed by the
    // format, so none can be moved.
    put(16, 4), put(1, 2), put(1, 2), put(rate, 4), put(rate * 2, 4), put(2, 2), put(16, 2);
    out << "data";
    put(dataSize, 4);
    out << std::string(dataSize, '\0');
    // The header is 12 bytes of RIFF, 24 of format block and 8 before the samples, 44 in all; a
    // two-second file has 32044 bytes. The length is calculated, so it has to follow any change to
    // the header.
    return 44 + dataSize;
}

// A one-second VP8 WebM video of a test pattern, 160 by 120, made with GStreamer's own encoder
// and muxer; false, with the reason logged, when it could not be made.
bool writeClip(const fs::path& file) {
    gst_init(nullptr, nullptr);
    // Thirty frames at 30 a second make the one second. A key frame at least every five frames
    // gives seeks a nearby place to start decoding. The quotes keep a path with spaces in one
    // piece for the pipeline parser.
    const std::string description =
        "videotestsrc num-buffers=30 ! video/x-raw,width=160,height=120,framerate=30/1 ! "
        "vp8enc keyframe-max-dist=5 ! webmmux ! filesink location=\"" +
        file.string() + "\"";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    // The parser can return a pipeline and an error together, so both are tested, and a pipeline
    // that came with an error is still released.
    if (!pipeline || error) {
        ADD_FAILURE() << "cannot make the clip: " << (error ? error->message : "no pipeline");
        g_clear_error(&error);
        if (pipeline)
            gst_object_unref(pipeline);
        return false;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Waits up to 60 seconds and drops other kinds of message meanwhile. End of stream is the one
    // good outcome, as the file is then written to its end; an error message and a timeout, which
    // gives null, both count as not made.
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, 60 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool made = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (!made)
        ADD_FAILURE() << "the clip's pipeline ended without its end of stream";
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    // GStreamer wants a pipeline back in the NULL state before its last reference goes; this step
    // also closes the file, which the caller copies next.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return made;
}

// Whether the app's media server answered a byte range of the path.
bool servedARangeOf(const AppRun& run, std::string_view path) {
    std::istringstream lines(run.transcript());
    // Status 206 is a partial answer, so a file sent whole does not count. The space before "of"
    // and the one before the path make the path match in full: a line ending in "of /x/tone.wav"
    // is no match for "/tone.wav".
    for (std::string line; std::getline(lines, line);)
        if (line.find("Media server: 206 bytes ") != std::string::npos &&
            line.ends_with(" of " + std::string(path)))
            return true;
    return false;
}

void writeInfo(const fs::path& package, std::string_view version) {
    // Opening the stream replaces an older file, so a second call with another version turns the
    // same package into a new build. Both version keys get the same value.
    std::ofstream(package / "Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleIdentifier</key><string>org.ostrel.tevara.e2e.quarra</string>"
           "<key>CFBundleVersion</key><string>"
        << version << "</string><key>CFBundleShortVersionString</key><string>" << version
        << "</string></dict></plist>";
}

} // namespace

TEST(QuarraEngineEndToEnd, ServesTheAppSwitchesToASnapshotKeepsItAndFallsBackAfterAnUpdate) {
    // One home and one package serve all three runs, and the order matters: the first run stores
    // the switch, the second must find it, and the third must drop it because the build changed.
    const TemporaryFolder home;
    const auto environment = privateFolders(home);
    const auto package = home.path() / "package";
    fs::copy(packages / "quarra", package, fs::copy_options::recursive);
    writeInfo(package, "1");
    const auto snapshot = home.path() / "data/org.ostrel.tevara.e2e.quarra/Library/NoCloud/"
                                        "quarra_built_snapshots/v2";
    fs::create_directories(snapshot);
    // Each folder has a tone of its own length, so the media follow the folder served.
    const std::pair<fs::path, unsigned> tones[] = {{package / "www", 2}, {snapshot, 3}};
    // Playable files the media server must not hand out: next to each folder served, and
    // outside the app's folders.
    const auto outside = home.path() / "outside.wav";
    for (const auto& file :
         {package / "outside.wav", snapshot.parent_path() / "outside.wav", outside})
        writeTone(file, 2);
    // Both folders are written each time, since either may be the one served. The tone's length
    // comes from writing it: 32044 bytes for the two seconds in www and 48044 for the three in the
    // snapshot, so a page that gets the other folder's tone sees the wrong size.
    const auto writeSettings = [&](bool switchToSnapshot) {
        for (const auto& [folder, seconds] : tones)
            std::ofstream(folder / "settings.js")
                << "window.E2E_SNAPSHOT = '" << snapshot.string() << "';\n"
                << "window.E2E_SWITCH = " << (switchToSnapshot ? "true" : "false") << ";\n"
                << "window.E2E_TONE_LENGTH = " << writeTone(folder / "tone.wav", seconds) << ";\n"
                << "window.E2E_TONE_SECONDS = " << seconds << ";\n"
                << "window.E2E_OUTSIDE = '" << outside.string() << "';\n";
    };
    writeSettings(true);
    // The clip has to exist before the loop below copies it. Without it the media checks could not
    // pass, so the test stops.
    ASSERT_TRUE(writeClip(package / "www/clip.webm"));
    // The settings and the tone are left out of the list, because each folder already has its own.
    for (const auto* file : {"checks.js", "e2e.js", "tevara.js", "clip.webm"})
        fs::copy_file(package / "www" / file, snapshot / file);
    fs::copy_file(package / "snapshot.html", snapshot / "index.html");

    // The package's page, then the snapshot it switches to, which keeps itself.
    const auto first = AppRun::start(package, {}, environment);
    ASSERT_TRUE(first.finished) << first.transcript();
    EXPECT_TRUE(first.failures().empty()) << first.transcript();
    // The first run passes through both pages, and 15 is the sum of the 7 passes expected from the
    // package's page and the 8 from the snapshot in the later runs. A check added to one page
    // changes two of these counts.
    EXPECT_EQ(first.passes(), 15u) << first.transcript();
    EXPECT_TRUE(first.logged("Using Quarra WKWebView")) << first.transcript();
    EXPECT_TRUE(first.logged("TEVWKWebViewEngine: handleStopScroll")) << first.transcript();
    // The seeks reached the server as byte ranges; the refusals were the server's own.
    const auto transcript = first.transcript();
    EXPECT_TRUE(servedARangeOf(first, "/tone.wav")) << transcript;
    EXPECT_TRUE(servedARangeOf(first, "/clip.webm")) << transcript;
    for (const auto* refusal : {"Media server: refused a request without this run's token",
                                "Media server: no media file at /../outside.wav",
                                "Media server: no media file at /index.html"})
        EXPECT_TRUE(first.logged(refusal)) << refusal << "\n" << transcript;
    // The file was written at the start of the test, so this message is a refusal and not a plain
    // miss.
    EXPECT_TRUE(first.logged("Media server: no media file at /_app_file_" + outside.string()))
        << transcript;

    // A restart of the same build starts in the snapshot.
    writeSettings(false);
    const auto second = AppRun::start(package, {}, environment);
    ASSERT_TRUE(second.finished) << second.transcript();
    EXPECT_TRUE(second.failures().empty()) << second.transcript();
    EXPECT_EQ(second.passes(), 8u) << second.transcript();
    EXPECT_TRUE(second.logged("E2E PASS the page comes from the snapshot folder"))
        << second.transcript();

    // Another build of the app serves its own web content again.
    writeInfo(package, "2");
    const auto third = AppRun::start(package, {}, environment);
    ASSERT_TRUE(third.finished) << third.transcript();
    EXPECT_TRUE(third.failures().empty()) << third.transcript();
    EXPECT_EQ(third.passes(), 7u) << third.transcript();
    EXPECT_TRUE(third.logged("E2E PASS the page comes from the www folder")) << third.transcript();
}

namespace {

// A copy of the file-transfer package whose page knows the loopback server's address.
std::filesystem::path fileTransferPackage(const TemporaryFolder& home,
                                          const HttpTestServer& server, bool killTest) {
    const auto package = home.path() / "package";
    std::filesystem::copy(packages / "filetransfer", package,
                          std::filesystem::copy_options::recursive);
    // The address is known only once the server exists, so it goes into the copy and the source
    // package stays as it was. It is written after the copying, because a plain copy fails on a
    // file that is already there.
    std::ofstream(package / "www/server.js")
        << "window.SERVER = '" << server.url("") << "';\n"
        << "window.KILL_TEST = " << (killTest ? "true" : "false") << ";\n";
    return package;
}

TEST(FileTransferEndToEnd, PageDownloadsUploadsAbortsAndGetsTheErrorObjects) {
    const TemporaryFolder home;
    const HttpTestServer server;
    const auto run =
        AppRun::start(fileTransferPackage(home, server, false), {}, privateFolders(home));
    ASSERT_TRUE(run.finished) << run.transcript();
    EXPECT_TRUE(run.failures().empty()) << run.transcript();
    EXPECT_EQ(run.passes(), 8u) << run.transcript();
    // Both paths lie outside the private home, so they are not removed with it. They must be
    // absent before the run too, or these checks fail whatever the page does.
    EXPECT_FALSE(std::filesystem::exists("/etc/tevara-should-not-exist"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/tevara-escape.bin"));
}

TEST(FileTransferEndToEnd, AnAppKilledMidDownloadLeavesNoFileUnderTheTargetName) {
    namespace fs = std::filesystem;
    const TemporaryFolder home;
    const HttpTestServer server;
    const auto package = fileTransferPackage(home, server, true);
    std::vector<std::string> lines;
    bool streaming = false;
    // The callback returns true once the download is under way, and SIGKILL is the signal handed
    // over for ending the app. A process cannot catch that signal, so no clean-up code of the app
    // can remove the unfinished file.
    const auto failure = runReadingStderr(
        {TEVARA_E2E_APP, "run", package.string()}, privateFolders(home), std::chrono::seconds(90),
        [&](std::string_view line) {
            lines.emplace_back(line);
            // Once set, the flag stays set. Both texts must be in the same line, so the earlier
            // download of big.bin does not trigger the kill.
            streaming = streaming || (line.find("Streaming to file") != std::string_view::npos &&
                                      line.find("killed.bin") != std::string_view::npos);
            return streaming;
        },
        SIGKILL);
    ASSERT_FALSE(failure) << *failure;
    // Without a started download, the absence of killed.bin at the end would prove nothing.
    ASSERT_TRUE(streaming) << "the download never started";
    const auto documents = home.path() / "data/org.ostrel.tevara.e2e.filetransfer/Documents";
    // Besides the kept download, this confirms that the folder is the right one, which gives the
    // next check its meaning.
    EXPECT_TRUE(fs::exists(documents / "downloads/big.bin")) << "the earlier download is kept";
    EXPECT_FALSE(fs::exists(documents / "killed.bin"));
}

} // namespace

namespace {

TEST(HttpEndToEnd, PageSendsRequestsInEveryFormAndGetsEveryAnswerShape) {
    const TemporaryFolder home;
    const HttpTestServer server;
    const auto package = home.path() / "package";
    std::filesystem::copy(packages / "http", package, std::filesystem::copy_options::recursive);
    std::ofstream(package / "www/server.js") << "window.SERVER = '" << server.url("") << "';\n";
    const auto run = AppRun::start(package, {}, privateFolders(home));
    ASSERT_TRUE(run.finished) << run.transcript();
    EXPECT_TRUE(run.failures().empty()) << run.transcript();
    EXPECT_EQ(run.passes(), 8u) << run.transcript();
    EXPECT_FALSE(std::filesystem::exists("/tmp/tevara-http-escape.bin"));
    // The cookie is kept in the app's Library folder.
    std::ifstream jar(home.path() / "data/org.ostrel.tevara.e2e.http/Library/Cookies/cookies.txt");
    // A missing cookie file reads as empty text and so fails here as well.
    EXPECT_NE(std::string(std::istreambuf_iterator<char>(jar), {}).find("kept"), std::string::npos);
    // Secrets stay out of the log.
    EXPECT_EQ(run.transcript().find("X-Injected"), std::string::npos) << run.transcript();
}

} // namespace
