#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A small HTTP/1.1 server on 127.0.0.1 for one test: it answers each GET with what `respond`
// gives for the request's target ("/page?x=1") and records the targets asked for. Connections
// are served one at a time and closed after each answer. It stops when it goes.
class LoopbackHttpServer {
public:
    struct Response {
        int status = 200;
        std::string contentType = "text/html; charset=utf-8";
        std::string body;
    };

    explicit LoopbackHttpServer(std::function<Response(const std::string& target)> respond);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // "http://127.0.0.1:<port>"; empty when the server could not listen.
    std::string origin() const { return origin_; }
    std::vector<std::string> targets() const;

private:
    void serve();
    void answer(int connection);

    std::function<Response(const std::string&)> respond_;
    int listener_ = -1;
    int stopper_ = -1; // an eventfd the destructor signals
    std::string origin_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> targets_;
};
