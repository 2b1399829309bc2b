#include "platform/URLSession.h"

#include <curl/curl.h>

#include <array>
#include <chrono>
#include <memory>
#include <mutex>

namespace platform {
namespace {

constexpr long kMaxRedirects = 5;

void initializeCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool isHTTPS(const std::string& url) {
    constexpr std::string_view scheme = "https://";
    if (url.size() <= scheme.size()) {
        return false;
    }
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        const char c = url[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != scheme[i]) {
            return false;
        }
    }
    return true;
}

// One transfer: its handle, the body so far and whether the cap stopped it.
struct Transfer {
    struct Cleanup {
        void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
    };
    std::unique_ptr<CURL, Cleanup> easy;
    curl_slist* headers = nullptr;
    std::size_t cap = 0;
    bool tooLarge = false;
    bool attached = false; // to the multi handle, and not finished
    std::chrono::milliseconds stallTimeout{0};
    std::chrono::steady_clock::time_point lastProgress;
    std::array<curl_off_t, 3> progress{};
    std::shared_ptr<const std::atomic<bool>> cancelled;
    URLResult result;

    ~Transfer() { curl_slist_free_all(headers); }
};

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    if (transfer->result.body.size() + length > transfer->cap) {
        transfer->tooLarge = true;
        return 0; // ends the transfer with a write error
    }
    transfer->result.body.append(data, length);
    return length;
}

// A configured handle, or none when the address is refused before any traffic.
std::unique_ptr<Transfer> prepare(const URLRequest& request) {
    auto transfer = std::make_unique<Transfer>();
    transfer->cap = request.maxBodyBytes;
    transfer->stallTimeout = request.stallTimeout;
    if (!isHTTPS(request.url)) {
        transfer->result.failure = URLFailure::notHTTPS;
        return transfer;
    }
    transfer->easy.reset(curl_easy_init());
    CURL* easy = transfer->easy.get();
    if (easy == nullptr) {
        transfer->result.failure = URLFailure::network;
        return transfer;
    }
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.stallTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.totalTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodyBytes));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    if (request.certificateAuthorityFile) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, request.certificateAuthorityFile->c_str());
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    }
    if (request.postBody) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.postBody->size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.postBody->data());
        // The body goes at once, without waiting for a "100 Continue".
        transfer->headers = curl_slist_append(transfer->headers, "Expect:");
    }
    transfer->cancelled = request.cancelled;
    // Always from the origin, never from a cache on the way.
    transfer->headers = curl_slist_append(transfer->headers, "Cache-Control: no-cache");
    transfer->headers = curl_slist_append(transfer->headers, "Pragma: no-cache");
    for (const std::string& header : request.headers) {
        transfer->headers = curl_slist_append(transfer->headers, header.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);
    return transfer;
}

// What counts as progress: the connection made, the TLS handshake done, bytes received.
std::array<curl_off_t, 3> progressOf(CURL* easy) {
    std::array<curl_off_t, 3> progress{};
    curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &progress[0]);
    curl_easy_getinfo(easy, CURLINFO_APPCONNECT_TIME_T, &progress[1]);
    curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &progress[2]);
    return progress;
}

void finish(Transfer& transfer, CURLcode code) {
    URLResult& result = transfer.result;
    if (code == CURLE_OK) {
        curl_easy_getinfo(transfer.easy.get(), CURLINFO_RESPONSE_CODE, &result.statusCode);
        return;
    }
    result.body.clear();
    result.statusCode = 0;
    if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        result.failure = URLFailure::bodyTooLarge;
    } else if (code == CURLE_UNSUPPORTED_PROTOCOL) {
        result.failure = URLFailure::notHTTPS;
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        result.failure = URLFailure::timedOut;
    } else if (code == CURLE_TOO_MANY_REDIRECTS) {
        result.failure = URLFailure::tooManyRedirects;
    } else {
        result.failure = URLFailure::network;
    }
}

} // namespace

URLResult fetch(const URLRequest& request) {
    return std::move(fetchAll({request}).front());
}

std::vector<URLResult> fetchAll(const std::vector<URLRequest>& requests) {
    initializeCurlOnce();
    std::vector<std::unique_ptr<Transfer>> transfers;
    transfers.reserve(requests.size());
    for (const URLRequest& request : requests) {
        transfers.push_back(prepare(request));
    }

    struct MultiCleanup {
        void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
    };
    std::unique_ptr<CURLM, MultiCleanup> multi(curl_multi_init());
    const auto started = std::chrono::steady_clock::now();
    int pending = 0;
    for (auto& transfer : transfers) {
        if (!transfer->easy) {
            continue;
        }
        if (multi && curl_multi_add_handle(multi.get(), transfer->easy.get()) == CURLM_OK) {
            transfer->attached = true;
            transfer->lastProgress = started;
            ++pending;
        } else {
            transfer->result.failure = URLFailure::network;
        }
    }

    auto detach = [&](Transfer& transfer) {
        curl_multi_remove_handle(multi.get(), transfer.easy.get());
        transfer.attached = false;
        --pending;
    };
    while (pending > 0) {
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            break;
        }
        int messages = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &messages)) {
            for (auto& transfer : transfers) {
                if (message->msg == CURLMSG_DONE && transfer->attached &&
                    transfer->easy.get() == message->easy_handle) {
                    finish(*transfer, message->data.result);
                    detach(*transfer);
                }
            }
        }
        // A transfer without progress for its stall time ends here, to the nearest poll.
        const auto now = std::chrono::steady_clock::now();
        for (auto& transfer : transfers) {
            if (!transfer->attached) {
                continue;
            }
            if (transfer->cancelled && transfer->cancelled->load()) {
                transfer->result = URLResult{};
                transfer->result.failure = URLFailure::cancelled;
                detach(*transfer);
                continue;
            }
            const auto progress = progressOf(transfer->easy.get());
            if (progress != transfer->progress) {
                transfer->progress = progress;
                transfer->lastProgress = now;
            } else if (now - transfer->lastProgress >= transfer->stallTimeout) {
                transfer->result = URLResult{};
                transfer->result.failure = URLFailure::timedOut;
                detach(*transfer);
            }
        }
        if (pending > 0 && curl_multi_poll(multi.get(), nullptr, 0, 50, nullptr) != CURLM_OK) {
            break;
        }
    }

    std::vector<URLResult> results;
    results.reserve(transfers.size());
    for (auto& transfer : transfers) {
        if (transfer->attached) { // the multi handle failed
            detach(*transfer);
            transfer->result = URLResult{};
            transfer->result.failure = URLFailure::network;
        }
        results.push_back(std::move(transfer->result));
    }
    return results;
}

} // namespace platform
