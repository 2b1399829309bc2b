// Counts the frames the engine's stages draw in GNOME Shell (their X11 windows on the shell's
// Xwayland, found by their title): the damage reports over a number of seconds, one per frame drawn.
// Argument: the seconds. Prints the count; exits 1 when no stage window is found.
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string titleOf(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t utf8) {
    for (const auto& [property, type] :
         {std::pair{name, utf8}, std::pair{xcb_atom_t(XCB_ATOM_WM_NAME), xcb_atom_t(XCB_ATOM_STRING)}}) {
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 256), nullptr);
        if (reply == nullptr) {
            continue;
        }
        std::string title(static_cast<const char*>(xcb_get_property_value(reply)),
                          static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        std::free(reply);
        if (!title.empty()) {
            return title;
        }
    }
    return {};
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

void findStages(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t utf8,
                std::vector<xcb_window_t>& found) {
    if (titleOf(c, window, name, utf8) == "Nimbrel Stage") {
        found.push_back(window);
    }
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    if (tree == nullptr) {
        return;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        findStages(c, children[i], name, utf8, found);
    }
    std::free(tree);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        return 1;
    }
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
    if (damage == nullptr || !damage->present) {
        return 1;
    }
    std::free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::vector<xcb_window_t> stages;
    findStages(c, root, atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING"), stages);
    if (stages.empty()) {
        return 1;
    }
    // A new damage object reports what the window holds already: that report is let go, and with it
    // the damage so far, before the count starts.
    for (const xcb_window_t stage : stages) {
        const xcb_damage_damage_t id = xcb_generate_id(c);
        xcb_damage_create(c, id, stage, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        xcb_damage_subtract(c, id, XCB_NONE, XCB_NONE);
    }
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        std::free(event);
    }
    long frames = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[1]));
    for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&fd, 1,
               static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count()));
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            if ((event->response_type & 0x7f) == damage->first_event + XCB_DAMAGE_NOTIFY) {
                const auto* notify = reinterpret_cast<xcb_damage_notify_event_t*>(event);
                xcb_damage_subtract(c, notify->damage, XCB_NONE, XCB_NONE);
                ++frames;
            }
            std::free(event);
        }
        xcb_flush(c);
        if (xcb_connection_has_error(c)) {
            return 1;
        }
    }
    std::printf("%ld\n", frames);
    return 0;
}
