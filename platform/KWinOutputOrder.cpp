#include "platform/KWinOutputOrder.h"

#include "platform/WaylandStageShell.h"
#include "platform/protocols/kde-output-order-v1-client-protocol.h"

#include <QGuiApplication>

#include <wayland-client.h>

#include <cstring>

namespace platform {

struct KWinOutputOrder::Listeners {
    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t /*version*/) {
        auto* self = static_cast<KWinOutputOrder*>(data);
        if (self->order_ == nullptr && std::strcmp(interface, kde_output_order_v1_interface.name) == 0) {
            self->order_ = static_cast<kde_output_order_v1*>(
                wl_registry_bind(registry, name, &kde_output_order_v1_interface, 1));
            kde_output_order_v1_add_listener(self->order_, &orderListener, self);
        }
    }
    static void globalRemove(void*, wl_registry*, std::uint32_t) {}

    static void output(void* data, kde_output_order_v1*, const char* name) {
        static_cast<KWinOutputOrder*>(data)->coming_.emplace_back(name != nullptr ? name : "");
    }
    static void done(void* data, kde_output_order_v1*) {
        auto* self = static_cast<KWinOutputOrder*>(data);
        self->names_ = std::move(self->coming_);
        self->coming_.clear();
        if (self->changed_) {
            self->changed_(self->names_);
        }
    }

    static constexpr wl_registry_listener registryListener{global, globalRemove};
    static constexpr kde_output_order_v1_listener orderListener{output, done};
};

std::unique_ptr<KWinOutputOrder> KWinOutputOrder::make(Handler changed) {
    std::unique_ptr<KWinOutputOrder> made;
    wl_display* display = qtWaylandDisplay();
    if (display == nullptr) {
        return made;
    }
    made.reset(new KWinOutputOrder(std::move(changed)));
    // On the default queue, which Qt dispatches on the main thread: the globals, and then the order,
    // come without a wait here.
    made->registry_ = wl_display_get_registry(display);
    wl_registry_add_listener(made->registry_, &Listeners::registryListener, made.get());
    wl_display_flush(display);
    return made;
}

KWinOutputOrder::~KWinOutputOrder() {
    // At exit Qt's connection may be gone already: nothing is sent then.
    if (QGuiApplication::instance() == nullptr) {
        return;
    }
    if (order_ != nullptr) {
        kde_output_order_v1_destroy(order_);
    }
    if (registry_ != nullptr) {
        wl_registry_destroy(registry_);
    }
}

} // namespace platform
