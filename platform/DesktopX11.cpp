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
#include <cctype>
#include <deque>
#include <map>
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

std::optional<std::vector<WindowAtPointAnswer>> windowsAtPoints(const std::vector<DesktopPoint>& points,
                                                                double scale) {
    OwnConnection own;
    if (own.connection == nullptr || own.root == XCB_NONE) {
        return std::nullopt;
    }
    xcb_connection_t* c = own.connection;
    const Atoms atoms(c);
    scale = scale > 0 ? scale : 1;
    // The windows at every point in one round trip, then each window's client and layer.
    std::vector<xcb_translate_coordinates_cookie_t> cookies;
    cookies.reserve(points.size());
    for (const DesktopPoint& point : points) {
        const auto x = static_cast<std::int16_t>(std::clamp(point.x * scale, -32768.0, 32767.0));
        const auto y = static_cast<std::int16_t>(std::clamp(point.y * scale, -32768.0, 32767.0));
        cookies.push_back(xcb_translate_coordinates(c, own.root, own.root, x, y));
    }
    const auto asked = std::chrono::steady_clock::now();
    std::vector<WindowAtPointAnswer> answers;
    std::map<xcb_window_t, std::pair<xcb_window_t, std::optional<std::int64_t>>> known;
    for (std::size_t i = 0; i < points.size(); ++i) {
        ReplyPtr<xcb_translate_coordinates_reply_t> reply(
            xcb_translate_coordinates_reply(c, cookies[i], nullptr));
        WindowAtPointAnswer result{points[i], asked, {}, std::nullopt};
        const xcb_window_t top = reply ? reply->child : XCB_NONE;
        if (top != XCB_NONE) {
            auto found = known.find(top);
            if (found == known.end()) {
                const xcb_window_t client = clientOf(c, top, atoms[Atom::wmState]);
                ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
                    xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, top), nullptr));
                std::optional<std::int64_t> layer;
                if (attributes && client != XCB_NONE) {
                    const auto typeCookie = ask(c, client, atoms[Atom::type], XCB_ATOM_ATOM);
                    const auto stateCookie = ask(c, client, atoms[Atom::state], XCB_ATOM_ATOM);
                    const auto types = answer(c, typeCookie, XCB_ATOM_ATOM);
                    const auto states = answer(c, stateCookie, XCB_ATOM_ATOM);
                    layer = layerOf(atoms, types, states, attributes->override_redirect != 0);
                }
                found = known.emplace(top, std::pair(attributes ? client : XCB_NONE, layer)).first;
            }
            result.hit = {top, found->second.first};
            result.layer = found->second.second;
        }
        answers.push_back(result);
    }
    return answers;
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

// A query runs in steps, each a batch of requests whose replies are taken once all have come: the atoms
// (once a connection), the child of the root at the point, the windows down to the one that carries
// WM_STATE (a level of the tree a step, as clientOf looks), then the client's type and states.
struct WindowAtPointPoll::Query {
    enum class Step { atoms, translate, tree, layer };
    // One window of the tree below the top-level, as far as it was read.
    struct Node {
        int depth = 0;
        bool hasWmState = false;
        bool treeRead = false;
        std::vector<xcb_window_t> children;
    };

    xcb_connection_t* connection = nullptr;
    DesktopPoint point;
    std::chrono::steady_clock::time_point asked;
    std::int16_t x = 0;
    std::int16_t y = 0;
    Step step = Step::translate;
    // The batch on the way: sequence numbers and the replies taken so far (null: an error, or none).
    std::vector<unsigned int> sequences;
    std::vector<void*> replies;
    std::size_t taken = 0;
    // The windows of the batch, for the tree step.
    std::vector<xcb_window_t> batchWindows;

    xcb_window_t top = XCB_NONE;
    bool overrideRedirect = false;
    bool attributesRead = false;
    std::map<xcb_window_t, Node> nodes;

    ~Query() { drop(); }

    void send(unsigned int sequence) {
        sequences.push_back(sequence);
        replies.push_back(nullptr);
    }
    // Whether every reply of the batch has come; takes those that have.
    bool takeReplies() {
        while (taken < sequences.size()) {
            void* reply = nullptr;
            xcb_generic_error_t* error = nullptr;
            if (xcb_poll_for_reply(connection, sequences[taken], &reply, &error) == 0) {
                return false;
            }
            std::free(error);
            replies[taken++] = reply;
        }
        return true;
    }
    void clearBatch() {
        for (void* reply : replies) {
            std::free(reply);
        }
        sequences.clear();
        replies.clear();
        taken = 0;
        batchWindows.clear();
    }
    // The replies not yet taken are left to the connection; those taken are freed.
    void drop() {
        // Qt's connection closes with the application, and a query out on it goes with it.
        if (connection == xcb::qtConnection()) {
            for (std::size_t i = taken; i < sequences.size(); ++i) {
                xcb_discard_reply(connection, sequences[i]);
            }
        }
        taken = sequences.size();
        clearBatch();
    }

    // clientOf over the nodes read.
    xcb_window_t clientOf(xcb_window_t window, int depth) const {
        const auto found = nodes.find(window);
        if (found == nodes.end()) {
            return XCB_NONE;
        }
        if (found->second.hasWmState) {
            return window;
        }
        if (depth >= 3 || !found->second.treeRead) {
            return XCB_NONE;
        }
        const std::vector<xcb_window_t>& children = found->second.children;
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            if (const xcb_window_t client = clientOf(*child, depth + 1)) {
                return client;
            }
        }
        return depth == 0 ? window : XCB_NONE;
    }

    void askLevel(const std::vector<xcb_window_t>& windows, const Atoms& atoms) {
        for (xcb_window_t w : windows) {
            batchWindows.push_back(w);
            send(xcb_get_property(connection, 0, w, atoms[Atom::wmState], XCB_GET_PROPERTY_TYPE_ANY, 0, 0)
                     .sequence);
            send(xcb_query_tree(connection, w).sequence);
        }
        if (!attributesRead) {
            send(xcb_get_window_attributes(connection, top).sequence);
        }
    }
};

WindowAtPointPoll::WindowAtPointPoll() = default;

WindowAtPointPoll::~WindowAtPointPoll() = default;

void WindowAtPointPoll::reset() {
    query_.reset();
    answer_.reset();
}

std::optional<WindowAtPointAnswer> WindowAtPointPoll::poll(DesktopPoint point, double scale) {
    xcb_connection_t* c = xcb::qtConnection();
    if (c == nullptr || xcb_connection_has_error(c) != 0) {
        query_.reset();
        answer_ = WindowAtPointAnswer{point, std::chrono::steady_clock::now(), {}, std::nullopt};
        return answer_;
    }
    if (query_ && query_->connection != c) {
        query_.reset();
    }
    if (atomsConnection_ != c) {
        atomsConnection_ = c;
        atoms_.clear();
    }
    std::optional<Atoms> interned;
    if (!atoms_.empty()) {
        interned.emplace();
        std::copy(atoms_.begin(), atoms_.end(), interned->values.begin());
    }
    const auto start = [&] {
        query_ = std::make_unique<Query>();
        Query& q = *query_;
        q.connection = c;
        q.point = point;
        q.asked = std::chrono::steady_clock::now();
        scale = scale > 0 ? scale : 1;
        q.x = static_cast<std::int16_t>(std::clamp(point.x * scale, -32768.0, 32767.0));
        q.y = static_cast<std::int16_t>(std::clamp(point.y * scale, -32768.0, 32767.0));
        if (!interned) {
            q.step = Query::Step::atoms;
            for (std::string_view name : kAtomNames) {
                q.send(xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()).sequence);
            }
        } else {
            const xcb_window_t root = xcb::firstRoot(c);
            q.send(xcb_translate_coordinates(c, root, root, q.x, q.y).sequence);
        }
        xcb_flush(c);
    };
    if (!query_) {
        start();
    }
    // Each batch whose replies have all come makes the next one, or the answer.
    while (query_ && query_->takeReplies()) {
        Query& q = *query_;
        const auto finish = [&](DesktopWindowAtPoint hit, std::optional<std::int64_t> layer) {
            answer_ = WindowAtPointAnswer{q.point, q.asked, hit, layer};
            query_.reset();
        };
        switch (q.step) {
        case Query::Step::atoms: {
            Atoms atoms;
            for (std::size_t i = 0; i < q.replies.size(); ++i) {
                const auto* reply = static_cast<const xcb_intern_atom_reply_t*>(q.replies[i]);
                atoms.values[i] = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
            }
            interned = atoms;
            atoms_.assign(atoms.values.begin(), atoms.values.end());
            q.clearBatch();
            q.step = Query::Step::translate;
            const xcb_window_t root = xcb::firstRoot(c);
            q.send(xcb_translate_coordinates(c, root, root, q.x, q.y).sequence);
            xcb_flush(c);
            break;
        }
        case Query::Step::translate: {
            const auto* reply = static_cast<const xcb_translate_coordinates_reply_t*>(q.replies.front());
            q.top = reply ? reply->child : XCB_NONE;
            q.clearBatch();
            if (q.top == XCB_NONE) {
                finish({}, std::nullopt);
                break;
            }
            q.step = Query::Step::tree;
            q.nodes[q.top] = {};
            q.askLevel({q.top}, *interned);
            xcb_flush(c);
            break;
        }
        case Query::Step::tree: {
            std::vector<xcb_window_t> next;
            for (std::size_t i = 0; i < q.batchWindows.size(); ++i) {
                Query::Node& node = q.nodes[q.batchWindows[i]];
                const auto* state = static_cast<const xcb_get_property_reply_t*>(q.replies[2 * i]);
                const auto* tree = static_cast<const xcb_query_tree_reply_t*>(q.replies[2 * i + 1]);
                node.hasWmState = state != nullptr && state->type != XCB_ATOM_NONE;
                if (tree != nullptr) {
                    node.treeRead = true;
                    const xcb_window_t* children = xcb_query_tree_children(tree);
                    node.children.assign(children, children + xcb_query_tree_children_length(tree));
                }
                if (!node.hasWmState && node.treeRead && node.depth < 3) {
                    for (xcb_window_t child : node.children) {
                        q.nodes[child].depth = node.depth + 1;
                        next.push_back(child);
                    }
                }
            }
            if (!q.attributesRead) {
                const auto* attributes = static_cast<const xcb_get_window_attributes_reply_t*>(
                    q.replies[2 * q.batchWindows.size()]);
                q.attributesRead = true;
                q.overrideRedirect = attributes != nullptr && attributes->override_redirect != 0;
                if (attributes == nullptr) {
                    q.nodes.clear();
                }
            }
            q.clearBatch();
            if (q.nodes.empty()) {
                // The window went: there is no layer to read.
                finish({q.top, XCB_NONE}, std::nullopt);
                break;
            }
            if (!next.empty()) {
                q.askLevel(next, *interned);
                xcb_flush(c);
                break;
            }
            const xcb_window_t client = q.clientOf(q.top, 0);
            if (client == XCB_NONE) {
                finish({q.top, XCB_NONE}, std::nullopt);
                break;
            }
            q.step = Query::Step::layer;
            q.batchWindows = {client};
            q.send(ask(c, client, (*interned)[Atom::type], XCB_ATOM_ATOM).sequence);
            q.send(ask(c, client, (*interned)[Atom::state], XCB_ATOM_ATOM).sequence);
            xcb_flush(c);
            break;
        }
        case Query::Step::layer: {
            const xcb_window_t client = q.batchWindows.front();
            const auto types =
                cardinalsOf(static_cast<const xcb_get_property_reply_t*>(q.replies[0]), XCB_ATOM_ATOM);
            const auto states =
                cardinalsOf(static_cast<const xcb_get_property_reply_t*>(q.replies[1]), XCB_ATOM_ATOM);
            const std::int64_t layer = layerOf(*interned, types, states, q.overrideRedirect);
            finish({q.top, client}, layer);
            break;
        }
        }
    }
    if (!query_) {
        start();
    }
    return answer_;
}

namespace {

// Events of a connection of our own, read on the main thread as they arrive.
class EventReader {
public:
    using Handler = std::function<void(const xcb_generic_event_t&)>;
    EventReader() = default;
    ~EventReader() { *alive = false; }
    EventReader(const EventReader&) = delete;
    EventReader& operator=(const EventReader&) = delete;
    // `drained`: called after each batch of events, once the replies read with them can be taken.
    void start(Handler handler, std::function<void()> drained = {}) {
        handler_ = std::move(handler);
        drained_ = std::move(drained);
        notifier_ =
            std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(own.connection), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { drain(); });
        drain();
    }
    OwnConnection own;
    // False once the reader is gone: a handler may drop the watch that called it.
    const std::shared_ptr<bool> alive = std::make_shared<bool>(true);

private:
    void drain() {
        const std::shared_ptr<bool> living = alive;
        while (xcb_generic_event_t* event = xcb_poll_for_event(own.connection)) {
            handler_(*event);
            std::free(event);
            if (!*living) {
                return;
            }
        }
        if (drained_) {
            drained_();
            if (!*living) {
                return;
            }
        }
        if (xcb_connection_has_error(own.connection) != 0) {
            notifier_->setEnabled(false);
        }
    }
    Handler handler_;
    std::function<void()> drained_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

class XInputButtonMonitor final : public DesktopButtonMonitor {
public:
    XInputButtonMonitor(DesktopButtonHandler handler, std::function<double()> scale)
        : handler_(std::move(handler)), scale_(std::move(scale)) {}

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
        reader_.start([this](const xcb_generic_event_t& event) { handle(event); },
                      [this] { tellAnswered(); });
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
            ask(DesktopButtonEvent::leftDown);
        } else if (raw.detail == 1 && release) {
            ask(DesktopButtonEvent::leftUp);
        } else if (raw.detail == 3 && press) {
            ask(DesktopButtonEvent::rightDown);
        }
    }

    // The pointer's position is asked after the event, whose answer comes after it on this connection.
    void ask(DesktopButtonEvent event) {
        xcb_connection_t* c = reader_.own.connection;
        waiting_.push_back({event, xcb_query_pointer(c, reader_.own.root).sequence});
        xcb_flush(c);
    }

    // Tells, in order, of the events whose answers have come; an event waits for those before it.
    void tellAnswered() {
        xcb_connection_t* c = reader_.own.connection;
        const std::shared_ptr<bool> living = reader_.alive;
        while (*living && !waiting_.empty()) {
            void* answer = nullptr;
            xcb_generic_error_t* error = nullptr;
            const bool lost = xcb_connection_has_error(c) != 0;
            if (!lost && xcb_poll_for_reply(c, waiting_.front().sequence, &answer, &error) == 0) {
                return;
            }
            ReplyPtr<xcb_query_pointer_reply_t> reply(static_cast<xcb_query_pointer_reply_t*>(answer));
            std::free(error);
            const DesktopButtonEvent event = waiting_.front().event;
            waiting_.pop_front();
            std::optional<PointerState> pointer;
            if (reply) {
                pointer = pointerState(reply->root_x, reply->root_y, reply->mask, scale_ ? scale_() : 1);
            }
            handler_(event, pointer);
        }
    }

    struct Waiting {
        DesktopButtonEvent event;
        unsigned int sequence;
    };
    DesktopButtonHandler handler_;
    std::function<double()> scale_;
    EventReader reader_;
    std::deque<Waiting> waiting_;
    std::uint8_t opcode_ = 0;
};

// Window classes of the desktops' file managers, lower case.
constexpr std::array<std::string_view, 10> fileManagerClasses = {
    "nautilus", "org.gnome.nautilus", "nemo",    "caja",      "thunar",
    "pcmanfm",  "pcmanfm-qt",         "dolphin", "xfdesktop", "spacefm"};

// The application of a window from its _NET_WM_PID, _NET_WM_WINDOW_TYPE and WM_CLASS (the instance and
// the class, each ending in NUL); replies that are null or of another type count as absent.
FrontmostApplication applicationOf(const Atoms& atoms, const xcb_get_property_reply_t* pid,
                                   const xcb_get_property_reply_t* type,
                                   const xcb_get_property_reply_t* wmClass) {
    FrontmostApplication app;
    if (const auto values = cardinalsOf(pid, XCB_ATOM_CARDINAL); !values.empty()) {
        app.pid = values.front();
    }
    app.isDesktop = has(cardinalsOf(type, XCB_ATOM_ATOM), atoms[Atom::typeDesktop]);
    if (wmClass == nullptr || wmClass->type != XCB_ATOM_STRING || wmClass->format != 8) {
        return app;
    }
    const std::string_view names(
        static_cast<const char*>(xcb_get_property_value(wmClass)),
        static_cast<std::size_t>(std::max(xcb_get_property_value_length(wmClass), 0)));
    std::size_t start = 0;
    while (start < names.size()) {
        const std::size_t end = std::min(names.find('\0', start), names.size());
        std::string name(names.substr(start, end - start));
        if (!name.empty()) {
            app.windowClass = name;
        }
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        if (std::find(fileManagerClasses.begin(), fileManagerClasses.end(), name) !=
            fileManagerClasses.end()) {
            app.isDesktop = true;
        }
        start = end + 1;
    }
    return app;
}

// Takes the reply to a request when it has come (true; `reply` null for an error or a lost
// connection), false while it has not.
bool replyCame(xcb_connection_t* connection, unsigned int sequence,
               ReplyPtr<xcb_get_property_reply_t>& reply) {
    void* answer = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (xcb_poll_for_reply(connection, sequence, &answer, &error) == 0) {
        return false;
    }
    std::free(error);
    reply.reset(static_cast<xcb_get_property_reply_t*>(answer));
    return true;
}

class X11ActivityWatch final : public DesktopActivityWatch {
public:
    explicit X11ActivityWatch(DesktopActivityEvents events) : events_(std::move(events)) {
        xcb_connection_t* c = reader_.own.connection;
        if (c == nullptr) {
            return;
        }
        // The atoms are asked here and taken when they come; the changes heard meanwhile wait for them.
        for (std::string_view name : kAtomNames) {
            atomSequences_.push_back(
                xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()).sequence);
        }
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
        reader_.start([this](const xcb_generic_event_t& event) { handle(event); }, [this] { takeReplies(); });
    }

    std::optional<FrontmostApplication> frontmost() const override { return frontmost_; }

private:
    // One reading of the active window: the root's _NET_ACTIVE_WINDOW, then that window's properties.
    struct Reading {
        bool tell = false; // a change to tell of once read
        unsigned int activeSequence = 0;
        bool activeRead = false;
        std::vector<unsigned int> sequences; // the window's _NET_WM_PID, _NET_WM_WINDOW_TYPE, WM_CLASS
        std::vector<ReplyPtr<xcb_get_property_reply_t>> replies;
    };

    void handle(const xcb_generic_event_t& event) {
        switch (event.response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            if (notify.window != reader_.own.root) {
                break;
            }
            if (!atoms_) {
                if (std::find(heardBeforeAtoms_.begin(), heardBeforeAtoms_.end(), notify.atom) ==
                    heardBeforeAtoms_.end()) {
                    heardBeforeAtoms_.push_back(notify.atom);
                }
                break;
            }
            propertyChanged(notify.atom);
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

    void propertyChanged(xcb_atom_t atom) {
        if (atom == (*atoms_)[Atom::activeWindow]) {
            readActiveWindow(true);
        } else if (atom == (*atoms_)[Atom::currentDesktop] && events_.workspaceChanged) {
            events_.workspaceChanged();
        }
    }

    void readActiveWindow(bool tell) {
        xcb_connection_t* c = reader_.own.connection;
        Reading reading;
        reading.tell = tell;
        reading.activeSequence =
            xcb_get_property(c, 0, reader_.own.root, (*atoms_)[Atom::activeWindow], XCB_ATOM_WINDOW, 0, 1)
                .sequence;
        readings_.push_back(std::move(reading));
        xcb_flush(c);
    }

    void takeReplies() {
        const std::shared_ptr<bool> living = reader_.alive;
        if (!atoms_ && !takeAtoms()) {
            return;
        }
        xcb_connection_t* c = reader_.own.connection;
        // The readings end in the order they began, each with the state of its own time.
        while (*living && !readings_.empty()) {
            Reading& reading = readings_.front();
            if (!reading.activeRead) {
                ReplyPtr<xcb_get_property_reply_t> active;
                if (!replyCame(c, reading.activeSequence, active)) {
                    return;
                }
                reading.activeRead = true;
                const auto window = cardinalsOf(active.get(), XCB_ATOM_WINDOW);
                if (window.empty() || window.front() == XCB_WINDOW_NONE) {
                    finish(std::nullopt);
                    continue;
                }
                for (const auto& [property, type] :
                     {std::pair((*atoms_)[Atom::pid], XCB_ATOM_CARDINAL),
                      std::pair((*atoms_)[Atom::type], XCB_ATOM_ATOM),
                      std::pair(static_cast<xcb_atom_t>(XCB_ATOM_WM_CLASS), XCB_ATOM_STRING)}) {
                    reading.sequences.push_back(
                        xcb_get_property(c, 0, window.front(), property, type, 0, 1024).sequence);
                }
                xcb_flush(c);
            }
            while (reading.replies.size() < reading.sequences.size()) {
                ReplyPtr<xcb_get_property_reply_t> reply;
                if (!replyCame(c, reading.sequences[reading.replies.size()], reply)) {
                    return;
                }
                reading.replies.push_back(std::move(reply));
            }
            // A window gone before its properties were read leaves none.
            if (!reading.replies[0] && !reading.replies[1] && !reading.replies[2]) {
                finish(std::nullopt);
            } else {
                finish(applicationOf(*atoms_, reading.replies[0].get(), reading.replies[1].get(),
                                     reading.replies[2].get()));
            }
        }
    }

    // Whether the atoms are known (taking them if they have all come); the first reading of the active
    // window, and the changes heard before, follow them.
    bool takeAtoms() {
        xcb_connection_t* c = reader_.own.connection;
        while (atomReplies_.size() < atomSequences_.size()) {
            void* answer = nullptr;
            xcb_generic_error_t* error = nullptr;
            if (xcb_poll_for_reply(c, atomSequences_[atomReplies_.size()], &answer, &error) == 0) {
                return false;
            }
            std::free(error);
            ReplyPtr<xcb_intern_atom_reply_t> reply(static_cast<xcb_intern_atom_reply_t*>(answer));
            atomReplies_.push_back(reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE));
        }
        atoms_.emplace();
        std::copy(atomReplies_.begin(), atomReplies_.end(), atoms_->values.begin());
        const std::vector<xcb_atom_t> heard = std::move(heardBeforeAtoms_);
        heardBeforeAtoms_.clear();
        const bool activeChanged =
            std::find(heard.begin(), heard.end(), (*atoms_)[Atom::activeWindow]) != heard.end();
        readActiveWindow(activeChanged);
        const std::shared_ptr<bool> living = reader_.alive;
        for (xcb_atom_t atom : heard) {
            if (atom != (*atoms_)[Atom::activeWindow]) {
                propertyChanged(atom);
                if (!*living) {
                    return false;
                }
            }
        }
        return true;
    }

    // A reading ended: the application it found is the frontmost one from now on.
    void finish(std::optional<FrontmostApplication> app) {
        const bool tell = readings_.front().tell;
        readings_.pop_front();
        frontmost_ = app;
        if (tell && events_.activated) {
            events_.activated(app ? app->pid : std::nullopt);
        }
    }

    DesktopActivityEvents events_;
    EventReader reader_;
    std::vector<unsigned int> atomSequences_;
    std::vector<xcb_atom_t> atomReplies_;
    std::optional<Atoms> atoms_;
    std::vector<xcb_atom_t> heardBeforeAtoms_;
    std::deque<Reading> readings_;
    std::optional<FrontmostApplication> frontmost_;
    QTimer timer_;
};

} // namespace

std::unique_ptr<DesktopButtonMonitor> monitorDesktopButtons(DesktopButtonHandler handler,
                                                            std::function<double()> scale) {
    auto monitor = std::make_unique<XInputButtonMonitor>(std::move(handler), std::move(scale));
    if (!monitor->start()) {
        return nullptr;
    }
    return monitor;
}

std::unique_ptr<DesktopActivityWatch> watchDesktopActivity(DesktopActivityEvents events) {
    return std::make_unique<X11ActivityWatch>(std::move(events));
}

} // namespace platform
