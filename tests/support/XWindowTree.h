#pragma once

// A connection of the test's own to the X server, for reading what the desktop shows: the tray's
// docked icons, the windows the window manager manages, the active window, a window's place, title
// and pixels. Everything is read from the X server itself.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

class XWindowTree {
public:
    XWindowTree() : connection_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        pidAtom_ = atom("_NET_WM_PID");
        xembedAtom_ = atom("_XEMBED_INFO");
        traySelection_ = atom("_NET_SYSTEM_TRAY_S0");
        clientListAtom_ = atom("_NET_CLIENT_LIST");
        activeAtom_ = atom("_NET_ACTIVE_WINDOW");
        wmCheckAtom_ = atom("_NET_SUPPORTING_WM_CHECK");
        nameAtom_ = atom("_NET_WM_NAME");
        windowTypeAtom_ = atom("_NET_WM_WINDOW_TYPE");
        desktopTypeAtom_ = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    }
    ~XWindowTree() { xcb_disconnect(connection_); }
    XWindowTree(const XWindowTree&) = delete;
    XWindowTree& operator=(const XWindowTree&) = delete;

    bool trayHasOwner() {
        auto* reply = xcb_get_selection_owner_reply(
            connection_, xcb_get_selection_owner(connection_, traySelection_), nullptr);
        const bool owned = reply && reply->owner != XCB_NONE;
        std::free(reply);
        return owned;
    }

    // True once an EWMH window manager has announced itself on the root window.
    bool windowManagerRuns() { return !cardinals(root_, wmCheckAtom_).empty(); }

    // The window of process `pid` that the tray has embedded: it carries the embedding info, it is
    // viewable, and it lies inside the tray's panel (trayer's window), not in a window manager's frame.
    std::optional<xcb_window_t> dockedIcon(std::uint32_t pid) {
        std::optional<xcb_window_t> found;
        collect(root_, [&](xcb_window_t window) {
            if (!found && isTrayPanel(window)) {
                found = findDocked(window, 1, pid);
            }
        });
        return found;
    }

    // The viewable windows of process `pid` that the window manager manages, in its list's order.
    std::vector<xcb_window_t> managedWindowsOf(std::uint32_t pid) {
        std::vector<xcb_window_t> found;
        for (std::uint32_t window : cardinals(root_, clientListAtom_)) {
            const std::vector<std::uint32_t> owner = cardinals(window, pidAtom_);
            if (!owner.empty() && owner.front() == pid && viewable(window)) {
                found.push_back(window);
            }
        }
        return found;
    }

    // The viewable windows of `pid` whose window type is the desktop's (drawn below everything).
    std::vector<xcb_window_t> desktopWindowsOf(std::uint32_t pid) { return windowsOf(pid, true); }
    // The viewable windows of `pid` of every other type (its own windows, with or without a window
    // manager).
    std::vector<xcb_window_t> ordinaryWindowsOf(std::uint32_t pid) { return windowsOf(pid, false); }

    // The window the window manager has made active; none when it names none.
    std::optional<xcb_window_t> activeWindow() {
        const std::vector<std::uint32_t> active = cardinals(root_, activeAtom_);
        if (active.empty() || active.front() == XCB_NONE) {
            return std::nullopt;
        }
        return active.front();
    }

    // Asks the window manager to close `window` as its title bar's button does (EWMH _NET_CLOSE_WINDOW,
    // from a pager); it sends the window the close request its client answers.
    bool askWindowManagerToClose(xcb_window_t window) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom("_NET_CLOSE_WINDOW");
        message.data.data32[0] = XCB_CURRENT_TIME;
        message.data.data32[1] = 2;
        const xcb_void_cookie_t sent = xcb_send_event_checked(
            connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&message));
        xcb_generic_error_t* error = xcb_request_check(connection_, sent);
        std::free(error);
        return error == nullptr;
    }

    // The window's title (_NET_WM_NAME, UTF-8).
    std::string title(xcb_window_t window) {
        auto* reply = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, nameAtom_, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
        std::string text;
        if (reply && reply->type != XCB_NONE) {
            text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                        static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        }
        std::free(reply);
        return text;
    }

    // The window's top-left corner on the screen and its size.
    std::optional<QRect> screenRect(xcb_window_t window) {
        auto* geometry = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        auto* place = xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr);
        std::optional<QRect> rect;
        if (geometry && place) {
            rect = QRect(place->dst_x, place->dst_y, geometry->width, geometry->height);
        }
        std::free(geometry);
        std::free(place);
        return rect;
    }

    // The pixels the window shows now (its area of the screen, which is the icon's while it is on
    // top of its parent).
    QImage pixels(xcb_window_t window) {
        const std::optional<QRect> rect = screenRect(window);
        if (!rect || rect->isEmpty()) {
            return {};
        }
        auto* image = xcb_get_image_reply(connection_,
                                          xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                                        static_cast<uint16_t>(rect->width()),
                                                        static_cast<uint16_t>(rect->height()), ~0u),
                                          nullptr);
        if (!image || image->depth < 24 ||
            xcb_get_image_data_length(image) < rect->width() * rect->height() * 4) {
            std::free(image);
            return {};
        }
        // An icon window with alpha is seen over a mid grey, as a compositing tray would show it.
        const bool alpha = image->depth == 32;
        const QImage raw(xcb_get_image_data(image), rect->width(), rect->height(), rect->width() * 4,
                         alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        QImage result(raw.size(), QImage::Format_RGB32);
        result.fill(QColor(128, 128, 128));
        QPainter painter(&result);
        painter.drawImage(0, 0, raw);
        painter.end();
        std::free(image);
        return result;
    }

    // Whether the tray's own panel is on screen (trayer's window of class "panel", "trayer"): trayer takes
    // the tray selection before it shows its panel.
    bool trayPanelShown() {
        bool shown = false;
        collect(root_,
                [&](xcb_window_t window) { shown = shown || (isTrayPanel(window) && viewable(window)); });
        return shown;
    }

    bool isTrayPanel(xcb_window_t window) { return wmClass(window) == std::string("panel\0trayer\0", 13); }

    bool viewable(xcb_window_t window) {
        auto* reply = xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), nullptr);
        const bool shown = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return shown;
    }

    // The workspace the user is on (_NET_CURRENT_DESKTOP) and the one a window is on (_NET_WM_DESKTOP).
    std::optional<std::uint32_t> currentWorkspace() {
        return firstOf(cardinals(root_, atom("_NET_CURRENT_DESKTOP")));
    }
    std::optional<std::uint32_t> workspaceOf(xcb_window_t window) {
        return firstOf(cardinals(window, atom("_NET_WM_DESKTOP")));
    }

    // The managed windows from the bottom of the stack to its top (_NET_CLIENT_LIST_STACKING).
    std::vector<xcb_window_t> stackingOrder() {
        const std::vector<std::uint32_t> order = cardinals(root_, atom("_NET_CLIENT_LIST_STACKING"));
        return {order.begin(), order.end()};
    }
    // The window that `window` is transient for (WM_TRANSIENT_FOR); none when it names none.
    std::optional<xcb_window_t> transientFor(xcb_window_t window) {
        const std::optional<std::uint32_t> parent = firstOf(cardinals(window, XCB_ATOM_WM_TRANSIENT_FOR));
        return parent && *parent != XCB_NONE ? parent : std::nullopt;
    }
    xcb_window_t root() const { return root_; }
    // The viewable windows of `pid` that lie on the root and that the window manager leaves alone
    // (override-redirect: menus and tooltips), other than its desktop windows.
    std::vector<xcb_window_t> popupsOf(std::uint32_t pid) {
        std::vector<xcb_window_t> found;
        auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
        if (!tree) {
            return found;
        }
        const std::vector<xcb_window_t> children(xcb_query_tree_children(tree),
                                                 xcb_query_tree_children(tree) +
                                                     xcb_query_tree_children_length(tree));
        std::free(tree);
        for (xcb_window_t window : children) {
            auto* attributes = xcb_get_window_attributes_reply(
                connection_, xcb_get_window_attributes(connection_, window), nullptr);
            const bool popup = attributes && attributes->override_redirect &&
                               attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            const std::vector<std::uint32_t> owner = cardinals(window, pidAtom_);
            const std::vector<std::uint32_t> type = cardinals(window, windowTypeAtom_);
            if (popup && !owner.empty() && owner.front() == pid &&
                std::find(type.begin(), type.end(), desktopTypeAtom_) == type.end()) {
                found.push_back(window);
            }
        }
        return found;
    }

private:
    std::vector<xcb_window_t> windowsOf(std::uint32_t pid, bool desktop) {
        std::vector<xcb_window_t> found;
        collect(root_, [&](xcb_window_t window) {
            const std::vector<std::uint32_t> owner = cardinals(window, pidAtom_);
            const std::vector<std::uint32_t> type = cardinals(window, windowTypeAtom_);
            const bool isDesktop = !type.empty() && type.front() == desktopTypeAtom_;
            if (!owner.empty() && owner.front() == pid && isDesktop == desktop && viewable(window)) {
                found.push_back(window);
            }
        });
        return found;
    }
    static std::optional<std::uint32_t> firstOf(const std::vector<std::uint32_t>& values) {
        return values.empty() ? std::nullopt : std::optional<std::uint32_t>(values.front());
    }
    std::string wmClass(xcb_window_t window) {
        auto* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64),
            nullptr);
        std::string value;
        if (reply && reply->type == XCB_ATOM_STRING) {
            value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                         static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        }
        std::free(reply);
        return value;
    }
    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t value = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return value;
    }
    // A property of 32-bit items (cardinals, atoms, windows); empty when absent.
    std::vector<std::uint32_t> cardinals(xcb_window_t window, xcb_atom_t property) {
        auto* reply = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
        std::vector<std::uint32_t> values;
        if (reply && reply->type != XCB_NONE && reply->format == 32) {
            const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return values;
    }
    bool hasProperty(xcb_window_t window, xcb_atom_t property) {
        return !cardinals(window, property).empty();
    }
    template <typename Visit> void collect(xcb_window_t window, const Visit& visit) {
        auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
        if (!tree) {
            return;
        }
        std::vector<xcb_window_t> children(xcb_query_tree_children(tree),
                                           xcb_query_tree_children(tree) +
                                               xcb_query_tree_children_length(tree));
        std::free(tree);
        for (xcb_window_t child : children) {
            visit(child);
            collect(child, visit);
        }
    }
    std::optional<xcb_window_t> findDocked(xcb_window_t window, int depth, std::uint32_t pid) {
        auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
        if (!tree) {
            return std::nullopt;
        }
        std::vector<xcb_window_t> children(xcb_query_tree_children(tree),
                                           xcb_query_tree_children(tree) +
                                               xcb_query_tree_children_length(tree));
        std::free(tree);
        for (xcb_window_t child : children) {
            if (depth > 0 && hasProperty(child, xembedAtom_) && viewable(child)) {
                const std::vector<std::uint32_t> owner = cardinals(child, pidAtom_);
                if (!owner.empty() && owner.front() == pid) {
                    return child;
                }
            }
            if (const std::optional<xcb_window_t> found = findDocked(child, depth + 1, pid)) {
                return found;
            }
        }
        return std::nullopt;
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_NONE;
    xcb_atom_t pidAtom_ = XCB_NONE;
    xcb_atom_t xembedAtom_ = XCB_NONE;
    xcb_atom_t traySelection_ = XCB_NONE;
    xcb_atom_t clientListAtom_ = XCB_NONE;
    xcb_atom_t activeAtom_ = XCB_NONE;
    xcb_atom_t wmCheckAtom_ = XCB_NONE;
    xcb_atom_t nameAtom_ = XCB_NONE;
    xcb_atom_t windowTypeAtom_ = XCB_NONE;
    xcb_atom_t desktopTypeAtom_ = XCB_NONE;
};

} // namespace test_support
