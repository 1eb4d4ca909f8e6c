#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vz::test {

// A small HTTP/1.1 server on 127.0.0.1 for download tests: serves fixed bodies by path, honours
// "Range: bytes=N-", and can misbehave on purpose (cut the connection after some bytes, or
// announce and send fewer bytes than the file has). One connection at a time.
class LoopbackHttpServer {
public:
    struct Route {
        std::string body;
        int status = 200;
        // For the first `cutRequests` requests of this path, close the connection after this
        // many body bytes although the headers announced more.
        std::optional<std::size_t> cutAfterBytes;
        int cutRequests = 1;
        bool honourRange = true;
        // Send this many body bytes, then hold the connection open without sending more until
        // the client goes away (a transfer that stalls mid-way).
        std::optional<std::size_t> stallAfterBytes;
    };
    struct Request {
        std::string path;
        std::optional<std::string> range;
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    void setRoute(const std::string& path, Route route);
    std::string baseUrl() const; // "http://127.0.0.1:<port>"
    std::vector<Request> requests() const;

private:
    void serve();
    void handle(int client);

    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::map<std::string, Route> m_routes;
    std::map<std::string, int> m_served;
    std::vector<Request> m_requests;
    std::thread m_thread;
};

} // namespace vz::test
