#include "Platform/GstCameraCapture.hpp"
#include "Platform/MainLoop.hpp"
#include "NamedWidgets.hpp"
#include "PrivateFolders.hpp"

#include <gtest/gtest.h>

namespace {

using Platform::CameraDirection;
using Platform::MainLoop;
namespace fs = std::filesystem;

// The capture screen's button of that name, once it takes presses (the shutter waits for the
// first frame); nullptr when it never did.
GtkWidget* readyButton(std::string_view name) {
    GtkWidget* button = nullptr;
    MainLoop::runUntil(
        [&] {
            GtkWidget* screen = shownWindowNamed("tevara-camera");
            button = screen ? descendantNamed(screen, name) : nullptr;
            return button && gtk_widget_get_sensitive(button);
        },
        std::chrono::seconds(20));
    return button && gtk_widget_get_sensitive(button) ? button : nullptr;
}

void press(std::string_view name) {
    GtkWidget* button = readyButton(name);
    ASSERT_NE(button, nullptr) << name;
    g_signal_emit_by_name(button, "clicked");
}

class GstCameraCaptureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()) << "needs a display"; }

    // Starts recording into the test's folder; the answer lands in `movie`.
    void startRecording() {
        capture.presentVideo(CameraDirection::Rear, folder.path(),
                             [this](std::optional<fs::path> recorded) { movie = recorded; });
        press("tevara-camera-shutter");
        // A few frames into the file.
        MainLoop::runUntil([] { return false; }, std::chrono::milliseconds(300));
    }

    std::vector<fs::path> filesInFolder() const {
        return {fs::directory_iterator(folder.path()), fs::directory_iterator()};
    }

    TemporaryFolder folder;
    Platform::GstCameraCapture capture{Platform::GstCameraCapture::Source::TestPattern};
    std::optional<std::optional<fs::path>> movie;
};

TEST_F(GstCameraCaptureTest, ARecordingHandedOverIsTheCallersWhateverTheCaptureDoesNext) {
    startRecording();
    press("tevara-camera-shutter");
    ASSERT_TRUE(MainLoop::runUntil([&] { return movie.has_value(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(movie->has_value());
    const fs::path recorded = **movie;
    EXPECT_GT(fs::file_size(recorded), 0u);

    // The next screen, taken down again, once answered while the caller still copies the file.
    std::optional<bool> nextAnswered;
    capture.present(CameraDirection::Rear, [&](auto photo) { nextAnswered = photo.has_value(); });
    capture.dismiss();
    ASSERT_TRUE(MainLoop::runUntil([&] { return nextAnswered.has_value(); },
                                   std::chrono::seconds(10)));
    EXPECT_FALSE(*nextAnswered);
    EXPECT_TRUE(fs::exists(recorded));
}

TEST_F(GstCameraCaptureTest, ARecordingCancelledHalfWayLeavesNoFile) {
    startRecording();
    capture.dismiss();
    ASSERT_TRUE(MainLoop::runUntil([&] { return movie.has_value(); }, std::chrono::seconds(10)));
    EXPECT_FALSE(movie->has_value());
    EXPECT_TRUE(filesInFolder().empty());
}

} // namespace
