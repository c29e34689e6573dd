/*
 * Checks how a MailDraft becomes an xdg-email command line and that compose runs that command
 * without a shell. The first test compares argument lists only. The second puts a recording script
 * named xdg-email first on PATH, points the session bus address at nothing, and turns the main
 * loop until compose reports that it is done.
 */
#include "LogCapture.hpp"
#include "Platform/DesktopMailComposer.hpp"
#include "PrivateFolders.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace {

using Platform::DesktopMailComposer;
using Platform::MailDraft;
using Arguments = std::vector<std::string>;

TEST(DesktopMailComposerTest, EveryFieldFollowsItsOwnOptionAndEmptyOnesAreLeftOut) {
    MailDraft full;
    // A value that looks like an option must stay the value of the option before it, and the empty
    // cc entry below must produce no argument.
    full.to = {"a@x.org", "--b@x.org"};
    full.cc = {"c@x.org", ""};
    full.bcc = {"d@x.org"};
    full.subject = "--help";
    full.body = "Hi\n$(rm -rf ~) `x` 'y'";
    full.attachments = {{"/tmp/mail-1/1/a b.pdf", "a b.pdf", "application/pdf"}};
    MailDraft onlyBody;
    onlyBody.body = "text";
    const std::pair<MailDraft, Arguments> cases[] = {
        {full,
         {"xdg-email", "--utf8", "--to", "a@x.org", "--to", "--b@x.org", "--cc", "c@x.org", "--bcc",
          "d@x.org", "--subject", "--help", "--body", "Hi\n$(rm -rf ~) `x` 'y'", "--attach",
          "/tmp/mail-1/1/a b.pdf"}},
        {onlyBody, {"xdg-email", "--utf8", "--body", "text"}},
        {MailDraft{}, {"xdg-email", "--utf8"}},
    };
    for (const auto& [draft, arguments] : cases)
        EXPECT_EQ(DesktopMailComposer::xdgEmailArguments(draft), arguments);
}

// Without a session bus there is no portal: the draft goes to the xdg-email found on PATH, as
// arguments, never through a shell.
TEST(DesktopMailComposerTest, WithoutThePortalTheDraftGoesToXdgEmail) {
    const TemporaryFolder bin;
    const auto record = bin.path() / "arguments";
    {
        // The inner block closes the script before it is run; Linux refuses to execute a file that
        // is still open for writing.
        std::ofstream script(bin.path() / "xdg-email");
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
               << record.string() << "'\n[ \"$3\" != fail@x.org ]\n";
    }
    std::filesystem::permissions(bin.path() / "xdg-email", std::filesystem::perms::owner_all);
    g_setenv("PATH", (bin.path().string() + ":/usr/bin:/bin").c_str(), TRUE);
    g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", TRUE);
    const LogCapture log;

    const auto compose = [](MailDraft draft) {
        bool done = false;
        DesktopMailComposer().compose(std::move(draft), [&] { done = true; });
        while (!done)
            g_main_context_iteration(nullptr, TRUE);
    };
    MailDraft draft;
    draft.to = {"a@x.org"};
    draft.subject = "Hi; $(touch pwned)";
    compose(draft);
    std::ifstream in(record);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              "--utf8\n--to\na@x.org\n--subject\nHi; $(touch pwned)\n");
    // A shell would have run the substitution in the subject and created this file in the current
    // folder.
    EXPECT_FALSE(std::filesystem::exists("pwned"));

    // A mail program that fails still ends the composition.
    draft.to = {"fail@x.org"};
    compose(draft);
    EXPECT_TRUE(log.contains("xdg-email failed: Child process exited with code 1"));
}

} // namespace
