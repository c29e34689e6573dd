#include "AppRun.hpp"
#include "PrivateHome.hpp"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>

namespace {

const std::filesystem::path packages = TEVARA_E2E_PACKAGES;

size_t countStartingWith(const AppRun& run, std::string_view start) {
    return std::count_if(run.lines.begin(), run.lines.end(), [&](const std::string& line) {
        return line.find(start) != std::string::npos;
    });
}

// The file picker and opener from a real page, with a scripted file dialog and a recording
// opener: a PDF outside the app is chosen twice, then the dialog is closed.
TEST(DesktopPluginsEndToEnd, PickedDocumentsAreCopiedIntoTheAppAndOpenedFromThere) {
    const TemporaryFolder home;
    auto environment = privateFolders(home);
    const auto outside = home.path() / "home" / "report one.pdf";
    std::ofstream(outside) << "%PDF-1.4 picked\n";
    environment.emplace_back("TEVARA_E2E_FILE_DIALOG",
                             outside.string() + "|" + outside.string() + "|cancel");
    environment.emplace_back("TEVARA_E2E_OPENABLE_TYPES", "application/pdf,text/plain");

    const auto run = AppRun::start(packages / "documents", {}, environment);
    ASSERT_TRUE(run.finished) << run.transcript();
    EXPECT_TRUE(run.failures().empty()) << run.transcript();
    EXPECT_EQ(run.passes(), 9u) << run.transcript();

    // The copies lie in the app's temporary folder; the user's file stays as it was.
    const auto inbox = home.path() / "cache" / "org.ostrel.tevara.e2e.documents" / "tmp" /
                       "org.ostrel.tevara.e2e.documents-Inbox";
    const auto copy = (inbox / "report one.pdf").string();
    EXPECT_TRUE(run.logged("E2E picked " + copy)) << run.transcript();
    EXPECT_TRUE(std::filesystem::exists(outside));

    // Each type list became the dialog's filter; refused kinds showed no dialog.
    EXPECT_TRUE(run.logged("E2E file dialog offers *")) << run.transcript();
    EXPECT_TRUE(run.logged("E2E file dialog offers application/pdf")) << run.transcript();
    EXPECT_TRUE(run.logged("E2E file dialog offers image/*,video/*")) << run.transcript();
    EXPECT_EQ(countStartingWith(run, "E2E file dialog offers"), 3u) << run.transcript();

    // Written plainly, with %20 or behind file://, the path led to the same copy.
    EXPECT_EQ(countStartingWith(run, "E2E opener default " + copy + " application/pdf"), 4u)
        << run.transcript();
    EXPECT_TRUE(run.logged("E2E opener chooser " + copy + " application/pdf")) << run.transcript();
    EXPECT_TRUE(run.logged("Path parameter not encoded. Building file URL encoding it..."))
        << run.transcript();
    EXPECT_TRUE(
        run.logged("Path parameter already encoded. Building file URL without encoding it..."))
        << run.transcript();
    const auto url = "file://" + inbox.string() + "/report%20one.pdf";
    EXPECT_TRUE(run.logged("looking for file at " + url)) << run.transcript();
    // Nothing outside the app's folders reached the opener.
    EXPECT_EQ(countStartingWith(run, "E2E opener "), 8u) << run.transcript();
}

// The e-mail composer and Apple sign-in from a real page, with a recording composer and mailto:
// as the one scheme with a handler.
TEST(DesktopPluginsEndToEnd, DraftsCarryTheAppsAttachmentsAndOtherAppsGetAURL) {
    const TemporaryFolder home;
    auto environment = privateFolders(home);
    environment.emplace_back("TEVARA_E2E_URL_HANDLERS", "mailto");

    const auto run = AppRun::start(packages / "mail", {}, environment);
    ASSERT_TRUE(run.finished) << run.transcript();
    EXPECT_TRUE(run.failures().empty()) << run.transcript();
    EXPECT_EQ(run.passes(), 4u) << run.transcript();

    EXPECT_TRUE(run.logged("E2E launcher opened gmail://?to=ada@example.org,bob@example.org&"
                           "subject=Hi%20there"))
        << run.transcript();
    EXPECT_TRUE(run.logged("The 'mailto' URI Scheme (RFC 2368) does not support attachments."))
        << run.transcript();

    EXPECT_TRUE(run.logged("E2E composer to=ada@example.org,bob@example.org cc=cy@example.org "
                           "bcc=di@example.org subject=Report & more html=1 body=<p>Hi</p>"))
        << run.transcript();
    // Every attachment was written to one private draft folder first, under its own name.
    const auto drafts = home.path() / "cache" / "org.ostrel.tevara.e2e.mail" / "tmp" / "mail";
    std::vector<std::string> attachments;
    for (const auto& line : run.lines) {
        const auto at = line.find("E2E composer attachment ");
        if (at == std::string::npos)
            continue;
        std::string rest = line.substr(at + 24);
        const auto folder = rest.find(drafts.string() + "/mail-");
        ASSERT_NE(folder, std::string::npos) << line;
        const auto folderEnd = rest.find(' ', folder);
        rest.erase(folder, folderEnd - folder + 1);
        attachments.push_back(rest);
    }
    const std::vector<std::string> expected = {
        "report.pdf application/pdf JVBERi0xLjQ=",
        "icon.png image/png "
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/"
        "pLvAAAAAElFTkSuQmCC",
        "logo.png image/png "
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGNgYPgPAAEDAQAIicLsAAAAAElFTkSuQm"
        "CC",
        "notes.txt text/plain bXkgbm90ZXM=",
        "notes.txt text/plain bXkgbm90ZXM=",
    };
    EXPECT_EQ(attachments, expected) << run.transcript();
    const auto container = home.path() / "data" / "org.ostrel.tevara.e2e.mail";
    EXPECT_TRUE(run.logged("File not found: /etc/passwd")) << run.transcript();
    EXPECT_TRUE(run.logged("File not found: " + (container / "Documents" / "missing.txt").string()))
        << run.transcript();
    EXPECT_TRUE(run.logged("File not found: app://../../../etc/passwd")) << run.transcript();
    EXPECT_TRUE(run.logged("Attachment name not allowed: ..")) << run.transcript();
    EXPECT_TRUE(run.logged("Attachment bad.bin is not valid Base64")) << run.transcript();

    EXPECT_TRUE(run.logged("SignInWithApple initialize")) << run.transcript();
    EXPECT_TRUE(run.logged("SignInWithApple signin()")) << run.transcript();
    EXPECT_TRUE(run.logged("SignInWithApple signin() ignored because your iOS version < 13"))
        << run.transcript();
}

} // namespace
