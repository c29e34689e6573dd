#pragma once

#include <filesystem>
#include <string>
#include <vector>

// tests/support/http_test_server.py on a free loopback port, stopped when this goes (and by
// itself after a few minutes, should the test die first). See the script for its paths.
class HttpTestServer {
public:
    struct Tls {
        std::filesystem::path certificate;
        std::filesystem::path key;
        // Set: clients must show a certificate this CA signed.
        std::filesystem::path clientCA;
    };
    HttpTestServer();
    explicit HttpTestServer(const Tls& tls);
    // Another server script of this folder that starts the same way (its port first).
    HttpTestServer(const std::string& script, std::vector<std::string> arguments);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" + path (https for a TLS server).
    std::string url(const std::string& path) const;
    // The same with the host "localhost": another host to the client, the same server.
    std::string otherHostURL(const std::string& path) const;
    // The body of a plain GET of `path` (an HTTP server's), for a test to read what it recorded.
    std::string get(const std::string& path) const;

private:
    void start(std::vector<std::string> arguments);
    int pid_ = -1;
    int port_ = 0;
    bool tls_ = false;
};

// A CA and the certificates the TLS tests need, made with the openssl command line in a
// folder of its own (PEM files; *.der for the DER copies; client.p12 with pass phrase "secret").
class TestPki {
public:
    explicit TestPki(std::filesystem::path folder);
    bool ok() const { return ok_; }
    std::filesystem::path file(const std::string& name) const { return folder_ / name; }

private:
    std::filesystem::path folder_;
    bool ok_ = false;
};
