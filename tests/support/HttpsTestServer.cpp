#include "tests/support/HttpsTestServer.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct ContextFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

void require(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("HttpsTestServer: ") + what);
    }
}

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    require(ext != nullptr && X509_add_ext(cert, ext, -1) == 1, "certificate extension");
    X509_EXTENSION_free(ext);
}

// A certificate for `key` named `commonName`, signed by `issuerKey` (self-signed when issuer is null).
Cert makeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial,
                     bool isAuthority) {
    Cert cert(X509_new());
    require(cert != nullptr, "X509_new");
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName),
                               -1, -1, 0);
    X509* signer = issuer != nullptr ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (isAuthority) {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        addExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1");
    }
    require(X509_sign(cert.get(), issuerKey != nullptr ? issuerKey : key, EVP_sha256()) > 0, "X509_sign");
    return cert;
}

void writePem(const std::filesystem::path& path, X509* cert) {
    FILE* file = std::fopen(path.c_str(), "w");
    require(file != nullptr, "writing the authority file");
    const bool ok = PEM_write_X509(file, cert) == 1;
    std::fclose(file);
    require(ok, "PEM_write_X509");
}

bool readRequestHead(const std::function<int(char*, int)>& read, std::string& head) {
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (head.size() > 64 * 1024) {
            return false;
        }
        const int n = read(buffer, sizeof buffer);
        if (n <= 0) {
            return false;
        }
        head.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

HttpsTestServer::Request parseRequest(const std::string& head) {
    HttpsTestServer::Request request;
    std::size_t lineEnd = head.find("\r\n");
    const std::string first = head.substr(0, lineEnd);
    const std::size_t space1 = first.find(' ');
    const std::size_t space2 = first.find(' ', space1 + 1);
    if (space1 != std::string::npos && space2 != std::string::npos) {
        request.method = first.substr(0, space1);
        request.path = first.substr(space1 + 1, space2 - space1 - 1);
    }
    std::size_t at = lineEnd + 2;
    while (at < head.size()) {
        const std::size_t end = head.find("\r\n", at);
        if (end == std::string::npos || end == at) {
            break;
        }
        const std::string line = head.substr(at, end - at);
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::size_t valueStart = line.find_first_not_of(' ', colon + 1);
            request.headers.emplace_back(line.substr(0, colon),
                                         valueStart == std::string::npos ? "" : line.substr(valueStart));
        }
        at = end + 2;
    }
    return request;
}

// The body after the head: what came with the head, then reads until Content-Length bytes are in.
bool readRequestBody(const std::function<int(char*, int)>& read, const std::string& head,
                     HttpsTestServer::Request& request) {
    const std::string length = request.header("Content-Length");
    if (length.empty()) {
        return true;
    }
    const std::size_t wanted = std::stoul(length);
    request.body = head.substr(head.find("\r\n\r\n") + 4);
    char buffer[4096];
    while (request.body.size() < wanted) {
        const int n = read(buffer, sizeof buffer);
        if (n <= 0) {
            return false;
        }
        request.body.append(buffer, static_cast<std::size_t>(n));
    }
    request.body.resize(wanted);
    return true;
}

std::string reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

std::string serialize(const HttpsTestServer::Response& response) {
    std::string out =
        "HTTP/1.1 " + std::to_string(response.status) + " " + reasonPhrase(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers) {
        out += name + ": " + value + "\r\n";
    }
    if (response.sendContentLength) {
        out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    }
    out += "Connection: close\r\n\r\n";
    out += response.body;
    return out;
}

} // namespace

struct HttpsTestServer::State {
    Handler handler;
    Transport transport = Transport::tls;
    std::filesystem::path authorityFile;
    std::unique_ptr<SSL_CTX, ContextFree> context;
    int listenFd = -1;
    int wakePipe[2] = {-1, -1};
    std::uint16_t port = 0;
    std::thread acceptThread;

    mutable std::mutex lock;
    std::condition_variable stopped;
    bool stopping = false;
    std::set<int> openFds;
    std::vector<std::thread> connections;
    std::vector<std::string> paths;

    void acceptLoop();
    void serve(int fd);
};

void HttpsTestServer::State::acceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            continue;
        }
        if (fds[1].revents != 0) {
            return;
        }
        const int fd = ::accept(listenFd, nullptr, nullptr);
        if (fd < 0) {
            continue;
        }
        std::lock_guard guard(lock);
        if (stopping) {
            ::close(fd);
            return;
        }
        openFds.insert(fd);
        connections.emplace_back([this, fd] { serve(fd); });
    }
}

void HttpsTestServer::State::serve(int fd) {
    SSL* ssl = nullptr;
    if (transport == Transport::tls) {
        ssl = SSL_new(context.get());
        SSL_set_fd(ssl, fd);
    }
    auto read = [&](char* buffer, int size) {
        return ssl != nullptr ? SSL_read(ssl, buffer, size) : static_cast<int>(::recv(fd, buffer, size, 0));
    };
    auto write = [&](const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size() - sent, 16 * 1024));
            const int n = ssl != nullptr
                              ? SSL_write(ssl, bytes.data() + sent, chunk)
                              : static_cast<int>(::send(fd, bytes.data() + sent, chunk, MSG_NOSIGNAL));
            if (n <= 0) {
                return;
            }
            sent += static_cast<std::size_t>(n);
        }
    };

    std::string head;
    if ((ssl == nullptr || SSL_accept(ssl) == 1) && readRequestHead(read, head)) {
        Request request = parseRequest(head);
        if (!readRequestBody(read, head, request)) {
            request.body.clear();
        }
        {
            std::lock_guard guard(lock);
            paths.push_back(request.path);
        }
        const Response response = handler(request);
        if (response.stall) {
            std::unique_lock guard(lock);
            stopped.wait(guard, [this] { return stopping; });
        } else {
            write(serialize(response));
            if (ssl != nullptr) {
                SSL_shutdown(ssl);
            }
        }
    }
    if (ssl != nullptr) {
        SSL_free(ssl);
    }
    std::lock_guard guard(lock);
    openFds.erase(fd);
    ::close(fd);
}

HttpsTestServer::HttpsTestServer(const std::filesystem::path& folder, Handler handler, Transport transport)
    : state_(std::make_unique<State>()) {
    ::signal(SIGPIPE, SIG_IGN); // a client that hangs up must not end the test
    state_->handler = std::move(handler);
    state_->transport = transport;
    state_->authorityFile = folder / "test-authority.pem";

    Key authorityKey(EVP_EC_gen("P-256"));
    Key serverKey(EVP_EC_gen("P-256"));
    require(authorityKey && serverKey, "key generation");
    Cert authority = makeCertificate(authorityKey.get(), "Nimbrel Test Authority", nullptr, nullptr, 1, true);
    Cert server =
        makeCertificate(serverKey.get(), "127.0.0.1", authority.get(), authorityKey.get(), 2, false);
    writePem(state_->authorityFile, authority.get());

    state_->context.reset(SSL_CTX_new(TLS_server_method()));
    require(state_->context && SSL_CTX_use_certificate(state_->context.get(), server.get()) == 1 &&
                SSL_CTX_use_PrivateKey(state_->context.get(), serverKey.get()) == 1,
            "TLS context");

    state_->listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    require(state_->listenFd >= 0 &&
                ::bind(state_->listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                ::listen(state_->listenFd, 64) == 0 &&
                ::getsockname(state_->listenFd, reinterpret_cast<sockaddr*>(&address), &length) == 0,
            "listening socket");
    state_->port = ntohs(address.sin_port);
    require(::pipe2(state_->wakePipe, O_CLOEXEC) == 0, "pipe");
    state_->acceptThread = std::thread([state = state_.get()] { state->acceptLoop(); });
}

HttpsTestServer::~HttpsTestServer() {
    {
        std::lock_guard guard(state_->lock);
        state_->stopping = true;
        for (int fd : state_->openFds) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    state_->stopped.notify_all();
    const char byte = 0;
    [[maybe_unused]] const auto written = ::write(state_->wakePipe[1], &byte, 1);
    state_->acceptThread.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard guard(state_->lock);
        connections.swap(state_->connections);
    }
    for (auto& connection : connections) {
        connection.join();
    }
    ::close(state_->listenFd);
    ::close(state_->wakePipe[0]);
    ::close(state_->wakePipe[1]);
}

std::uint16_t HttpsTestServer::port() const {
    return state_->port;
}

std::string HttpsTestServer::baseURL() const {
    return std::string(state_->transport == Transport::tls ? "https" : "http") +
           "://127.0.0.1:" + std::to_string(state_->port);
}

const std::filesystem::path& HttpsTestServer::certificateAuthorityFile() const {
    return state_->authorityFile;
}

std::vector<std::string> HttpsTestServer::requestedPaths() const {
    std::lock_guard guard(state_->lock);
    return state_->paths;
}

std::uint16_t HttpsTestServer::closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    require(fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0,
            "probe socket");
    ::close(fd); // bound but never listening: the port stays free and refuses connections
    return ntohs(address.sin_port);
}

std::string HttpsTestServer::Request::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            })) {
            return value;
        }
    }
    return {};
}
