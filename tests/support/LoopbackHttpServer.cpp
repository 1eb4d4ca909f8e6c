/*
 * Runs a single-threaded HTTP responder on a kernel-chosen loopback port. The constructor binds,
 * listens and starts `serve`, which polls the listener every 100 ms so it sees the destructor's
 * m_stopping flag, and handles each accepted connection to the end before accepting the next.
 * `handle` reads the request head, logs it, looks up the route, then writes the headers and all or
 * part of the body, which may be cut or stalled. Routes, per-path serve counts and the request log
 * are shared with the test thread under m_mutex.
 */
#include "support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace vz::test {
namespace {

// Loops over partial sends. MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
bool sendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

} // namespace

// Port 0 lets the kernel choose; getsockname then reads back the port that was bound.
LoopbackHttpServer::LoopbackHttpServer() {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_listener, 8);
    socklen_t length = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
}

// shutdown wakes a pending poll or accept. The listener is closed only after the join, so the
// thread never uses a closed descriptor.
LoopbackHttpServer::~LoopbackHttpServer() {
    m_stopping = true;
    ::shutdown(m_listener, SHUT_RDWR);
    if (m_thread.joinable()) {
        m_thread.join();
    }
    ::close(m_listener);
}

void LoopbackHttpServer::setRoute(const std::string& path, Route route) {
    std::lock_guard lock(m_mutex);
    m_routes[path] = std::move(route);
}

std::string LoopbackHttpServer::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

// Returns a copy taken under the lock, because `handle` appends from the server thread.
std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void LoopbackHttpServer::serve() {
    while (!m_stopping) {
        pollfd poller{m_listener, POLLIN, 0};
        if (::poll(&poller, 1, 100) <= 0) {
            continue;
        }
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        handle(client);
        ::close(client);
    }
}

void LoopbackHttpServer::handle(int client) {
    std::string head;
    char buffer[4096];
    // Reads until the blank line that ends the headers; any request body is ignored. A peer that
    // closes earlier leaves no logged request.
    while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) {
            return;
        }
        head.append(buffer, static_cast<std::size_t>(got));
    }
    Request request;
    // The path lies between the first two spaces: "GET /a.bin HTTP/1.1" gives "/a.bin".
    const auto firstSpace = head.find(' ');
    const auto secondSpace = head.find(' ', firstSpace + 1);
    request.path = head.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    // Header names are matched in a lowercased copy, but the value is cut from the original text
    // at the same offset: "Range: bytes=100-" gives "100-".
    std::string lower = head;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (const auto at = lower.find("\r\nrange: bytes="); at != std::string::npos) {
        const auto start = at + std::strlen("\r\nrange: bytes=");
        request.range = head.substr(start, head.find("\r\n", start) - start);
    }

    Route route;
    // The count before this request: the first request sees 0, so with cutRequests 1 only that
    // request is cut.
    int servedBefore = 0;
    bool found = false;
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        if (auto it = m_routes.find(request.path); it != m_routes.end()) {
            route = it->second;
            found = true;
            servedBefore = m_served[request.path]++;
        }
    }
    // Any status other than 200 is sent with an empty body and the reason text "Error"; an unknown
    // path gives 404.
    if (!found || route.status != 200) {
        const int status = found ? route.status : 404;
        const std::string response =
            "HTTP/1.1 " + std::to_string(status) + " Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        sendAll(client, response.data(), response.size());
        return;
    }
    std::size_t from = 0;
    if (request.range && route.honourRange) {
        // stoul reads the leading digits, so "100-" gives 100. With honourRange false the Range
        // header is ignored and the full body is sent with 200.
        from = std::stoul(*request.range);
        if (from >= route.body.size()) {
            const std::string response =
                "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            sendAll(client, response.data(), response.size());
            return;
        }
    }
    // For a 1000-byte body and a start of 100: 900 bytes, announced as "bytes 100-999/1000".
    const std::size_t length = route.body.size() - from;
    std::string response;
    if (from > 0) {
        response = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) + "-" +
                   std::to_string(route.body.size() - 1) + "/" + std::to_string(route.body.size()) + "\r\n";
    } else {
        response = "HTTP/1.1 200 OK\r\n";
    }
    response += "Content-Length: " + std::to_string(length) + "\r\nConnection: close\r\n\r\n";
    std::size_t toSend = length;
    // The headers still announce the full length; only fewer body bytes are sent before the
    // connection closes.
    if (route.cutAfterBytes && servedBefore < route.cutRequests) {
        toSend = std::min(toSend, *route.cutAfterBytes);
    }
    if (route.stallAfterBytes) {
        toSend = std::min(toSend, *route.stallAfterBytes);
    }
    if (sendAll(client, response.data(), response.size()) &&
        sendAll(client, route.body.data() + from, toSend) && route.stallAfterBytes) {
        // Holds the connection open, polling every 50 ms, until the client closes it or the server
        // stops. Since connections are served one at a time, no other request is answered
        // meanwhile.
        while (!m_stopping) {
            pollfd poller{client, POLLIN, 0};
            if (::poll(&poller, 1, 50) > 0 && ::recv(client, buffer, sizeof buffer, 0) <= 0) {
                break; // the client closed the connection
            }
        }
    }
}

} // namespace vz::test
