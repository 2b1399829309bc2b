/*
 * Keeps the list of monitors that an object on GNOME Shell's bus connection reports as covered,
 * and hands on the pointer events it signals. The constructor asks for the session bus; onBus then
 * watches the shell's name, and each new owner is subscribed to and asked for the current list.
 * Answers and change signals meet in set(), which calls back only when the list differs. GLib
 * callbacks hold a plain pointer to State, so State counts its open calls and can outlive the
 * coverage object until the last one is answered. The callbacks need a running GLib main context.
 */
#include "platform/GnomeShellCoverage.h"

#include <gio/gio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

namespace platform {
namespace {

constexpr const char* kShellName = "org.gnome.Shell";
constexpr const char* kPath = "/com/nimbrel/StageBackground";
constexpr const char* kInterface = "com.nimbrel.StageBackground";
constexpr const char* kProperty = "CoveredMonitors";
constexpr const char* kPointerSignal = "Pointer";
// Entries past the 64th are ignored, which bounds the list whatever the message holds.
constexpr gsize kMonitorLimit = 64;

} // namespace

struct GnomeShellCoverage::State {
    // Frees only the references: the watch and the subscriptions must have ended before, since
    // their callbacks would use this state. The bus is null if the connection never came.
    ~State() {
        if (bus != nullptr) {
            g_object_unref(bus);
        }
        g_object_unref(cancellable);
    }

    std::function<void()> changed;
    std::function<void(const ShellPointerEvent&)> pointer;
    // Shared by every asynchronous call here, so one cancel reaches all of them.
    GCancellable* cancellable = g_cancellable_new();
    GDBusConnection* bus = nullptr;
    guint watch = 0;
    guint subscription = 0;
    guint pointerSubscription = 0;
    std::string owner; // the unique name of org.gnome.Shell's owner; empty while there is none
    std::vector<ShellMonitorRect> covered;
    int pending = 0;       // asynchronous calls whose answer is still to come
    bool orphaned = false; // the coverage is gone; the state goes with the last answer

    // Counts an answer in; true when the state is still wanted (else it may be gone on return).
    static bool answered(State* state) {
        // If the coverage goes with two calls open, the first answer takes pending from 2 to 1 and
        // the second to 0, which deletes the state. A caller that gets false must not touch the
        // state again.
        --state->pending;
        if (!state->orphaned) {
            return true;
        }
        if (state->pending == 0) {
            delete state;
        }
        return false;
    }

    // The comparison goes by position, so the same monitors in another order count as a change.
    // The list is stored before the callback runs, so a handler that calls covers() sees the new
    // one.
    void set(std::vector<ShellMonitorRect> monitors) {
        const bool same =
            monitors.size() == covered.size() &&
            std::equal(monitors.begin(), monitors.end(), covered.begin(),
                       [](const ShellMonitorRect& a, const ShellMonitorRect& b) {
                           return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
                       });
        if (!same) {
            covered = std::move(monitors);
            if (changed) {
                changed();
            }
        }
    }

    // An a(iiii) of monitors; anything else reads as none.
    static std::vector<ShellMonitorRect> monitorsIn(GVariant* value) {
        // The type is checked first because unpacking needs a matching format. Rectangles without
        // a positive width and height are dropped, as no point lies in them.
        std::vector<ShellMonitorRect> monitors;
        if (value == nullptr || !g_variant_is_of_type(value, G_VARIANT_TYPE("a(iiii)"))) {
            return monitors;
        }
        const gsize count = std::min(g_variant_n_children(value), kMonitorLimit);
        for (gsize i = 0; i < count; ++i) {
            gint32 x = 0;
            gint32 y = 0;
            gint32 width = 0;
            gint32 height = 0;
            g_variant_get_child(value, i, "(iiii)", &x, &y, &width, &height);
            if (width > 0 && height > 0) {
                monitors.push_back({x, y, width, height});
            }
        }
        return monitors;
    }

    // The call goes to the owner's unique name, so the answer comes from the same process whose
    // signals are heard. Each call raises pending once, and onFetched lowers it once, also after a
    // timeout (5000 ms) or a cancel.
    void fetch() {
        ++pending;
        g_dbus_connection_call(bus, owner.c_str(), kPath, "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", kInterface, kProperty), G_VARIANT_TYPE("(v)"),
                               G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, cancellable, onFetched, this);
    }

    static void onFetched(GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        // The result is taken before answered() runs, because the state may be deleted there. From
        // then on the early exit uses only local values and frees whichever of reply and error is
        // set.
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (!answered(static_cast<State*>(data))) {
            g_clear_error(&error);
            if (reply != nullptr) {
                g_variant_unref(reply);
            }
            return;
        }
        if (reply == nullptr) {
            // The extension isn't there (yet): nothing is covered.
            g_error_free(error);
            static_cast<State*>(data)->set({});
            return;
        }
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        static_cast<State*>(data)->set(monitorsIn(value));
        g_variant_unref(value);
        g_variant_unref(reply);
    }

    static void onSignal(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*,
                         GVariant* parameters, gpointer data) {
        auto* state = static_cast<State*>(data);
        // Drops signals that do not come from the current owner, and checks the type before
        // unpacking.
        if (state->owner.empty() || sender == nullptr || state->owner != sender ||
            !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) {
            return;
        }
        const gchar* interface = nullptr;
        GVariant* changedProperties = nullptr;
        const gchar** invalidated = nullptr;
        // The interface name is borrowed from parameters, the dictionary is a new reference, and
        // of the string list only the array itself is allocated. That is why the end frees the
        // array with g_free and leaves its strings alone.
        g_variant_get(parameters, "(&s@a{sv}^a&s)", &interface, &changedProperties, &invalidated);
        if (g_strcmp0(interface, kInterface) == 0) {
            if (GVariant* value =
                    g_variant_lookup_value(changedProperties, kProperty, G_VARIANT_TYPE("a(iiii)"))) {
                state->set(monitorsIn(value));
                g_variant_unref(value);
            } else if (invalidated != nullptr && g_strv_contains(invalidated, kProperty)) {
                state->fetch();
            }
        }
        g_free(invalidated);
        g_variant_unref(changedProperties);
    }

    static void onPointer(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer data) {
        auto* state = static_cast<State*>(data);
        if (!state->pointer || state->owner.empty() || sender == nullptr || state->owner != sender ||
            !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sdd)"))) {
            return;
        }
        const gchar* kind = nullptr;
        ShellPointerEvent event;
        g_variant_get(parameters, "(&sdd)", &kind, &event.x, &event.y);
        static const std::pair<const char*, ShellPointerEvent::Kind> kinds[] = {
            {"motion", ShellPointerEvent::Kind::motion},
            {"leftDown", ShellPointerEvent::Kind::leftDown},
            {"leftUp", ShellPointerEvent::Kind::leftUp},
            {"rightDown", ShellPointerEvent::Kind::rightDown},
        };
        const auto known = std::find_if(std::begin(kinds), std::end(kinds),
                                        [&](const auto& k) { return std::strcmp(k.first, kind) == 0; });
        // Unknown kinds and coordinates that are NaN or infinite never reach the handler.
        if (known == std::end(kinds) || !std::isfinite(event.x) || !std::isfinite(event.y)) {
            return;
        }
        event.kind = known->second;
        state->pointer(event);
    }

    // The name can pass from one owner to the next, so old subscriptions are dropped first. The
    // owner is set before the fetch, which uses it as the destination. Subscribing comes before
    // fetching so that a change between the two is not missed.
    static void onAppeared(GDBusConnection*, const gchar*, const gchar* nameOwner, gpointer data) {
        auto* state = static_cast<State*>(data);
        state->unsubscribe();
        state->owner = nameOwner;
        // The namespace flag also matches interface names that continue kInterface after a dot, so
        // onSignal still compares the full name.
        state->subscription = g_dbus_connection_signal_subscribe(
            state->bus, nameOwner, "org.freedesktop.DBus.Properties", "PropertiesChanged", kPath, kInterface,
            G_DBUS_SIGNAL_FLAGS_MATCH_ARG0_NAMESPACE, onSignal, state, nullptr);
        state->pointerSubscription =
            g_dbus_connection_signal_subscribe(state->bus, nameOwner, kInterface, kPointerSignal, kPath,
                                               nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onPointer, state, nullptr);
        state->fetch();
    }

    // Also runs when the shell is not on the bus at the start; then there is nothing to
    // unsubscribe and the empty list is no change.
    static void onVanished(GDBusConnection*, const gchar*, gpointer data) {
        auto* state = static_cast<State*>(data);
        state->unsubscribe();
        state->owner.clear();
        state->set({});
    }

    static void onBus(GObject*, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        GDBusConnection* bus = g_bus_get_finish(result, &error);
        auto* state = static_cast<State*>(data);
        // answered() must come first: the call has to be counted even when it failed. On this path
        // the state may be gone, so only the local bus and error are released. After a failure no
        // name is watched and the list stays empty.
        if (!answered(state) || bus == nullptr) {
            g_clear_error(&error);
            if (bus != nullptr) {
                g_object_unref(bus);
            }
            return;
        }
        // Takes over the reference from g_bus_get_finish; the destructor of State gives it back.
        state->bus = bus;
        state->watch = g_bus_watch_name_on_connection(bus, kShellName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                      onAppeared, onVanished, state, nullptr);
    }

    // The ids are reset to 0, so a second call does nothing, and a null bus is never used, since
    // without it there are no ids.
    void unsubscribe() {
        if (subscription != 0) {
            g_dbus_connection_signal_unsubscribe(bus, subscription);
            subscription = 0;
        }
        if (pointerSubscription != 0) {
            g_dbus_connection_signal_unsubscribe(bus, pointerSubscription);
            pointerSubscription = 0;
        }
    }
};

GnomeShellCoverage::GnomeShellCoverage(std::function<void()> changed,
                                       std::function<void(const ShellPointerEvent&)> pointer)
    : state_(std::make_unique<State>()) {
    state_->changed = std::move(changed);
    state_->pointer = std::move(pointer);
    // Counted before the call starts, so the state is kept if the coverage is destroyed before the
    // bus arrives.
    ++state_->pending;
    g_bus_get(G_BUS_TYPE_SESSION, state_->cancellable, State::onBus, state_.get());
}

GnomeShellCoverage::~GnomeShellCoverage() {
    // The callbacks are cleared and the state marked as orphaned before the cancel, so no late
    // answer reaches the owner. Watch and subscriptions end here too, as pending does not count
    // them. With no call open, the unique pointer deletes the state as usual.
    state_->changed = nullptr;
    state_->pointer = nullptr;
    state_->orphaned = true;
    g_cancellable_cancel(state_->cancellable);
    if (state_->watch != 0) {
        g_bus_unwatch_name(state_->watch);
        state_->watch = 0;
    }
    state_->unsubscribe();
    // The calls in flight answer later (cancelled), and the last of them lets the state go.
    if (state_->pending > 0) {
        // From here answered() owns the state.
        state_.release();
    }
}

// A monitor counts as covered when its centre lies in a reported rectangle, so slightly different
// sizes still match. For {1920, 0, 1920, 1080} the centre is (2880, 540): {0, 0, 1920, 1080} ends
// at 1920 and misses it, {1920, 0, 1920, 1080} holds it. Right and bottom edges are exclusive, so
// neighbours do not both claim a shared edge.
bool GnomeShellCoverage::covers(const ShellMonitorRect& monitor) const {
    const long midX = long(monitor.x) + monitor.width / 2;
    const long midY = long(monitor.y) + monitor.height / 2;
    for (const ShellMonitorRect& r : state_->covered) {
        if (midX >= r.x && midX < long(r.x) + r.width && midY >= r.y && midY < long(r.y) + r.height) {
            return true;
        }
    }
    return false;
}

// The reference lasts as long as this object, but its contents are replaced by the next change;
// copy the list to keep it.
const std::vector<ShellMonitorRect>& GnomeShellCoverage::coveredMonitors() const {
    return state_->covered;
}

} // namespace platform
