/*
 * Runs one blocking TCP exchange on a second thread while the calling thread keeps the main loop
 * turning until the reply is ready. The thread takes copies of the arguments and hands the text
 * back through a future.
 */
#include "LoopbackRoundTrip.hpp"

#include "Platform/MainLoop.hpp"

#include <arpa/inet.h>
#include <future>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

std::string loopbackRoundTrip(int port, const std::string& request, std::size_t readAtMost) {
    using namespace std::chrono_literals;
    auto reply = std::async(std::launch::async, [port, request, readAtMost] {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::string received;
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            (void)!write(fd, request.data(), request.size());
            char buffer[4096];
            // The limit is tested before each read, so a reply can pass it: with readAtMost 1, one
            // read may still bring up to 4096 bytes.
            for (ssize_t got;
                 received.size() < readAtMost && (got = read(fd, buffer, sizeof buffer)) > 0;)
                received.append(buffer, static_cast<size_t>(got));
        }
        close(fd);
        return received;
    });
    // The zero wait only polls, so a server handled on the main loop can answer; blocking in get()
    // straight away would stall both sides.
    Platform::MainLoop::runUntil([&] { return reply.wait_for(0s) == std::future_status::ready; },
                                 10s);
    return reply.get();
}
