/*
 * Works GTK's file chooser through the media picker and checks that each request is answered
 * exactly once, whether it is accepted, cancelled, dismissed or replaced. The fixture's present()
 * appends each answer to a list, so a second answer to the same request would show up as a wrong
 * size.
 */
#include "Platform/GtkMediaPicker.hpp"
#include "Platform/MainLoop.hpp"
#include "PrivateFolders.hpp"
#include "ShownFileChooser.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace {

using Platform::MediaKind;

class GtkMediaPickerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // GTK's own chooser, so the test can work it.
        g_setenv("GTK_USE_PORTAL", "0", TRUE);
        ASSERT_TRUE(gtk_init_check()) << "needs a display";
    }

    // Presents and turns the main loop until the chooser shows.
    GtkWidget* present(const Platform::MediaPickRequest& request) {
        // The callback writes into the fixture, so answers has to be alive whenever the picker may
        // still answer.
        picker.present(request, [this](std::optional<std::filesystem::path> chosen) {
            answers.push_back(std::move(chosen));
        });
        return shownFileChooser();
    }

    TemporaryFolder folder;
    Platform::GtkMediaPicker picker;
    std::vector<std::optional<std::filesystem::path>> answers;
};

TEST_F(GtkMediaPickerTest, TheChooserShowsTheRequestAndAnswersOnceHoweverItGoes) {
    GtkWidget* chooser = present({MediaKind::Images, folder.path(), "Photos"});
    ASSERT_NE(chooser, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(chooser)), "Photos");
    GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(chooser));
    ASSERT_NE(filter, nullptr);
    EXPECT_STREQ(gtk_file_filter_get_name(filter), "Images");
    // The chooser takes up its folder as it starts.
    GFile* current = nullptr;
    // The getter returns a new reference. The loop stops at the first non-null folder, so there is
    // just one to release below.
    Platform::MainLoop::runUntil(
        [&] { return (current = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser))); },
        std::chrono::seconds(5));
    ASSERT_NE(current, nullptr);
    char* path = g_file_get_path(current);
    EXPECT_EQ(std::filesystem::path(path), folder.path());
    g_free(path);
    g_object_unref(current);
    g_signal_emit_by_name(chooser, "response", GTK_RESPONSE_CANCEL);
    Platform::MainLoop::runUntil([&] { return !answers.empty(); }, std::chrono::seconds(5));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0]);
    // The request is already answered, so dismissing now must not add a second answer.
    picker.dismiss();
    EXPECT_EQ(answers.size(), 1u);

    // Dismissed, or replaced by a later request: answered with nothing chosen, once.
    ASSERT_NE(present({MediaKind::Videos, {}, "Videos"}), nullptr);
    EXPECT_STREQ(gtk_file_filter_get_name(gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(shownFileChooser()))),
                 "Videos");
    // Presenting over the open Videos request answers that one with nothing; the new request stays
    // pending until the dismiss below.
    ASSERT_NE(present({MediaKind::ImagesAndVideos, {}, "All"}), nullptr);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_FALSE(answers[1]);
    picker.dismiss();
    // Checked without turning the loop: dismiss() has answered by the time it returns.
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_FALSE(answers[2]);
}

TEST_F(GtkMediaPickerTest, ThePictureTheUserAcceptsIsAnswered) {
    const auto picture = folder.path() / "beach.png";
    // Only the eight-byte PNG signature, without any image data.
    std::ofstream(picture) << "\x89PNG\r\n\x1a\n";
    GtkWidget* chooser = present({MediaKind::Images, folder.path(), "Photos"});
    ASSERT_NE(chooser, nullptr);
    ASSERT_TRUE(selectInFileChooser(chooser, picture));
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    Platform::MainLoop::runUntil([&] { return !answers.empty(); }, std::chrono::seconds(5));
    ASSERT_EQ(answers.size(), 1u);
    // The comparison also fails when the answer is an empty optional.
    EXPECT_EQ(answers[0], picture);
}

} // namespace
