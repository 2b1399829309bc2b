// The desktop's windows on X11, through xcb: the window list of the current workspace, the window at a
// point, the pointer, XInput 2 raw button events and the active-window and mapping watch.
#include "platform/Desktop.h"

#include "platform/XcbSupport.h"

#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcbext.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace platform {

using xcb::cardinalsOf;
using xcb::OwnConnection;
using xcb::ReplyPtr;

namespace {

enum class Atom {
    clientListStacking,
    currentDesktop,
    wmDesktop,
    type,
    typeDesktop,
    typeDock,
    typeNotification,
    typeTooltip,
    typePopupMenu,
    typeDropdownMenu,
    typeCombo,
    typeDnd,
    state,
    stateHidden,
    stateAbove,
    stateBelow,
    opacity,
    pid,
    frameExtents,
    wmState,
    activeWindow,
    count
};

constexpr std::array<std::string_view, static_cast<std::size_t>(Atom::count)> kAtomNames = {
    "_NET_CLIENT_LIST_STACKING",
    "_NET_CURRENT_DESKTOP",
    "_NET_WM_DESKTOP",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_WM_WINDOW_TYPE_DOCK",
    "_NET_WM_WINDOW_TYPE_NOTIFICATION",
    "_NET_WM_WINDOW_TYPE_TOOLTIP",
    "_NET_WM_WINDOW_TYPE_POPUP_MENU",
    "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
    "_NET_WM_WINDOW_TYPE_COMBO",
    "_NET_WM_WINDOW_TYPE_DND",
    "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_STATE_ABOVE",
    "_NET_WM_STATE_BELOW",
    "_NET_WM_WINDOW_OPACITY",
    "_NET_WM_PID",
    "_NET_FRAME_EXTENTS",
    "WM_STATE",
    "_NET_ACTIVE_WINDOW"};

using Atoms = xcb::AtomTable<Atom, kAtomNames>;

bool has(const std::vector<std::uint32_t>& values, xcb_atom_t atom) {
    return atom != XCB_ATOM_NONE && std::find(values.begin(), values.end(), atom) != values.end();
}

std::int64_t layerOf(const Atoms& atoms, const std::vector<std::uint32_t>& types,
                     const std::vector<std::uint32_t>& states, bool overrideRedirect) {
    if (has(types, atoms[Atom::typeDesktop])) {
        return desktopLayer;
    }
    if (overrideRedirect) {
        return popupLayer;
    }
    for (Atom popup : {Atom::typeNotification, Atom::typeTooltip, Atom::typePopupMenu, Atom::typeDropdownMenu,
                       Atom::typeCombo, Atom::typeDnd}) {
        if (has(types, atoms[popup])) {
            return popupLayer;
        }
    }
    if (has(types, atoms[Atom::typeDock])) {
        return dockLayer;
    }
    if (has(states, atoms[Atom::stateAbove])) {
        return floatingLayer;
    }
    if (has(states, atoms[Atom::stateBelow])) {
        return belowLayer;
    }
    return normalLayer;
}

xcb_get_property_cookie_t ask(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                              xcb_atom_t type) {
    return xcb_get_property(connection, 0, window, property, type, 0, 64);
}

std::vector<std::uint32_t> answer(xcb_connection_t* connection, xcb_get_property_cookie_t cookie,
                                  xcb_atom_t type) {
    ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
    return cardinalsOf(reply.get(), type);
}

// The windows to list: the window manager's stacking list, else the root's children.
std::vector<xcb_window_t> stackedWindows(xcb_connection_t* connection, xcb_window_t root,
                                         const Atoms& atoms) {
    auto cookie = ask(connection, root, atoms[Atom::clientListStacking], XCB_ATOM_WINDOW);
    ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
    if (reply && reply->type == XCB_ATOM_WINDOW) {
        const std::vector<std::uint32_t> all =
            xcb::readCardinals(connection, root, atoms[Atom::clientListStacking], XCB_ATOM_WINDOW);
        return std::vector<xcb_window_t>(all.begin(), all.end());
    }
    ReplyPtr<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    if (!tree) {
        return {};
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return std::vector<xcb_window_t>(children, children + xcb_query_tree_children_length(tree.get()));
}

// The client window inside a top-level (the one that carries WM_STATE), else the window itself.
xcb_window_t clientOf(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t wmState, int depth = 0) {
    auto cookie = xcb_get_property(connection, 0, window, wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0);
    ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
    if (reply && reply->type != XCB_ATOM_NONE) {
        return window;
    }
    if (depth >= 3) {
        return XCB_NONE;
    }
    ReplyPtr<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    if (!tree) {
        return XCB_NONE;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i) {
        if (const xcb_window_t found = clientOf(connection, children[i], wmState, depth + 1)) {
            return found;
        }
    }
    return depth == 0 ? window : XCB_NONE;
}

} // namespace

std::optional<std::vector<DesktopWindowInfo>> copyOnScreenWindowList(double scale) {
    OwnConnection own;
    if (own.connection == nullptr || own.root == XCB_NONE) {
        return std::nullopt;
    }
    xcb_connection_t* c = own.connection;
    const Atoms atoms(c);
    scale = scale > 0 ? scale : 1;
    const std::vector<xcb_window_t> windows = stackedWindows(c, own.root, atoms);
    const std::vector<std::uint32_t> current =
        xcb::readCardinals(c, own.root, atoms[Atom::currentDesktop], XCB_ATOM_CARDINAL);

    // Every request first, then the replies: one round trip for the whole list.
    struct Pending {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
        xcb_get_property_cookie_t desktop, type, state, opacity, pid, extents;
    };
    std::vector<Pending> pending;
    pending.reserve(windows.size());
    for (xcb_window_t w : windows) {
        pending.push_back({xcb_get_window_attributes(c, w), xcb_get_geometry(c, w),
                           xcb_translate_coordinates(c, w, own.root, 0, 0),
                           ask(c, w, atoms[Atom::wmDesktop], XCB_ATOM_CARDINAL),
                           ask(c, w, atoms[Atom::type], XCB_ATOM_ATOM),
                           ask(c, w, atoms[Atom::state], XCB_ATOM_ATOM),
                           ask(c, w, atoms[Atom::opacity], XCB_ATOM_CARDINAL),
                           ask(c, w, atoms[Atom::pid], XCB_ATOM_CARDINAL),
                           ask(c, w, atoms[Atom::frameExtents], XCB_ATOM_CARDINAL)});
    }
    std::vector<DesktopWindowInfo> list;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const Pending& p = pending[i];
        ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, p.attributes, nullptr));
        ReplyPtr<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, p.geometry, nullptr));
        ReplyPtr<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(c, p.origin, nullptr));
        const auto desktop = answer(c, p.desktop, XCB_ATOM_CARDINAL);
        const auto types = answer(c, p.type, XCB_ATOM_ATOM);
        const auto states = answer(c, p.state, XCB_ATOM_ATOM);
        const auto opacity = answer(c, p.opacity, XCB_ATOM_CARDINAL);
        const auto pid = answer(c, p.pid, XCB_ATOM_CARDINAL);
        const auto extents = answer(c, p.extents, XCB_ATOM_CARDINAL);
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
            attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY) {
            continue;
        }
        if (has(types, atoms[Atom::typeDesktop]) || has(states, atoms[Atom::stateHidden])) {
            continue;
        }
        if (!desktop.empty() && !current.empty() && desktop.front() != 0xFFFFFFFFu &&
            desktop.front() != current.front()) {
            continue;
        }
        DesktopWindowInfo info;
        info.windowNumber = windows[i];
        info.layer = layerOf(atoms, types, states, attributes->override_redirect != 0);
        if (!pid.empty()) {
            info.ownerPID = pid.front();
        }
        if (!opacity.empty()) {
            info.alpha = static_cast<double>(opacity.front()) / 0xFFFFFFFFu;
        }
        if (geometry && origin) {
            const double left = extents.size() == 4 ? extents[0] : 0;
            const double right = extents.size() == 4 ? extents[1] : 0;
            const double top = extents.size() == 4 ? extents[2] : 0;
            const double bottom = extents.size() == 4 ? extents[3] : 0;
            const double border = geometry->border_width;
            info.bounds =
                DesktopRect{(origin->dst_x - border - left) / scale, (origin->dst_y - border - top) / scale,
                            (geometry->width + 2 * border + left + right) / scale,
                            (geometry->height + 2 * border + top + bottom) / scale};
        }
        list.push_back(info);
    }
    return list;
}

DesktopWindowAtPoint topmostWindowAt(DesktopPoint point, double scale) {
    xcb_connection_t* c = xcb::qtConnection();
    if (c == nullptr) {
        return {};
    }
    const xcb_window_t root = xcb::firstRoot(c);
    scale = scale > 0 ? scale : 1;
    const auto x = static_cast<std::int16_t>(std::clamp(point.x * scale, -32768.0, 32767.0));
    const auto y = static_cast<std::int16_t>(std::clamp(point.y * scale, -32768.0, 32767.0));
    ReplyPtr<xcb_translate_coordinates_reply_t> reply(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, root, root, x, y), nullptr));
    if (!reply || reply->child == XCB_NONE) {
        return {};
    }
    return {reply->child, clientOf(c, reply->child, xcb::internAtom(c, "WM_STATE"))};
}

std::optional<std::int64_t> windowLayer(std::uint32_t window) {
    xcb_connection_t* c = xcb::qtConnection();
    if (c == nullptr || window == XCB_NONE) {
        return std::nullopt;
    }
    const Atoms atoms(c);
    const xcb_window_t client = clientOf(c, window, atoms[Atom::wmState]);
    ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    if (!attributes || client == XCB_NONE) {
        return std::nullopt;
    }
    const auto typeCookie = ask(c, client, atoms[Atom::type], XCB_ATOM_ATOM);
    const auto stateCookie = ask(c, client, atoms[Atom::state], XCB_ATOM_ATOM);
    const auto types = answer(c, typeCookie, XCB_ATOM_ATOM);
    const auto states = answer(c, stateCookie, XCB_ATOM_ATOM);
    return layerOf(atoms, types, states, attributes->override_redirect != 0);
}

namespace {

PointerState pointerState(std::int16_t rootX, std::int16_t rootY, std::uint16_t mask, double scale) {
    scale = scale > 0 ? scale : 1;
    PointerState state;
    state.position = {rootX / scale, rootY / scale};
    state.leftButton = (mask & XCB_KEY_BUT_MASK_BUTTON_1) != 0;
    state.altKey = (mask & XCB_KEY_BUT_MASK_MOD_1) != 0;
    return state;
}

} // namespace

std::optional<PointerState> queryPointer(double scale) {
    xcb_connection_t* c = xcb::qtConnection();
    if (c == nullptr) {
        return std::nullopt;
    }
    ReplyPtr<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, xcb::firstRoot(c)), nullptr));
    if (!reply) {
        return std::nullopt;
    }
    return pointerState(reply->root_x, reply->root_y, reply->mask, scale);
}

PointerPoll::~PointerPoll() {
    discardPending();
}

void PointerPoll::discardPending() {
    // Qt's connection closes with the application, and a query out on it goes with it.
    if (pending_ && connection_ != nullptr && connection_ == xcb::qtConnection()) {
        xcb_discard_reply(connection_, *pending_);
    }
    pending_.reset();
}

std::optional<PointerState> PointerPoll::latest(double scale) const {
    if (!reading_) {
        return std::nullopt;
    }
    return pointerState(reading_->rootX, reading_->rootY, reading_->mask, scale);
}

void PointerPoll::reset() {
    discardPending();
    reading_.reset();
}

std::optional<PointerState> PointerPoll::poll(double scale) {
    xcb_connection_t* c = xcb::qtConnection();
    if (c != connection_) {
        reset();
        connection_ = c;
    }
    if (c == nullptr) {
        return std::nullopt;
    }
    if (pending_) {
        void* answer = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (xcb_poll_for_reply(c, *pending_, &answer, &error) == 0) {
            return latest(scale);
        }
        pending_.reset();
        ReplyPtr<xcb_query_pointer_reply_t> reply(static_cast<xcb_query_pointer_reply_t*>(answer));
        std::free(error);
        if (reply) {
            reading_ = Reading{reply->root_x, reply->root_y, reply->mask};
        } else {
            reading_.reset();
        }
    }
    if (xcb_connection_has_error(c) == 0) {
        pending_ = xcb_query_pointer(c, xcb::firstRoot(c)).sequence;
        xcb_flush(c);
    }
    return latest(scale);
}

namespace {

// Events of a connection of our own, read on the main thread as they arrive.
class EventReader {
public:
    using Handler = std::function<void(const xcb_generic_event_t&)>;
    void start(Handler handler) {
        handler_ = std::move(handler);
        notifier_ =
            std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(own.connection), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { drain(); });
        drain();
    }
    OwnConnection own;

private:
    void drain() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(own.connection)) {
            handler_(*event);
            std::free(event);
        }
        if (xcb_connection_has_error(own.connection) != 0) {
            notifier_->setEnabled(false);
        }
    }
    Handler handler_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

class XInputButtonMonitor final : public DesktopButtonMonitor {
public:
    explicit XInputButtonMonitor(std::function<void(DesktopButtonEvent)> handler)
        : handler_(std::move(handler)) {}

    bool start() {
        xcb_connection_t* c = reader_.own.connection;
        if (c == nullptr) {
            return false;
        }
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_input_id);
        if (extension == nullptr || extension->present == 0) {
            return false;
        }
        opcode_ = extension->major_opcode;
        ReplyPtr<xcb_input_xi_query_version_reply_t> version(
            xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
        if (!version || version->major_version < 2) {
            return false;
        }
        struct {
            xcb_input_event_mask_t head;
            std::uint32_t bits;
        } mask{};
        mask.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
        mask.head.mask_len = 1;
        mask.bits = XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE;
        xcb_input_xi_select_events(c, reader_.own.root, 1, &mask.head);
        xcb_flush(c);
        reader_.start([this](const xcb_generic_event_t& event) { handle(event); });
        return true;
    }

private:
    void handle(const xcb_generic_event_t& event) {
        if ((event.response_type & 0x7f) != XCB_GE_GENERIC) {
            return;
        }
        const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
        if (generic.extension != opcode_) {
            return;
        }
        const auto& raw = reinterpret_cast<const xcb_input_raw_button_press_event_t&>(event);
        const bool press = generic.event_type == XCB_INPUT_RAW_BUTTON_PRESS;
        const bool release = generic.event_type == XCB_INPUT_RAW_BUTTON_RELEASE;
        if (raw.detail == 1 && press) {
            handler_(DesktopButtonEvent::leftDown);
        } else if (raw.detail == 1 && release) {
            handler_(DesktopButtonEvent::leftUp);
        } else if (raw.detail == 3 && press) {
            handler_(DesktopButtonEvent::rightDown);
        }
    }

    std::function<void(DesktopButtonEvent)> handler_;
    EventReader reader_;
    std::uint8_t opcode_ = 0;
};

class X11ActivityWatch final : public DesktopActivityWatch {
public:
    explicit X11ActivityWatch(DesktopActivityEvents events) : events_(std::move(events)) {
        xcb_connection_t* c = reader_.own.connection;
        if (c == nullptr) {
            return;
        }
        atoms_ = std::make_unique<Atoms>(c);
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, reader_.own.root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c);
        timer_.setSingleShot(true);
        timer_.setInterval(100);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (events_.visibilityChanged) {
                events_.visibilityChanged();
            }
        });
        reader_.start([this](const xcb_generic_event_t& event) { handle(event); });
    }

private:
    void handle(const xcb_generic_event_t& event) {
        switch (event.response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            if (notify.atom == (*atoms_)[Atom::activeWindow] && events_.activated) {
                events_.activated(activePID());
            } else if (notify.atom == (*atoms_)[Atom::currentDesktop] && events_.workspaceChanged) {
                events_.workspaceChanged();
            }
            break;
        }
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY:
            if (!timer_.isActive()) {
                timer_.start();
            }
            break;
        default:
            break;
        }
    }

    std::optional<std::int64_t> activePID() {
        xcb_connection_t* c = reader_.own.connection;
        const auto active =
            xcb::readCardinals(c, reader_.own.root, (*atoms_)[Atom::activeWindow], XCB_ATOM_WINDOW);
        if (active.empty() || active.front() == XCB_NONE) {
            return std::nullopt;
        }
        const auto pid = xcb::readCardinals(c, active.front(), (*atoms_)[Atom::pid], XCB_ATOM_CARDINAL);
        return pid.empty() ? std::nullopt : std::optional<std::int64_t>(pid.front());
    }

    DesktopActivityEvents events_;
    EventReader reader_;
    std::unique_ptr<Atoms> atoms_;
    QTimer timer_;
};

} // namespace

std::unique_ptr<DesktopButtonMonitor> monitorDesktopButtons(std::function<void(DesktopButtonEvent)> handler) {
    auto monitor = std::make_unique<XInputButtonMonitor>(std::move(handler));
    if (!monitor->start()) {
        return nullptr;
    }
    return monitor;
}

std::unique_ptr<DesktopActivityWatch> watchDesktopActivity(DesktopActivityEvents events) {
    return std::make_unique<X11ActivityWatch>(std::move(events));
}

} // namespace platform
