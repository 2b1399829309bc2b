#pragma once

#include "shared/kit/FeedbackReport.h"

#include <functional>
#include <optional>
#include <string>

// Sends feedback reports to the maker's webhook over HTTPS. The address is the configuration's
// feedbackWebhookURL, else (in test mode only) the user-defaults text under the configuration's
// debugFeedbackEndpointDefaultsKey, else Info.json's "FeedbackWebhookURL"; only https addresses count.
//
// Any thread. Several sends may run at once.
class FeedbackService {
public:
    struct Error {
        std::string domain; // "FeedbackService", or "URLSession" for a transport failure
        long code =
            0; // -1 no endpoint, -2 not encodable, else the HTTP status; for a transport failure its kind
        std::string message;
    };
    // None on success.
    using Completion = std::function<void(std::optional<Error>)>;

    static FeedbackService& shared();

    std::optional<std::string> endpointURL() const;
    // Returns at once. `completion` is called exactly once: on the calling thread for errors -1 and
    // -2, otherwise on a thread of the send's own.
    void sendFeedback(const FeedbackReport& report, Completion completion) const;

private:
    FeedbackService() = default;
};
