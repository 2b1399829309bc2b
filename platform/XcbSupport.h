#pragma once

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Small helpers of the platform's X11 code (internal to platform/).
namespace platform::xcb {

template <typename Reply> struct FreeReply {
    void operator()(Reply* reply) const { std::free(reply); }
};
template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, FreeReply<Reply>>;

// Qt's own connection to the X server; null off X11. Main thread.
inline xcb_connection_t* qtConnection() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

// A connection of our own to $DISPLAY (reading state as any other client sees it, events, other
// threads), with the default screen's root.
struct OwnConnection {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_NONE;
    OwnConnection() {
        int screenNumber = 0;
        connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(connection) != 0) {
            xcb_disconnect(connection);
            connection = nullptr;
            return;
        }
        auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
            xcb_screen_next(&screens);
        }
        root = screens.rem > 0 ? screens.data->root : XCB_NONE;
    }
    ~OwnConnection() {
        if (connection != nullptr) {
            xcb_disconnect(connection);
        }
    }
    OwnConnection(const OwnConnection&) = delete;
    OwnConnection& operator=(const OwnConnection&) = delete;
};

// The root of the connection's default screen (Qt's connection: its first screen).
inline xcb_window_t firstRoot(xcb_connection_t* connection) {
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    return screens.rem > 0 ? screens.data->root : XCB_NONE;
}

inline xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The atoms of a list of names, interned in one round trip, looked up by an enum whose values follow
// the list (names[i] is the name of Name(i)); an atom the server does not give is XCB_ATOM_NONE.
template <typename Name, const auto& names> struct AtomTable {
    std::array<xcb_atom_t, names.size()> values{};
    // Every atom none, for values interned elsewhere.
    AtomTable() = default;
    explicit AtomTable(xcb_connection_t* connection) {
        std::array<xcb_intern_atom_cookie_t, names.size()> cookies{};
        for (std::size_t i = 0; i < names.size(); ++i) {
            cookies[i] =
                xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(names[i].size()), names[i].data());
        }
        for (std::size_t i = 0; i < names.size(); ++i) {
            ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookies[i], nullptr));
            values[i] = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        }
    }
    xcb_atom_t operator[](Name name) const { return values[static_cast<std::size_t>(name)]; }
};

// The 32-bit values of a property reply of that type; empty for another type or format.
inline std::vector<std::uint32_t> cardinalsOf(const xcb_get_property_reply_t* reply, xcb_atom_t type) {
    if (reply == nullptr || reply->format != 32 || reply->type != type) {
        return {};
    }
    std::vector<std::uint32_t> values(
        static_cast<std::size_t>(std::max(xcb_get_property_value_length(reply), 0)) / sizeof(std::uint32_t));
    if (!values.empty()) {
        std::memcpy(values.data(), xcb_get_property_value(reply), values.size() * sizeof(std::uint32_t));
    }
    return values;
}

inline std::vector<std::uint32_t> readCardinals(xcb_connection_t* connection, xcb_window_t window,
                                                xcb_atom_t property, xcb_atom_t type) {
    auto cookie = xcb_get_property(connection, 0, window, property, type, 0, 1024);
    ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
    return cardinalsOf(reply.get(), type);
}

// The bytes of an 8-bit property (texts such as WM_CLASS); none when it is absent.
inline std::optional<std::string> readBytes(xcb_connection_t* connection, xcb_window_t window,
                                            xcb_atom_t property, xcb_atom_t type) {
    auto cookie = xcb_get_property(connection, 0, window, property, type, 0, 1024);
    ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(data, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

} // namespace platform::xcb
