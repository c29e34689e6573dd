#include "../support/PrivateFolders.hpp"
#include "AppRun.hpp"
#include "LoopbackHttpServer.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const std::filesystem::path packages = TEVARA_E2E_PACKAGES;

// The page the sheets load. Its report is a parser-blocking script, so the server has it before
// the sheet's load ends: whether the page sees the app's bridge, and the cookies it finds (it
// leaves one behind).
constexpr const char* sheetPage = R"(<!doctype html>
<title>Sheet page</title>
<script>
const bridge = window.webkit && window.webkit.messageHandlers &&
    window.webkit.messageHandlers.tevara ? 'yes' : 'no';
document.write('<script src="/report?bridge=' + bridge + '&tevara=' + typeof window.tevara +
    '&cookie=' + encodeURIComponent(document.cookie) + '"><\/script>');
document.cookie = 'visited=1';
</script>
)";

// A loopback port nothing listens on (it was free a moment ago).
int closedLoopbackPort() {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = socket >= 0 &&
                       bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (socket >= 0)
        close(socket);
    return bound ? ntohs(address.sin_port) : 0;
}

TEST(BrowserSheetEndToEnd, SheetsOpenLoadAndCloseWithTheirOwnData) {
    const LoopbackHttpServer server([](const std::string& target) {
        if (target.starts_with("/page"))
            return LoopbackHttpServer::Response{200, "text/html; charset=utf-8", sheetPage};
        if (target.starts_with("/report"))
            return LoopbackHttpServer::Response{200, "text/javascript", ""};
        return LoopbackHttpServer::Response{404, "text/plain", "not here"};
    });
    ASSERT_FALSE(server.origin().empty());
    const int closedPort = closedLoopbackPort();
    ASSERT_NE(closedPort, 0);

    const TemporaryFolder folder;
    const auto package = folder.path() / "sheet";
    std::filesystem::copy(packages / "sheet", package, std::filesystem::copy_options::recursive);
    std::ofstream(package / "www/server.js")
        << "const SERVER = '" << server.origin()
        << "';\nconst CLOSED = 'http://127.0.0.1:" << closedPort << "';\n";

    const auto run = AppRun::start(package);
    ASSERT_TRUE(run.finished) << run.transcript();
    EXPECT_TRUE(run.failures().empty()) << run.transcript();
    EXPECT_EQ(run.passes(), 5u) << run.transcript();

    // Both sheets' pages ran without the app's bridge, and the second did not find the first
    // one's cookie.
    const auto targets = server.targets();
    const std::vector<std::string> reports = [&] {
        std::vector<std::string> found;
        std::copy_if(targets.begin(), targets.end(), std::back_inserter(found),
                     [](const std::string& target) { return target.starts_with("/report"); });
        return found;
    }();
    const std::vector<std::string> expected(2, "/report?bridge=no&tevara=undefined&cookie=");
    EXPECT_EQ(reports, expected);
    EXPECT_NE(std::find(targets.begin(), targets.end(), "/page?first"), targets.end());
    EXPECT_NE(std::find(targets.begin(), targets.end(), "/page?hidden"), targets.end());
}

} // namespace
