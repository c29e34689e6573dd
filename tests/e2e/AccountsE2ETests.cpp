#include "../support/HttpTestServer.hpp"
#include "AppRun.hpp"
#include "PrivateHome.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
const fs::path packages = TEVARA_E2E_PACKAGES;


std::string fileText(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void replaceInFile(const fs::path& file, const std::string& from, const std::string& to) {
    std::string text = fileText(file);
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    std::ofstream(file) << text;
}

// Sign-in from a real page against an OAuth server of the test's own: the consent page in a
// stand-in browser that follows its redirect back to the app, the code exchanged with PKCE,
// the refresh token kept in a stand-in keyring and found by a second run, revocation on
// disconnect, and a package with no client id.
TEST(GooglePlusEndToEnd, SignsInThroughTheBrowserKeepsTheSignInAndRevokesIt) {
    const TemporaryFolder home;
    const HttpTestServer server("oauth_test_server.py",
                                {"--client-id", "tevara-e2e.apps.example.com"});
    ASSERT_NE(server.port(), 0);
    const auto package = home.path() / "package";
    fs::copy(packages / "googleplus", package, fs::copy_options::recursive);
    replaceInFile(package / "config.xml", "SERVER", server.url(""));
    const auto keyring = home.path() / "keyring.json";
    auto environment = privateFolders(home);
    environment.emplace_back("TEVARA_E2E_BROWSER", "follow");
    environment.emplace_back("TEVARA_E2E_KEYRING", keyring.string());

    std::ofstream(package / "www/run.js") << "window.RUN = 1;\n";
    const auto first = AppRun::start(package, {}, environment, std::chrono::seconds(90));
    ASSERT_TRUE(first.finished) << first.transcript();
    EXPECT_TRUE(first.failures().empty()) << first.transcript();
    EXPECT_EQ(first.passes(), 11u) << first.transcript();
    EXPECT_TRUE(first.logged("GooglePlus pluginInitizalize")) << first.transcript();
    // The browser was shown the app's page after each consent it brought back.
    EXPECT_TRUE(first.logged("E2E browser page 200")) << first.transcript();
    // Every token the server made holds "SECRET"; none of them reached the log.
    EXPECT_EQ(first.transcript().find("SECRET"), std::string::npos) << first.transcript();

    // The consent requests carried the page's options; the disconnected grant was revoked.
    const auto stats = nlohmann::json::parse(server.get("/stats"), nullptr, false);
    ASSERT_TRUE(stats.is_object()) << server.get("/stats");
    ASSERT_FALSE(stats["consents"].empty());
    const auto& options = stats["consents"][0];
    EXPECT_EQ(options["login_hint"], "ada@example.com");
    EXPECT_EQ(options["hd"], "example.com");
    EXPECT_EQ(options["scope"], "openid email profile https://example.com/a https://example.com/b");
    EXPECT_FALSE(options.contains("audience")) << "offline was false";
    EXPECT_EQ(stats["consents"][1]["audience"], "server.apps");
    EXPECT_EQ(stats["revoked"].size(), 1u);

    // The last sign-in's refresh token is in the keyring, under the app's client.
    const auto kept = nlohmann::json::parse(fileText(keyring), nullptr, false);
    ASSERT_TRUE(kept.is_object()) << fileText(keyring);
    ASSERT_TRUE(kept.contains("google-sign-in:tevara-e2e.apps.example.com")) << kept.dump();
    EXPECT_TRUE(kept["google-sign-in:tevara-e2e.apps.example.com"].get<std::string>().starts_with(
        "rt-SECRET-"));

    std::ofstream(package / "www/run.js") << "window.RUN = 2;\n";
    const auto second = AppRun::start(package, {}, environment);
    ASSERT_TRUE(second.finished) << second.transcript();
    EXPECT_TRUE(second.failures().empty()) << second.transcript();
    EXPECT_EQ(second.passes(), 1u) << second.transcript();

    std::ofstream(package / "www/run.js") << "window.RUN = 3;\n";
    replaceInFile(package / "Info.plist", "REVERSED_CLIENT_ID", "SOMETHING_ELSE");
    const auto third = AppRun::start(package, {}, environment);
    ASSERT_TRUE(third.finished) << third.transcript();
    EXPECT_TRUE(third.failures().empty()) << third.transcript();
    EXPECT_EQ(third.passes(), 1u) << third.transcript();
}

} // namespace
