#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct wl_registry;
struct kde_output_order_v1;

namespace platform {

// KWin's order of its outputs on Wayland, the primary one first, by output name (as Qt names its
// screens), on Qt's own connection. A Wayland client is told no primary screen otherwise, and Plasma
// numbers its screens in this order. Main thread.
class KWinOutputOrder {
public:
    using Handler = std::function<void(const std::vector<std::string>& names)>;
    // None off Wayland. `changed` runs on the main thread with each order the compositor sends (none
    // where it has no such order).
    static std::unique_ptr<KWinOutputOrder> make(Handler changed);
    ~KWinOutputOrder();
    KWinOutputOrder(const KWinOutputOrder&) = delete;
    KWinOutputOrder& operator=(const KWinOutputOrder&) = delete;

    // The last order sent; empty before the first.
    const std::vector<std::string>& names() const { return names_; }

private:
    explicit KWinOutputOrder(Handler changed) : changed_(std::move(changed)) {}
    struct Listeners;

    Handler changed_;
    wl_registry* registry_ = nullptr;
    kde_output_order_v1* order_ = nullptr;
    std::vector<std::string> coming_;
    std::vector<std::string> names_;
};

} // namespace platform
