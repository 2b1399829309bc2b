/*
 * Picks the webhook address, encodes a report and posts it from a thread made for that one send.
 * Address and body are settled on the calling thread, so the report is no longer needed once
 * `sendFeedback` returns. The thread owns the request and the completion, and turns a transport
 * failure or an HTTP status into an `Error`.
 */
#include "shared/kit/FeedbackService.h"
#include "platform/WorkQueue.h"

#include "platform/URLSession.h"
#include "platform/UserDefaults.h"
#include "shared/kit/AppBundle.h"
#include "shared/kit/Orvanta.h"

#include <thread>

namespace {

constexpr std::chrono::seconds kTimeout{15};

// An address with a host part whose scheme is https in any case.
std::optional<std::string> acceptable(const std::optional<std::string>& text) {
    constexpr std::string_view scheme = "https://";
    // The text must be longer than the 8 characters of the scheme, which refuses a bare scheme and
    // also lets the loop below index without a bounds check.
    if (!text || text->size() <= scheme.size() || text->find_first_of(" \t\r\n") != std::string::npos) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        // The cast is needed because `std::tolower` is undefined for negative values, which a
        // plain `char` from non-ASCII text can have.
        if (std::tolower(static_cast<unsigned char>((*text)[i])) != scheme[i]) {
            return std::nullopt;
        }
    }
    return text;
}

std::string failureMessage(platform::URLFailure failure) {
    switch (failure) {
    case platform::URLFailure::notHTTPS:
        return "The address is not a secure web address.";
    case platform::URLFailure::timedOut:
        return "The request timed out.";
    case platform::URLFailure::bodyTooLarge:
        return "The answer was too large.";
    case platform::URLFailure::tooManyRedirects:
        return "Too many redirects.";
    case platform::URLFailure::cancelled:
        return "The request was cancelled.";
    case platform::URLFailure::network:
        // Leaves the switch for the general message at the end.
        break;
    }
    return "The server could not be reached.";
}

} // namespace

FeedbackService& FeedbackService::shared() {
    static FeedbackService* const service = new FeedbackService;
    return *service;
}

// The first acceptable address wins. A refused one counts as absent, so a configured plain http
// address doesn't end the search but passes it on to the next source.
std::optional<std::string> FeedbackService::endpointURL() const {
    const OrvantaConfig config = Orvanta::config();
    if (auto url = acceptable(config.feedbackWebhookURL)) {
        return url;
    }
    if (Orvanta::isRunningTests()) {
        if (auto url = acceptable(
                platform::UserDefaults::standard()->stringValue(config.debugFeedbackEndpointDefaultsKey()))) {
            return url;
        }
    }
    return acceptable(AppBundle::main().infoString("FeedbackWebhookURL"));
}

void FeedbackService::sendFeedback(const FeedbackReport& report, Completion completion) const {
    const auto endpoint = endpointURL();
    if (!endpoint) {
        completion(Error{"FeedbackService", -1, "Feedback endpoint is not configured."});
        return;
    }
    auto body = report.encoded();
    if (!body) {
        completion(Error{"FeedbackService", -2, "Failed to encode feedback report."});
        return;
    }
    platform::URLRequest request;
    request.url = *endpoint;
    request.postBody = std::move(*body);
    request.headers = {"Content-Type: application/json"};
    request.stallTimeout = kTimeout;
    request.totalTimeout = kTimeout;
    request.certificateAuthorityFile = Orvanta::testCertificateAuthorityFile();
    // Both values are moved into the thread because it is detached and may outlive this call and
    // its locals.
    std::thread([request = std::move(request), completion = std::move(completion)] {
        platform::nameCurrentThread("Feedback");
        const platform::URLResult result = platform::fetch(request);
        if (result.failure) {
            completion(
                Error{"URLSession", static_cast<long>(*result.failure), failureMessage(*result.failure)});
        } else if (!result.isSuccess()) {
            completion(Error{"FeedbackService", result.statusCode,
                             "Server returned status code " + std::to_string(result.statusCode)});
        } else {
            completion(std::nullopt);
        }
    }).detach();
}
