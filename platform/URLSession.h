#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Fetching small documents, and posting them, over HTTPS (libcurl). Only https addresses are fetched and only
// redirects to https addresses are followed; a body larger than the request's cap is refused, not cut. Both
// calls block the caller's thread and may be made from any thread.
namespace platform {

struct URLRequest {
    std::string url;
    // Longest time without progress: connecting (with the TLS handshake), or waiting for bytes.
    std::chrono::milliseconds stallTimeout{2000};
    // Longest time the whole transfer may take, redirects included.
    std::chrono::milliseconds totalTimeout{10000};
    std::size_t maxBodyBytes = 1024 * 1024;
    // When set, the only certificate authorities trusted (a PEM file); otherwise the system's.
    std::optional<std::filesystem::path> certificateAuthorityFile;
    // When set, the request is a POST of these bytes.
    std::optional<std::string> postBody;
    // Further header lines, each "Name: value".
    std::vector<std::string> headers;
    // When set, the transfer ends as cancelled soon after it turns true (checked while it runs).
    std::shared_ptr<const std::atomic<bool>> cancelled;
};

enum class URLFailure {
    notHTTPS = 1,     // the address, or a redirect, is not https
    network,          // no connection, TLS failure, broken transfer
    timedOut,         // stalled or over the total time
    bodyTooLarge,     // over maxBodyBytes
    tooManyRedirects, // more than 5
    cancelled,        // the request's cancellation flag was set
};

// Either a response (any status code) or the reason there is none.
struct URLResult {
    long statusCode = 0;
    std::string body;
    std::optional<URLFailure> failure;

    bool isSuccess() const { return !failure && statusCode >= 200 && statusCode <= 299; }
};

URLResult fetch(const URLRequest& request);

// The requests run at the same time; the results come in the order of the requests.
std::vector<URLResult> fetchAll(const std::vector<URLRequest>& requests);

} // namespace platform
