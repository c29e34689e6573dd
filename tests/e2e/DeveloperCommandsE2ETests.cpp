// The tevara command's developer commands, run for real.
#include "../support/PrivateFolders.hpp"
#include "AppRun.hpp"
#include "PrivateHome.hpp"

#include <algorithm>
#include <glib.h>
#include <gtest/gtest.h>

namespace {

struct Finished {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the end-to-end app with `arguments` to its end, in an environment changed by `set`
// (an empty value removes the variable).
Finished runToEnd(const std::vector<std::string>& arguments,
                  const std::vector<std::pair<std::string, std::string>>& set = {}) {
    std::vector<const char*> argv{TEVARA_E2E_APP};
    for (const auto& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    char** environment = g_get_environ();
    for (const auto& [name, value] : set)
        environment = value.empty()
                          ? g_environ_unsetenv(environment, name.c_str())
                          : g_environ_setenv(environment, name.c_str(), value.c_str(), TRUE);
    Finished finished;
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint wait = 0;
    GError* error = nullptr;
    if (g_spawn_sync(nullptr, const_cast<char**>(argv.data()), environment, G_SPAWN_DEFAULT,
                     nullptr, nullptr, &out, &err, &wait, &error)) {
        finished.status = g_spawn_check_wait_status(wait, nullptr) ? 0 : WEXITSTATUS(wait);
        finished.out = out;
        finished.err = err;
    } else {
        finished.err = error->message;
        g_error_free(error);
    }
    g_free(out);
    g_free(err);
    g_strfreev(environment);
    return finished;
}

const std::pair<std::string, std::string> kReportPage{"TEVARA_E2E_REPORT_PAGE", "1"};

TEST(CreateEndToEnd, ANewAppRunsAtOnceAndShowsWhatTheDevicePluginAnswered) {
    TemporaryFolder home;
    const auto app = home.path() / "My Notes";
    const auto created = runToEnd({"create", app.string(), "--name", "Notes & <Lists>"});
    ASSERT_EQ(created.status, 0) << created.err;
    EXPECT_NE(created.out.find("org.example.my_notes"), std::string::npos) << created.out;

    auto environment = privateFolders(home);
    environment.push_back(kReportPage);
    const auto run = AppRun::start(app, {}, environment);
    ASSERT_TRUE(run.finished) << run.transcript();
    // The page's text comes as lines of its own: the heading, then what deviceready showed.
    EXPECT_TRUE(run.logged("E2E page text: Notes & <Lists>")) << run.transcript();
    EXPECT_TRUE(std::ranges::any_of(run.lines, [](const std::string& line) {
        return line.starts_with("Tevara 7.1.1 on ");
    })) << run.transcript();
    EXPECT_EQ(run.transcript().find("Waiting for the device"), std::string::npos)
        << run.transcript();
}

TEST(CreateEndToEnd, AFolderThatIsNotEmptyIsRefusedAndKept) {
    TemporaryFolder home;
    g_file_set_contents((home.path() / "notes.txt").c_str(), "mine", -1, nullptr);
    const auto refused = runToEnd({"create", home.path().string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("exists and is not an empty folder"), std::string::npos)
        << refused.err;
    EXPECT_FALSE(std::filesystem::exists(home.path() / "config.xml"));

    const auto badId = runToEnd({"create", (home.path() / "new").string(), "--id", "notes"});
    EXPECT_EQ(badId.status, 2);
    EXPECT_NE(badId.err.find("--id takes a reverse-DNS name"), std::string::npos) << badId.err;
    EXPECT_FALSE(std::filesystem::exists(home.path() / "new"));
}

} // namespace
