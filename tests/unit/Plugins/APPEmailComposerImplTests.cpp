/*
 * Covers the ways an email request leaves the app: a probe URL for a scheme, a URL carrying the
 * fields for another mail app, and a draft with attachment files for the installed composer.
 * Attachment tests build a small app package and container, plus a folder outside both, to show
 * which paths resolve and which are treated as missing. The availability test swaps the
 * process-wide URL handler query and mail composer, and must put both back.
 */
#include "APPEmailComposerImpl.hpp"
#include "LogCapture.hpp"
#include "Platform/URLLauncher.hpp"
#include "PrivateFolders.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace {

using Platform::JsonValue;

TEST(APPEmailComposerImplTest, TheProbeAsksForTheSchemeWithASampleAddress) {
    // Without a scheme the probe falls back to mailto. A bare name gets a colon, while a value
    // that already carries its separator is used as given.
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {std::nullopt, "mailto:?probe@example.com"},
        {"gmail", "gmail:?probe@example.com"},
        {"ms-outlook://", "ms-outlook://?probe@example.com"},
        // Encoded, a space leaves no scheme, and nothing opens the URL.
        {"my app", std::nullopt},
    };
    for (const auto& [scheme, text] : cases) {
        const auto url = APPEmailComposerImpl::probeURL(scheme);
        // The URL may be absent, so both sides are compared as optional strings: a refused scheme
        // has to match nullopt.
        EXPECT_EQ(url ? std::optional(url->absoluteString()) : std::nullopt, text)
            << scheme.value_or("none");
    }
}

TEST(APPEmailComposerImplTest, OtherMailAppsGetTheFieldsInTheirURLsQuery) {
    // A bare app name gets :// appended and one with a scheme separator is kept. Recipients are
    // joined with commas, and an empty list, an empty text or a body that is not text leaves its
    // field out. In the second case the line feed becomes %0A and ä its two UTF-8 bytes, %C3%A4.
    const std::pair<JsonValue, const char*> cases[] = {
        {{{"app", "gmail"}, {"to", {"a@x.org", "b@y.org"}}, {"subject", "Hi there"}},
         "gmail://?to=a@x.org,b@y.org&subject=Hi%20there"},
        {{{"app", "googlegmail://co"},
          {"cc", {"c@x.org"}},
          {"bcc", {"d@x.org", "e@x.org"}},
          {"body", "Line 1\nä/?#"}},
         "googlegmail://co?cc=c@x.org&bcc=d@x.org,e@x.org&body=Line%201%0A%C3%A4%2F%3F%23"},
        // The host's character set keeps '&' and '=' as they are.
        {{{"app", "x"}, {"subject", "A&B=C"}, {"to", JsonValue::array()}}, "x://?subject=A&B=C"},
        {{{"app", "x"}, {"subject", ""}, {"body", 5}}, "x://"},
    };
    for (const auto& [properties, text] : cases) {
        const auto url = APPEmailComposerImpl::urlFromProperties(properties);
        // Stops the test before a missing URL is dereferenced below.
        ASSERT_TRUE(url) << properties.dump();
        EXPECT_EQ(url->absoluteString(), text);
    }
    const LogCapture log;
    // The return value does not matter here: attachments cannot travel in such a URL, and the log
    // line is what tells of it.
    APPEmailComposerImpl::urlFromProperties({{"app", "x"}, {"attachments", {"base64:a//YQ=="}}});
    EXPECT_TRUE(log.contains("The 'mailto' URI Scheme (RFC 2368) does not support attachments."));
}

// The check is a case-sensitive prefix match, so mailto:x passes and MAILTO does not. A request
// without an app value is refused too.
TEST(APPEmailComposerImplTest, OnlyAppValuesStartingWithMailtoUseTheMailProgram) {
    EXPECT_TRUE(APPEmailComposerImpl::canUseAppleMail({{"app", "mailto"}}));
    EXPECT_TRUE(APPEmailComposerImpl::canUseAppleMail({{"app", "mailto:x"}}));
    EXPECT_FALSE(APPEmailComposerImpl::canUseAppleMail({{"app", "gmail"}}));
    EXPECT_FALSE(APPEmailComposerImpl::canUseAppleMail({{"app", "MAILTO"}}));
    EXPECT_FALSE(APPEmailComposerImpl::canUseAppleMail(JsonValue::object()));
}

// Lays out a package with an icon, an image and a web folder, a container with a document, and a
// secret outside both. The places handed to the implementation allow reading below the package and
// the container.
class AttachmentsTest : public ::testing::Test {
protected:
    AttachmentsTest() {
        std::filesystem::create_directories(package.path() / "www" / "img");
        std::filesystem::create_directories(container.path() / "Documents");
        write(package.path() / "AppIcon60x60@3x.png", "icon");
        write(package.path() / "logo.png", "logo");
        write(package.path() / "www" / "img" / "a.png", "web image");
        write(container.path() / "Documents" / "notes.txt", "notes");
        write(outside.path() / "secret.txt", "secret");
        // The link's own path lies inside the container but its target does not, so a check of the
        // path text alone would let the secret through.
        std::filesystem::create_symlink(outside.path() / "secret.txt",
                                        container.path() / "Documents" / "link.txt");
    }

    static void write(const std::filesystem::path& file, const std::string& text) {
        std::ofstream(file, std::ios::binary) << text;
    }

    APPEmailComposerImpl::Places places() const {
        // In order: the package, the container, the roots that may be read, and the folder for
        // drafts. The last one does not exist yet, so the implementation has to create it.
        return {package.path(),
                container.path(),
                {package.path().string(), container.path().string()},
                drafts.path() / "mail"};
    }

    // Reduces the result to a pair of name and bytes, which compares and prints directly. Each
    // call uses a new implementation, so no case depends on an earlier one.
    std::optional<std::pair<std::string, std::string>> attachment(const std::string& text) {
        const APPEmailComposerImpl impl(places());
        const auto found = impl.dataForAttachmentPath(text);
        if (!found)
            return std::nullopt;
        return std::pair{found->fileName, found->bytes};
    }

    TemporaryFolder package, container, outside, drafts;
    LogCapture log;
};

TEST_F(AttachmentsTest, EachFormReadsItsPlaceAndNothingOutsideTheApp) {
    using Found = std::optional<std::pair<std::string, std::string>>;
    const auto notes = (container.path() / "Documents" / "notes.txt").string();
    const std::pair<std::string, Found> cases[] = {
        {"file://" + notes, std::pair{"notes.txt", "notes"}},
        {notes, std::pair{"notes.txt", "notes"}},
        {"res://icon.png", std::pair{"icon.png", "icon"}},
        {"res://logo.jpg", std::pair{"logo.jpg", "logo"}},
        {"file://img/a.png", std::pair{"a.png", "web image"}},
        {"app://Documents/notes.txt", std::pair{"notes.txt", "notes"}},
        {"base64:report.pdf//JVBERi0=", std::pair{"report.pdf", "%PDF-"}},
        {"BASE64:r.bin//YWJj", std::pair{"r.bin", "abc"}},
        // Outside the app, through a link or by climbing out: as if missing.
        {"file://" + (outside.path() / "secret.txt").string(), std::nullopt},
        {(outside.path() / "secret.txt").string(), std::nullopt},
        {"app://Documents/link.txt", std::nullopt},
        {"app://../" + outside.path().filename().string() + "/secret.txt", std::nullopt},
        {"file://../../secret.txt", std::nullopt},
        {"res://missing.png", std::nullopt},
        {"app://Documents/missing.txt", std::nullopt},
        {"Documents/notes.txt", std::nullopt},
        // Names that would leave the draft's folder, and data that is not strict Base64.
        {"base64:..//YWJj", std::nullopt},
        {"base64:a/b//YWJj", std::nullopt},
        {"base64:r.bin//YW Jj", std::nullopt},
    };
    for (const auto& [text, found] : cases)
        EXPECT_EQ(attachment(text), found) << text;
    // A refused path is logged in the same words as a missing one, so the log does not tell the
    // two apart.
    EXPECT_TRUE(log.contains("File not found: " + (outside.path() / "secret.txt").string()));
    EXPECT_TRUE(log.contains("File not found: res://missing.png"));
    EXPECT_TRUE(log.contains("Attachment name not allowed: .."));
    EXPECT_TRUE(log.contains("Attachment r.bin is not valid Base64"));
}

TEST_F(AttachmentsTest, ADraftsAttachmentsLieInAPrivateFolderUntilTheComposerGoes) {
    // Declared outside the block so that the path can still be checked once the implementation is
    // gone.
    std::filesystem::path folder;
    {
        APPEmailComposerImpl impl(places());
        const auto draft = impl.mailComposerFromProperties(
            {{"app", "mailto"},
             {"to", {"a@x.org", 7}},
             {"subject", "S"},
             {"body", "<b>B</b>"},
             {"isHtml", true},
             {"attachments",
              {"base64:same.txt//YQ==", "base64:same.txt//Yg==", "res://gone.png",
               "base64:empty.txt//", "res://icon.png"}}});
        // The number among the recipients is skipped and the text entry kept.
        EXPECT_EQ(draft.to, std::vector<std::string>{"a@x.org"});
        EXPECT_EQ(draft.subject, "S");
        EXPECT_EQ(draft.body, "<b>B</b>");
        EXPECT_TRUE(draft.isHtml);
        // Five attachments are asked for and three remain: gone.png does not exist and empty.txt
        // carries no data. The order of the others is kept.
        ASSERT_EQ(draft.attachments.size(), 3u);
        // Files lie two levels below, in a folder of their own inside the draft's folder, which
        // lets two attachments named same.txt exist side by side with different bytes.
        folder = draft.attachments[0].file.parent_path().parent_path();
        EXPECT_EQ(folder.parent_path(), drafts.path() / "mail");
        // Compares the full permission set, so any access for group or others would fail.
        EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all);
        const std::tuple<const char*, const char*, const char*> expected[] = {
            {"same.txt", "text/plain", "a"},
            {"same.txt", "text/plain", "b"},
            {"icon.png", "image/png", "icon"}};
        for (size_t i = 0; i < 3; ++i) {
            const auto& [name, type, bytes] = expected[i];
            EXPECT_EQ(draft.attachments[i].fileName, name);
            EXPECT_EQ(draft.attachments[i].mimeType, type);
            EXPECT_EQ(draft.attachments[i].file.parent_path().parent_path(), folder);
            std::ifstream in(draft.attachments[i].file);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
        }
        EXPECT_TRUE(std::filesystem::exists(folder));
    }
    // The folder was there while the implementation lived, as checked just before; its destruction
    // removes the files and the folder.
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(APPEmailComposerImplAvailabilityTest, MailNeedsAComposerAndAMailtoHandler) {
    // The query takes the place of the desktop's real handlers, so the outcome does not depend on
    // the machine.
    Platform::URLLauncher::setHandlerQuery(
        [](std::string_view scheme) { return scheme == "mailto"; });
    const APPEmailComposerImpl impl({});
    // No composer is installed in this process.
    EXPECT_EQ(impl.canSendMail(std::nullopt), std::pair(false, true));
    EXPECT_EQ(impl.canSendMail("gmail"), std::pair(false, false));
    // The query matches only lower-case mailto, yet this succeeds, so the scheme's case is ignored
    // here.
    EXPECT_EQ(impl.canSendMail("MAILTO"), std::pair(false, true));
    struct Composer : Platform::MailComposer {
        void compose(Platform::MailDraft, std::function<void()> done) override { done(); }
    };
    Platform::MailComposer::setCurrent(std::make_shared<Composer>());
    EXPECT_EQ(impl.canSendMail(std::nullopt), std::pair(true, true));
    Platform::URLLauncher::setHandlerQuery([](std::string_view) { return false; });
    // A composer alone is not enough: without a handler for mailto the first value is false as
    // well.
    EXPECT_EQ(impl.canSendMail(std::nullopt), std::pair(false, false));
    // Both settings are shared by the whole process, so they are reset for the tests that follow.
    Platform::MailComposer::setCurrent(nullptr);
    Platform::URLLauncher::setHandlerQuery(nullptr);
}

} // namespace
