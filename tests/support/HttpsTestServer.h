#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A real HTTPS server on 127.0.0.1 with an ephemeral port, for tests. At start it makes a certificate
// authority of its own and a server certificate for 127.0.0.1 signed by it; a client that trusts
// certificateAuthorityFile() (a PEM file in the given folder) reaches it over verified TLS. With
// Transport::plain it speaks plain HTTP instead. Every connection carries one request and is closed.
//
// The handler is called on one of the server's threads, one thread per connection, and must be
// thread-safe. The destructor ends every connection, stalled ones included, and joins the threads.
class HttpsTestServer {
public:
    struct Request {
        std::string method;
        std::string path;
        std::vector<std::pair<std::string, std::string>> headers;
        // As long as its Content-Length says.
        std::string body;
        // The value of the first header of that name (any case); empty when there is none.
        std::string header(std::string_view name) const;
    };
    struct Response {
        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        // Without Content-Length the body ends when the connection closes.
        bool sendContentLength = true;
        // Sends nothing and holds the connection open until the server stops.
        bool stall = false;
    };
    using Handler = std::function<Response(const Request&)>;
    enum class Transport { tls = 1, plain };

    HttpsTestServer(const std::filesystem::path& folder, Handler handler,
                    Transport transport = Transport::tls);
    ~HttpsTestServer();
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    std::uint16_t port() const;
    // "https://127.0.0.1:<port>" (or "http://" for plain).
    std::string baseURL() const;
    const std::filesystem::path& certificateAuthorityFile() const;
    // The paths requested so far, in order.
    std::vector<std::string> requestedPaths() const;

    // A loopback port on which nothing listens (connections are refused).
    static std::uint16_t closedPort();

private:
    struct State;
    std::unique_ptr<State> state_;
};
