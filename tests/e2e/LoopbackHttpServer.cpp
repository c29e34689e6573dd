/*
 * Answers HTTP requests on a loopback port picked by the kernel, using one background thread that
 * handles one connection at a time. For each complete request it records the target, calls the
 * function given to the constructor and sends back what that returns. The function runs on the
 * server's thread, outside the lock, while the mutex guards the list of targets that other threads
 * read as a copy.
 */
#include "LoopbackHttpServer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

LoopbackHttpServer::LoopbackHttpServer(std::function<Response(const std::string&)> respond)
    : respond_(std::move(respond)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // On failure no thread is started and the origin is left unset; the destructor allows for both
    // the missing thread and an unopened descriptor.
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
        listen(listener_, 16) ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length))
        return;
    origin_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    stopper_ = eventfd(0, EFD_CLOEXEC);
    // Started last, because the loop uses both descriptors at once.
    thread_ = std::thread([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    if (thread_.joinable()) {
        // An eventfd takes exactly eight bytes. The write wakes the poll, and the join must come
        // before the closes, or the thread could still be using the descriptors.
        const std::uint64_t one = 1;
        (void)!write(stopper_, &one, sizeof one);
        thread_.join();
    }
    if (stopper_ >= 0)
        close(stopper_);
    if (listener_ >= 0)
        close(listener_);
}

std::vector<std::string> LoopbackHttpServer::targets() const {
    std::lock_guard lock(mutex_);
    return targets_;
}

void LoopbackHttpServer::serve() {
    for (;;) {
        pollfd watched[2] = {{listener_, POLLIN, 0}, {stopper_, POLLIN, 0}};
        if (poll(watched, 2, -1) < 0 || (watched[1].revents & POLLIN))
            return;
        const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        answer(connection);
        close(connection);
    }
}

void LoopbackHttpServer::answer(int connection) {
    // The request head; a request that does not finish within 5 seconds is dropped.
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        pollfd readable{connection, POLLIN, 0};
        if (poll(&readable, 1, 5000) <= 0)
            return;
        const ssize_t got = read(connection, buffer, sizeof buffer);
        if (got <= 0)
            return;
        request.append(buffer, static_cast<size_t>(got));
    }
    const size_t methodEnd = request.find(' ');
    const size_t targetEnd = request.find(' ', methodEnd + 1);
    if (methodEnd == std::string::npos || targetEnd == std::string::npos)
        return;
    // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so six characters from position 4 are
    // taken, query included.
    const std::string target = request.substr(methodEnd + 1, targetEnd - methodEnd - 1);
    {
        std::lock_guard lock(mutex_);
        targets_.push_back(target);
    }
    const Response response = respond_(target);
    const std::string head = "HTTP/1.1 " + std::to_string(response.status) +
                             " Answer\r\nContent-Type: " + response.contentType +
                             "\r\nContent-Length: " + std::to_string(response.body.size()) +
                             "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
    const std::string whole = head + response.body;
    size_t sent = 0;
    while (sent < whole.size()) {
        // One call may send only part, hence the loop. MSG_NOSIGNAL turns a closed connection into
        // an error instead of a signal that would end the process.
        const ssize_t wrote =
            send(connection, whole.data() + sent, whole.size() - sent, MSG_NOSIGNAL);
        if (wrote <= 0)
            return;
        sent += static_cast<size_t>(wrote);
    }
}
