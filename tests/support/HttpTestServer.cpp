/*
 * Runs Python test servers as child processes and makes certificates for them with a shell script.
 * Each constructor only builds a command line; start() spawns it and waits for the port, which the
 * URLs and get() then use. The destructor ends the child and reaps it.
 */
#include "HttpTestServer.hpp"

#include <arpa/inet.h>
#include <csignal>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string supportFolder = std::string(TEVARA_SOURCE_DIR) + "/tests/support/";

// The server goes with the test process however that ends: one that is killed or aborts (a
// sanitizer's report, a crash) would otherwise leave the server holding the test's output open,
// and the test runner would wait for it until its timeout instead of reporting the failure.
void endWithParent(gpointer parent) {
    // Runs in the child between fork and exec, and the setting survives the exec. The kernel ties
    // it to the thread that spawned the server, so that thread has to live as long as the server
    // is needed.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before the call above, no signal will come; the changed parent id reveals
    // that.
    if (getppid() != static_cast<pid_t>(GPOINTER_TO_INT(parent)))
        _exit(1);
}

} // namespace

HttpTestServer::HttpTestServer() {
    start({"python3", supportFolder + "http_test_server.py"});
}

HttpTestServer::HttpTestServer(const Tls& tls) : tls_(true) {
    std::vector<std::string> arguments{"python3", supportFolder + "http_test_server.py",
                                       "--cert",  tls.certificate.string(),
                                       "--key",   tls.key.string()};
    // An empty path leaves the option out, so the server is started without a client CA.
    if (!tls.clientCA.empty()) {
        arguments.push_back("--client-ca");
        arguments.push_back(tls.clientCA.string());
    }
    start(arguments);
}

HttpTestServer::HttpTestServer(const std::string& script, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"python3", supportFolder + script});
    start(std::move(arguments));
}

void HttpTestServer::start(std::vector<std::string> arguments) {
    // The pointers refer to the strings in arguments, which must stay unchanged until the spawn;
    // the null entry ends the list.
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    GPid pid = 0;
    int output = -1;
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes(
            nullptr, argv.data(), nullptr,
            static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), endWithParent,
            GINT_TO_POINTER(getpid()), &pid, nullptr, &output, nullptr, &error)) {
        ADD_FAILURE() << "the test server did not start: " << error->message;
        g_error_free(error);
        return;
    }
    pid_ = pid;
    // The first line is the port.
    std::string line;
    char c;
    // Blocks until the server prints its port or closes its output. If it exits without printing,
    // the line is empty and the port becomes 0, which is reported as a failure.
    while (read(output, &c, 1) == 1 && c != '\n')
        line += c;
    close(output);
    port_ = line.empty() ? 0 : std::stoi(line);
    if (port_ == 0)
        ADD_FAILURE() << "the test server gave no port";
}

HttpTestServer::~HttpTestServer() {
    // A pid of 0 or below must not reach kill(), which would signal a whole group of processes
    // instead of one.
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

std::string HttpTestServer::get(const std::string& path) const {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // HTTP/1.0 without keep-alive has the server close the connection after its reply, which
        // is what ends the read loop below.
        const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        (void)!write(fd, request.data(), request.size());
        char buffer[4096];
        for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
            reply.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    const auto body = reply.find("\r\n\r\n");
    // Skips the 4 characters of the blank line that ends the headers. The status is not looked at,
    // and a failed connection gives an empty string.
    return body == std::string::npos ? std::string() : reply.substr(body + 4);
}

std::string HttpTestServer::url(const std::string& path) const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::string HttpTestServer::otherHostURL(const std::string& path) const {
    // Names the same server by host name instead of by number, so a client that compares hosts
    // sees a different one.
    return std::string(tls_ ? "https" : "http") + "://localhost:" + std::to_string(port_) + path;
}

TestPki::TestPki(std::filesystem::path folder) : folder_(std::move(folder)) {
    const std::string command =
        "bash " + supportFolder + "make-test-pki.sh '" + folder_.string() + "'";
    gint status = 0;
    GError* error = nullptr;
    // True only if the script could be started and also exited with status 0.
    ok_ = g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, &error) &&
          g_spawn_check_wait_status(status, nullptr);
    if (error)
        g_error_free(error);
}
