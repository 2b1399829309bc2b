// Another program's desktop window on X11, read from the root's children through xcb.
#include "platform/OtherDesktopWindow.h"

#include "platform/XcbSupport.h"
#include "platform/XcbWindowTree.h"

#include <QGuiApplication>
#include <QRegion>
#include <QThread>

#include <xcb/xcb.h>

#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace platform {

using xcb::clientOf;
using xcb::compositorRuns;
using xcb::contains;
using xcb::OwnConnection;
using xcb::qtConnection;
using xcb::readCardinals;
using xcb::readStacked;
using xcb::ReplyPtr;
using xcb::StackedWindow;

namespace {

enum class Atom { type, typeDesktop, stageMark, count };
constexpr std::array<std::string_view, static_cast<std::size_t>(Atom::count)> kAtomNames = {
    "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DESKTOP", xcb::kStageMarkName};
using Atoms = xcb::AtomTable<Atom, kAtomNames>;

// How much of a stage a desktop window lets show, from its depth and whether a compositor runs.
OtherDesktopWindow desktopKind(bool alpha, bool blended) {
    if (!alpha) {
        return OtherDesktopWindow::opaque;
    }
    return blended ? OtherDesktopWindow::seeThrough : OtherDesktopWindow::unblended;
}

} // namespace

OtherDesktopWindow readOtherDesktopWindow(std::optional<QRect> area) {
    // Qt's connection on the main thread (the stages ask on every stacking change), else one of our own.
    std::unique_ptr<OwnConnection> own;
    xcb_connection_t* connection =
        qGuiApp != nullptr && QThread::currentThread() == qGuiApp->thread() ? qtConnection() : nullptr;
    xcb_window_t rootWindow = connection != nullptr ? xcb::firstRoot(connection) : XCB_NONE;
    if (connection == nullptr) {
        own = std::make_unique<OwnConnection>();
        connection = own->connection;
        rootWindow = own->root;
    }
    if (connection == nullptr || rootWindow == XCB_NONE) {
        return OtherDesktopWindow::none;
    }
    const Atoms atoms(connection);
    const xcb_atom_t wmState = xcb::internAtom(connection, "WM_STATE");
    const xcb_atom_t pidAtom = xcb::internAtom(connection, "_NET_WM_PID");
    ReplyPtr<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, rootWindow), nullptr));
    if (!tree) {
        return OtherDesktopWindow::none;
    }
    if (!area) {
        ReplyPtr<xcb_get_geometry_reply_t> root(
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, rootWindow), nullptr));
        area = root ? QRect(0, 0, root->width, root->height) : QRect();
    }
    const xcb_window_t* first = xcb_query_tree_children(tree.get());
    const std::vector<xcb_window_t> children(first, first + xcb_query_tree_children_length(tree.get()));
    const bool blended = compositorRuns(connection, rootWindow);
    const std::vector<StackedWindow> stacked = readStacked(connection, children, 0, children.size());
    QRegion hiding;
    bool opaque = false;
    bool seeThrough = false;
    for (std::size_t i = 0; i < children.size(); ++i) {
        const StackedWindow& w = stacked[i];
        if (!w.viewable || !w.inputOutput || w.overrideRedirect || w.rect.width() < 200 ||
            w.rect.height() < 200 || !w.rect.intersects(*area)) {
            continue;
        }
        const xcb_window_t client = clientOf(connection, children[i], wmState);
        const std::vector<std::uint32_t> type =
            readCardinals(connection, client, atoms[Atom::type], XCB_ATOM_ATOM);
        if (!contains(type, atoms[Atom::typeDesktop]) ||
            !readCardinals(connection, client, atoms[Atom::stageMark], XCB_ATOM_CARDINAL).empty()) {
            continue;
        }
        const std::vector<std::uint32_t> pid = readCardinals(connection, client, pidAtom, XCB_ATOM_CARDINAL);
        if (!pid.empty() && pid.front() == static_cast<std::uint32_t>(::getpid())) {
            continue;
        }
        switch (desktopKind(w.alpha, blended)) {
        case OtherDesktopWindow::opaque:
            opaque = true;
            hiding += w.rect;
            break;
        case OtherDesktopWindow::unblended:
            hiding += w.rect;
            break;
        default:
            seeThrough = true;
            break;
        }
    }
    if (!hiding.isEmpty() && (QRegion(*area) - hiding).isEmpty()) {
        return opaque ? OtherDesktopWindow::opaque : OtherDesktopWindow::unblended;
    }
    return seeThrough ? OtherDesktopWindow::seeThrough : OtherDesktopWindow::none;
}

bool anotherDesktopHidesStages() {
    const OtherDesktopWindow desktop = readOtherDesktopWindow();
    return desktop == OtherDesktopWindow::opaque || desktop == OtherDesktopWindow::unblended;
}

} // namespace platform
