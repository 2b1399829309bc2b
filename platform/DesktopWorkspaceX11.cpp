// Moving this program's windows to the current workspace (EWMH), through Qt's own X connection.
#include "platform/DesktopWorkspace.h"

#include "platform/XcbSupport.h"

#include <array>
#include <string_view>

namespace platform {

namespace {

enum class Atom { currentDesktop, wmDesktop, count };
constexpr std::array<std::string_view, static_cast<std::size_t>(Atom::count)> kAtomNames = {
    "_NET_CURRENT_DESKTOP", "_NET_WM_DESKTOP"};
using Atoms = xcb::AtomTable<Atom, kAtomNames>;

constexpr std::uint32_t kAllWorkspaces = 0xFFFFFFFF;
constexpr std::uint32_t kSourceApplication = 1;

} // namespace

void moveToCurrentWorkspace(std::uint32_t window, bool shown) {
    xcb_connection_t* c = xcb::qtConnection();
    if (c == nullptr || window == XCB_NONE) {
        return;
    }
    const xcb_window_t root = xcb::firstRoot(c);
    const Atoms atoms(c);
    const std::vector<std::uint32_t> current =
        xcb::readCardinals(c, root, atoms[Atom::currentDesktop], XCB_ATOM_CARDINAL);
    if (current.empty()) {
        return;
    }
    const std::vector<std::uint32_t> placed =
        xcb::readCardinals(c, window, atoms[Atom::wmDesktop], XCB_ATOM_CARDINAL);
    if (!placed.empty() && (placed.front() == kAllWorkspaces || placed.front() == current.front())) {
        return;
    }
    if (shown) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atoms[Atom::wmDesktop];
        event.data.data32[0] = current.front();
        event.data.data32[1] = kSourceApplication;
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&event));
    } else {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atoms[Atom::wmDesktop], XCB_ATOM_CARDINAL, 32,
                            1, &current.front());
    }
    xcb_flush(c);
}

} // namespace platform
