#pragma once

#include "platform/XcbSupport.h"

#include <QRect>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The X server's window tree as the platform's desktop-window code reads it: the root's children with
// their geometry and depth, the client inside a window manager's frame, whether a compositing manager
// blends (internal to platform/).
namespace platform::xcb {

// The property that tells the stages' windows apart from other programs' desktop windows, in every
// process.
inline constexpr std::string_view kStageMarkName = "_NIMBREL_STAGE";

inline bool contains(const std::vector<std::uint32_t>& values, xcb_atom_t atom) {
    return atom != XCB_ATOM_NONE && std::find(values.begin(), values.end(), atom) != values.end();
}

// Whether a compositing manager runs on the screen of `root` (it owns _NET_WM_CM_S<screen>): only then
// do windows with an alpha channel let what lies below them show.
inline bool compositorRuns(xcb_connection_t* connection, xcb_window_t root) {
    int screen = 0;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem > 0; xcb_screen_next(&it)) {
        if (it.data->root == root) {
            break;
        }
        ++screen;
    }
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    const xcb_atom_t selection = xcb::internAtom(connection, name.c_str());
    if (selection == XCB_ATOM_NONE) {
        return false;
    }
    ReplyPtr<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr));
    return owner && owner->owner != XCB_NONE;
}

// The client inside a top-level window (the one that carries WM_STATE, at most three levels down:
// kwin wraps it twice), else the window itself.
inline xcb_window_t clientOf(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t wmState,
                             int depth = 0) {
    ReplyPtr<xcb_get_property_reply_t> state(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
        nullptr));
    if (state && state->type != XCB_ATOM_NONE) {
        return window;
    }
    if (depth < 3) {
        ReplyPtr<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i) {
                if (const xcb_window_t found = clientOf(connection, children[i], wmState, depth + 1)) {
                    return found;
                }
            }
        }
    }
    return depth == 0 ? window : XCB_NONE;
}

struct StackedWindow {
    QRect rect;
    bool viewable = false;
    bool inputOutput = false;
    bool overrideRedirect = false;
    bool alpha = false; // a 32-bit window
};

// The windows [first, last) of the list, asked for in one round trip.
inline std::vector<StackedWindow> readStacked(xcb_connection_t* connection,
                                              const std::vector<xcb_window_t>& windows, std::size_t first,
                                              std::size_t last) {
    struct Pending {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
    };
    std::vector<Pending> pending;
    for (std::size_t i = first; i < last; ++i) {
        pending.push_back(
            {xcb_get_window_attributes(connection, windows[i]), xcb_get_geometry(connection, windows[i])});
    }
    std::vector<StackedWindow> result;
    result.reserve(pending.size());
    for (const Pending& p : pending) {
        ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection, p.attributes, nullptr));
        ReplyPtr<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(connection, p.geometry, nullptr));
        StackedWindow w;
        if (attributes && geometry) {
            w.rect = QRect(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                           geometry->height + 2 * geometry->border_width);
            w.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            w.inputOutput = attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
            w.overrideRedirect = attributes->override_redirect != 0;
            w.alpha = geometry->depth == 32;
        }
        result.push_back(w);
    }
    return result;
}

} // namespace platform::xcb
