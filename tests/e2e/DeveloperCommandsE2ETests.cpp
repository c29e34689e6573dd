// The tevara command's developer commands, run for real.
#include "../support/PrivateFolders.hpp"
#include "AppRun.hpp"
#include "PrivateHome.hpp"
#include "ProgramLines.hpp"

#include <algorithm>
#include <fstream>
#include <glib.h>
#include <gtest/gtest.h>

namespace {

const std::filesystem::path packages = TEVARA_E2E_PACKAGES;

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

// A page that counts its loads in its storage and logs its version with the count.
std::string countingPage(int version) {
    return "<!doctype html><meta charset=utf-8><script src=tevara.js></script><script>"
           "document.addEventListener('deviceready', () => {"
           "  const loads = Number(localStorage.getItem('loads') || 0) + 1;"
           "  localStorage.setItem('loads', String(loads));"
           "  console.log('page " +
           std::to_string(version) +
           " load ' + loads);"
           "});</script>";
}

// In place, as most editors save. (A save through a temporary file and a rename, when the disk
// is slow to sync, is two changes more than the quiet time apart: two reloads, which is right
// but would make the count below depend on the disk.)
void write(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    ASSERT_TRUE(out) << file;
}

// Each change under www, in a folder made while the app runs too, reloads the page once; the
// page keeps its storage and the app keeps running.
TEST(WatchEndToEnd, AChangeUnderWwwReloadsThePageWhichKeepsItsData) {
    TemporaryFolder home;
    const auto app = home.path() / "app";
    ASSERT_EQ(runToEnd({"create", app.string()}).status, 0);
    const auto www = app / "www";
    write(www / "index.html", countingPage(1));

    std::vector<std::string> lines;
    // What the test changes once the page has logged each line; the last line ends the run.
    const std::vector<std::pair<std::string, std::function<void()>>> steps = {
        {"Page console LOG: page 1 load 1",
         [&] {
             std::filesystem::create_directories(www / "lib/deep");
             write(www / "lib/deep/extra.js", "// 1");
         }},
        {"Page console LOG: page 1 load 2", [&] { write(www / "lib/deep/extra.js", "// 2"); }},
        {"Page console LOG: page 1 load 3", [&] { write(www / "index.html", countingPage(2)); }},
        {"Page console LOG: page 2 load 4", [] {}},
    };
    size_t step = 0;
    auto environment = privateFolders(home);
    const auto failure =
        runReadingStderr({TEVARA_E2E_APP, "run", app.string(), "--watch"}, environment,
                         std::chrono::seconds(90), [&](std::string_view line) {
                             lines.emplace_back(line);
                             if (step < steps.size() && line.ends_with(steps[step].first))
                                 steps[step++].second();
                             return step == steps.size();
                         });
    ASSERT_FALSE(failure) << *failure;
    std::string transcript;
    for (const auto& line : lines)
        transcript += line + "\n";
    ASSERT_EQ(step, steps.size()) << transcript;

    std::vector<std::string> reloads;
    for (const auto& line : lines)
        if (line.find("Reloaded after") != std::string::npos)
            reloads.push_back(line);
    ASSERT_EQ(reloads.size(), 3u) << transcript;
    // The new folder, with its file when the watch saw the file made after the folder.
    EXPECT_NE(reloads[0].find("Reloaded after "), std::string::npos) << transcript;
    EXPECT_NE(reloads[0].find(" www/lib"), std::string::npos) << transcript;
    EXPECT_TRUE(reloads[1].ends_with("Reloaded after a change to www/lib/deep/extra.js"))
        << transcript;
    EXPECT_TRUE(reloads[2].ends_with("Reloaded after a change to www/index.html")) << transcript;
    EXPECT_EQ(std::ranges::count_if(lines,
                                    [](const std::string& line) {
                                        return line.find("is starting") != std::string::npos;
                                    }),
              1)
        << transcript;
}

TEST(PageConsoleEndToEnd, AnInspectedPagesConsoleReachesTheLogWithItsLevel) {
    const auto inspected = AppRun::start(packages / "console", {"--inspect"});
    ASSERT_TRUE(inspected.finished) << inspected.transcript();
    EXPECT_TRUE(inspected.failures().empty()) << inspected.transcript();
    for (const auto* line :
         {"Page console WARN: careful 42", "Page console ERROR: Error: boom",
          "Page console LOG: {\"answer\":42}", "Page console INFO: for your information",
          "Page console DEBUG: details"})
        EXPECT_TRUE(inspected.logged(line)) << line << "\n" << inspected.transcript();
    EXPECT_TRUE(std::ranges::any_of(inspected.lines, [](const std::string& line) {
        return line.find("Page console ERROR: Uncaught Error: nobody caught this (file://") !=
               std::string::npos;
    })) << inspected.transcript();

    // The package is not inspectable: without --inspect its console stays its own.
    const auto plain = AppRun::start(packages / "console");
    ASSERT_TRUE(plain.finished) << plain.transcript();
    EXPECT_FALSE(std::ranges::any_of(plain.lines, [](const std::string& line) {
        return line.find("Page console") != std::string::npos;
    })) << plain.transcript();
}

TEST(DoctorEndToEnd, PassesUnderXvfbAndFailsWithoutADisplay) {
    const auto here = runToEnd({"doctor"});
    EXPECT_EQ(here.status, 0) << here.out << here.err;
    for (const auto* line : {"\nok      display: X display ", "\nok      WebKitGTK: ",
                             "\nok      MIME database: index.html is text/html\n"})
        EXPECT_NE(("\n" + here.out).find(line), std::string::npos) << line << "\n" << here.out;
    // Nine checks, a line each, and the summary.
    EXPECT_EQ(std::ranges::count(here.out, '\n'), 10) << here.out;

    const auto nowhere = runToEnd({"doctor"}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    EXPECT_EQ(nowhere.status, 1) << nowhere.out << nowhere.err;
    EXPECT_NE(nowhere.out.find("FAILED  display: none: DISPLAY and WAYLAND_DISPLAY are unset; "),
              std::string::npos)
        << nowhere.out;
    EXPECT_NE(nowhere.out.find("ok      WebKitGTK: "), std::string::npos) << nowhere.out;
}

} // namespace
