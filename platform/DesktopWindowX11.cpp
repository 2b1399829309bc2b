// The desktop-window layer on X11, through xcb: window type and states set before the window is
// mapped, input shapes (XShape), and the window tree read for occlusion.
#include "platform/DesktopWindow.h"

#include "platform/XcbSupport.h"
#include "platform/XcbWindowTree.h"

#include <QGuiApplication>
#include <QRegion>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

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

enum class Atom {
    type,
    typeDesktop,
    state,
    stateBelow,
    stateSticky,
    stateSkipTaskbar,
    stateSkipPager,
    desktop,
    wmHints,
    bypassCompositor,
    stageMark,
    count
};

constexpr std::array<std::string_view, static_cast<std::size_t>(Atom::count)> kAtomNames = {
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_WM_STATE",
    "_NET_WM_STATE_BELOW",
    "_NET_WM_STATE_STICKY",
    "_NET_WM_STATE_SKIP_TASKBAR",
    "_NET_WM_STATE_SKIP_PAGER",
    "_NET_WM_DESKTOP",
    "WM_HINTS",
    "_NET_WM_BYPASS_COMPOSITOR",
    xcb::kStageMarkName};

using Atoms = xcb::AtomTable<Atom, kAtomNames>;

void setInputShape(xcb_connection_t* connection, xcb_window_t window, bool takesInput) {
    if (takesInput) {
        // No mask: the input shape is the window's bounding shape again.
        xcb_shape_mask(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, window, 0, 0, XCB_NONE);
    } else {
        xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                             window, 0, 0, 0, nullptr);
    }
}

// The number of rectangles of the window's input shape; none when it can't be read.
std::optional<int> inputShapeRectangles(xcb_connection_t* connection, xcb_window_t window) {
    ReplyPtr<xcb_shape_get_rectangles_reply_t> shape(xcb_shape_get_rectangles_reply(
        connection, xcb_shape_get_rectangles(connection, window, XCB_SHAPE_SK_INPUT), nullptr));
    if (!shape) {
        return std::nullopt;
    }
    return xcb_shape_get_rectangles_rectangles_length(shape.get());
}

// WM_HINTS' input field: whether the window manager may give the window key focus.
void setFocusHint(xcb_connection_t* connection, const Atoms& atoms, xcb_window_t window, bool takesFocus) {
    std::vector<std::uint32_t> hints =
        readCardinals(connection, window, atoms[Atom::wmHints], atoms[Atom::wmHints]);
    hints.resize(std::max<std::size_t>(hints.size(), 9), 0);
    constexpr std::uint32_t inputHint = 1;
    hints[0] |= inputHint;
    hints[1] = takesFocus ? 1 : 0;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atoms[Atom::wmHints], atoms[Atom::wmHints],
                        32, static_cast<std::uint32_t>(hints.size()), hints.data());
}

// The child of the root that holds `window` (its window-manager frame, or the window itself).
std::optional<xcb_window_t> topLevelOf(xcb_connection_t* connection, xcb_window_t window,
                                       xcb_window_t& root) {
    xcb_window_t current = window;
    for (int depth = 0; depth < 16; ++depth) {
        ReplyPtr<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, current), nullptr));
        if (!tree) {
            return std::nullopt;
        }
        root = tree->root;
        if (tree->parent == tree->root || tree->parent == XCB_NONE) {
            return current;
        }
        current = tree->parent;
    }
    return std::nullopt;
}

struct RootChildren {
    xcb_window_t root = XCB_NONE;
    std::vector<xcb_window_t> children; // bottom first
    int own = -1;                       // the index of the window's own top level
};

std::optional<RootChildren> rootChildren(xcb_connection_t* connection, xcb_window_t window) {
    RootChildren result;
    const std::optional<xcb_window_t> own = topLevelOf(connection, window, result.root);
    if (!own) {
        return std::nullopt;
    }
    ReplyPtr<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, result.root), nullptr));
    if (!tree) {
        return std::nullopt;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    result.children.assign(children, children + xcb_query_tree_children_length(tree.get()));
    const auto found = std::find(result.children.begin(), result.children.end(), *own);
    if (found == result.children.end()) {
        return std::nullopt;
    }
    result.own = static_cast<int>(found - result.children.begin());
    return result;
}

// Whether the top-level window holds a stage (of this engine or of another screen).
bool holdsStage(xcb_connection_t* connection, xcb_window_t top, xcb_atom_t mark) {
    const xcb_window_t client = clientOf(connection, top, xcb::internAtom(connection, "WM_STATE"));
    return !readCardinals(connection, client, mark, XCB_ATOM_CARDINAL).empty();
}

} // namespace

bool prepareDesktopWindow(QWindow& window, DesktopWindowStyle style) {
    xcb_connection_t* connection = qtConnection();
    if (connection == nullptr) {
        return false;
    }
    // Managed, without decorations; the window manager stacks a desktop-type window with the
    // desktop. In the shell's background the shell stacks it, found by its title.
    if (style == DesktopWindowStyle::shellBackground) {
        window.setTitle(QString::fromUtf8(kDesktopShellStageTitle));
        window.setFlag(Qt::FramelessWindowHint, true);
    } else {
        window.setFlags(window.flags() | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    }
    window.create();
    const auto id = static_cast<xcb_window_t>(window.winId());
    if (id == 0) {
        return false;
    }
    const Atoms atoms(connection);
    const xcb_atom_t type = atoms[Atom::typeDesktop];
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atoms[Atom::type], XCB_ATOM_ATOM, 32, 1,
                        &type);
    // Qt merges its own states into this list when it maps the window.
    const std::array<xcb_atom_t, 4> states = {atoms[Atom::stateBelow], atoms[Atom::stateSticky],
                                              atoms[Atom::stateSkipTaskbar], atoms[Atom::stateSkipPager]};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atoms[Atom::state], XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(states.size()), states.data());
    const std::uint32_t everyDesktop = 0xFFFFFFFF;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atoms[Atom::desktop], XCB_ATOM_CARDINAL, 32, 1,
                        &everyDesktop);
    // 2: a compositing manager keeps compositing while the stage covers the screen.
    const std::uint32_t keepCompositing = 2;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atoms[Atom::bypassCompositor],
                        XCB_ATOM_CARDINAL, 32, 1, &keepCompositing);
    if (style == DesktopWindowStyle::belowIcons) {
        // A class of their own, which nemo is told to let be (letNemoDrawBeside).
        const std::string wmClass = std::string("nimbrel") + '\0' + kStageWindowClass + '\0';
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
    }
    // Tells the stages apart from other programs' desktop windows, in every process.
    const std::uint32_t mark = 1;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atoms[Atom::stageMark], XCB_ATOM_CARDINAL, 32,
                        1, &mark);
    setInputShape(connection, id, false);
    setFocusHint(connection, atoms, id, false);
    // A new window starts at the top of the stack; mapping does not move it.
    const std::uint32_t below = XCB_STACK_MODE_BELOW;
    xcb_configure_window(connection, id, XCB_CONFIG_WINDOW_STACK_MODE, &below);
    xcb_flush(connection);
    return true;
}

void setDesktopWindowTakesInput(QWindow& window, bool takesInput) {
    xcb_connection_t* connection = qtConnection();
    if (connection == nullptr || window.handle() == nullptr) {
        return;
    }
    const auto id = static_cast<xcb_window_t>(window.winId());
    setInputShape(connection, id, takesInput);
    xcb_window_t root = XCB_NONE;
    if (const std::optional<xcb_window_t> frame = topLevelOf(connection, id, root); frame && *frame != id) {
        setInputShape(connection, *frame, takesInput);
    }
    setFocusHint(connection, Atoms(connection), id, takesInput);
    xcb_flush(connection);
}

void lowerDesktopWindow(QWindow& window) {
    xcb_connection_t* connection = qtConnection();
    if (connection == nullptr || window.handle() == nullptr) {
        return;
    }
    const auto id = static_cast<xcb_window_t>(window.winId());
    const std::optional<RootChildren> stack = rootChildren(connection, id);
    if (!stack) {
        return;
    }
    // A frame the window manager put around a window that lets clicks through would take them.
    const xcb_window_t top = stack->children[static_cast<std::size_t>(stack->own)];
    if (top != id && inputShapeRectangles(connection, id) == 0 &&
        inputShapeRectangles(connection, top) != 0) {
        setInputShape(connection, top, false);
        xcb_flush(connection);
    }
    // Only when another window that overlaps it lies below (another program's desktop window, stacked
    // with the desktop too): the stages of the other screens never push each other down in turn.
    const std::vector<StackedWindow> under =
        readStacked(connection, stack->children, 0, static_cast<std::size_t>(stack->own));
    const QRect own = window.geometry();
    const bool needed = std::any_of(under.begin(), under.end(), [&](const StackedWindow& w) {
        return w.viewable && w.inputOutput && !w.overrideRedirect && w.rect.intersects(own);
    });
    if (!needed) {
        return;
    }
    // A managed window's request goes to the window manager, which lowers it within the desktop's
    // layer.
    const std::uint32_t below = XCB_STACK_MODE_BELOW;
    xcb_configure_window(connection, id, XCB_CONFIG_WINDOW_STACK_MODE, &below);
    xcb_flush(connection);
}

void withdrawHiddenDesktopWindow(QWindow& window) {
    xcb_connection_t* connection = qtConnection();
    if (connection == nullptr || window.handle() == nullptr || window.isVisible()) {
        return;
    }
    const auto id = static_cast<xcb_window_t>(window.winId());
    ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr));
    if (!attributes || attributes->map_state == XCB_MAP_STATE_UNMAPPED) {
        return;
    }
    // A withdrawal: the unmap, and the synthetic UnmapNotify on the root that the window manager
    // takes it from.
    xcb_unmap_window(connection, id);
    const xcb_window_t root = xcb::firstRoot(connection);
    xcb_unmap_notify_event_t notify{};
    notify.response_type = XCB_UNMAP_NOTIFY;
    notify.event = root;
    notify.window = id;
    notify.from_configure = 0;
    // The server reads 32 bytes of every event sent.
    std::array<char, 32> event{};
    std::memcpy(event.data(), &notify, sizeof(notify));
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT, event.data());
    xcb_flush(connection);
}

std::optional<DesktopWindowState> readDesktopWindowState(std::uintptr_t windowId) {
    OwnConnection own;
    if (own.connection == nullptr) {
        return std::nullopt;
    }
    xcb_connection_t* connection = own.connection;
    const auto id = static_cast<xcb_window_t>(windowId);
    const Atoms atoms(connection);
    ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr));
    if (!attributes) {
        return std::nullopt;
    }
    DesktopWindowState state;
    state.unmanaged = attributes->override_redirect != 0;
    state.typeIsDesktop = readCardinals(connection, id, atoms[Atom::type], XCB_ATOM_ATOM) ==
                          std::vector<std::uint32_t>{atoms[Atom::typeDesktop]};
    const std::vector<std::uint32_t> states =
        readCardinals(connection, id, atoms[Atom::state], XCB_ATOM_ATOM);
    state.below = contains(states, atoms[Atom::stateBelow]);
    state.sticky = contains(states, atoms[Atom::stateSticky]);
    state.skipTaskbar = contains(states, atoms[Atom::stateSkipTaskbar]);
    state.skipPager = contains(states, atoms[Atom::stateSkipPager]);
    const std::vector<std::uint32_t> desktop =
        readCardinals(connection, id, atoms[Atom::desktop], XCB_ATOM_CARDINAL);
    state.desktop = desktop.empty() ? 0 : desktop.front();
    ReplyPtr<xcb_shape_get_rectangles_reply_t> shape(xcb_shape_get_rectangles_reply(
        connection, xcb_shape_get_rectangles(connection, id, XCB_SHAPE_SK_INPUT), nullptr));
    if (shape) {
        state.inputShapeRectangles = xcb_shape_get_rectangles_rectangles_length(shape.get());
    }
    xcb_window_t root = XCB_NONE;
    if (const std::optional<xcb_window_t> frame = topLevelOf(connection, id, root); frame && *frame != id) {
        state.frameInputShapeRectangles = inputShapeRectangles(connection, *frame).value_or(-1);
    }
    state.bypassCompositorOff = readCardinals(connection, id, atoms[Atom::bypassCompositor],
                                              XCB_ATOM_CARDINAL) == std::vector<std::uint32_t>{2};
    return state;
}

namespace {

// The window's own top level and the windows stacked above it, bottom first, and whether a
// compositor runs on its screen; none when the window is not in the tree.
struct StackAbove {
    std::vector<StackedWindow> windows;
    std::vector<xcb_window_t> tops; // the top-level window of each
    bool blended = false;
};

std::optional<StackAbove> stackAbove(xcb_connection_t* connection, xcb_window_t window) {
    const std::optional<RootChildren> stack = rootChildren(connection, window);
    if (!stack) {
        return std::nullopt;
    }
    const auto own = static_cast<std::size_t>(stack->own);
    return StackAbove{readStacked(connection, stack->children, own, stack->children.size()),
                      std::vector<xcb_window_t>(stack->children.begin() + static_cast<std::ptrdiff_t>(own),
                                                stack->children.end()),
                      compositorRuns(connection, stack->root)};
}

bool hiddenInStack(xcb_connection_t* connection, const StackAbove& stack) {
    const std::vector<StackedWindow>& windows = stack.windows;
    if (windows.empty() || !windows.front().viewable) {
        return true;
    }
    // Another program's desktop window hides it as any other window does; one with an alpha channel
    // lets it show only where a compositor blends that window over it.
    const bool blended = stack.blended;
    const xcb_atom_t mark = Atoms(connection)[Atom::stageMark];
    QRegion visible(windows.front().rect);
    for (std::size_t i = 1; i < windows.size() && !visible.isEmpty(); ++i) {
        const StackedWindow& w = windows[i];
        // Stages (another screen's, on a cloned output) never cover one another.
        if (w.viewable && w.inputOutput && !(w.alpha && blended) && visible.intersects(w.rect) &&
            !holdsStage(connection, stack.tops[i], mark)) {
            visible -= w.rect;
        }
    }
    return visible.isEmpty();
}

bool underIconLayerInStack(const StackAbove& stack) {
    const std::vector<StackedWindow>& windows = stack.windows;
    if (windows.empty() || !stack.blended) {
        return false;
    }
    const QRect own = windows.front().rect;
    return std::any_of(windows.begin() + 1, windows.end(), [&](const StackedWindow& w) {
        return w.viewable && w.alpha && !w.overrideRedirect && w.rect.contains(own);
    });
}

} // namespace

std::optional<std::uintptr_t> desktopWindowId(QWindow& window) {
    if (qtConnection() == nullptr || window.handle() == nullptr) {
        return std::nullopt;
    }
    return static_cast<std::uintptr_t>(window.winId());
}

std::optional<DesktopWindowCover> readDesktopWindowCover(std::uintptr_t windowId) {
    OwnConnection own;
    if (own.connection == nullptr) {
        return std::nullopt;
    }
    const std::optional<StackAbove> stack = stackAbove(own.connection, static_cast<xcb_window_t>(windowId));
    if (!stack) {
        return std::nullopt;
    }
    return DesktopWindowCover{.hidden = hiddenInStack(own.connection, *stack),
                              .underIconLayer = underIconLayerInStack(*stack)};
}

namespace {

class X11StackingWatch final : public DesktopStackingWatch {
public:
    X11StackingWatch(std::function<void()> changed, std::function<void(std::optional<QRect>)> mayCover)
        : changed_(std::move(changed)), mayCover_(std::move(mayCover)) {
        if (own_.connection == nullptr) {
            return;
        }
        const xcb_setup_t* setup = xcb_get_setup(own_.connection);
        for (auto it = xcb_setup_roots_iterator(setup); it.rem > 0; xcb_screen_next(&it)) {
            const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
            xcb_change_window_attributes(own_.connection, it.data->root, XCB_CW_EVENT_MASK, &mask);
            roots_.push_back(it.data->root);
        }
        xcb_flush(own_.connection);
        timer_.setSingleShot(true);
        timer_.setInterval(100);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (changed_) {
                changed_();
            }
        });
        notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(own_.connection),
                                                      QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { drain(); });
    }

private:
    bool isRoot(xcb_window_t window) const {
        return std::find(roots_.begin(), roots_.end(), window) != roots_.end();
    }

    // The top-level window's rectangle, from the events that told of it; none for a window that
    // existed before the watch began and has not moved since.
    std::optional<QRect> knownRect(xcb_window_t window) const {
        const auto found = rects_.find(window);
        return found != rects_.end() ? std::optional<QRect>(found->second) : std::nullopt;
    }

    void drain() {
        bool relevant = false;
        // Each window that may now cover another once, with its latest rectangle.
        std::vector<xcb_window_t> covering;
        const auto mayCover = [&covering](xcb_window_t window) {
            if (std::find(covering.begin(), covering.end(), window) == covering.end()) {
                covering.push_back(window);
            }
        };
        while (xcb_generic_event_t* event = xcb_poll_for_event(own_.connection)) {
            switch (event->response_type & 0x7f) {
            case XCB_CREATE_NOTIFY: {
                const auto* e = reinterpret_cast<const xcb_create_notify_event_t*>(event);
                if (isRoot(e->parent)) {
                    rects_[e->window] = QRect(e->x, e->y, e->width, e->height);
                }
                break;
            }
            case XCB_CONFIGURE_NOTIFY: {
                const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
                if (isRoot(e->event)) {
                    rects_[e->window] = QRect(e->x, e->y, e->width, e->height);
                    mayCover(e->window);
                }
                relevant = true;
                break;
            }
            case XCB_MAP_NOTIFY: {
                const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event);
                if (isRoot(e->event)) {
                    mayCover(e->window);
                }
                relevant = true;
                break;
            }
            case XCB_CIRCULATE_NOTIFY: {
                const auto* e = reinterpret_cast<const xcb_circulate_notify_event_t*>(event);
                if (isRoot(e->event) && e->place == XCB_PLACE_ON_TOP) {
                    mayCover(e->window);
                }
                relevant = true;
                break;
            }
            case XCB_REPARENT_NOTIFY: {
                const auto* e = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
                if (!isRoot(e->parent)) {
                    rects_.erase(e->window);
                }
                relevant = true;
                break;
            }
            case XCB_DESTROY_NOTIFY:
                rects_.erase(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
                relevant = true;
                break;
            case XCB_UNMAP_NOTIFY:
                relevant = true;
                break;
            default:
                break;
            }
            std::free(event);
        }
        if (xcb_connection_has_error(own_.connection) != 0) {
            notifier_->setEnabled(false);
            return;
        }
        if (mayCover_) {
            for (xcb_window_t window : covering) {
                mayCover_(knownRect(window));
            }
        }
        if (relevant && !timer_.isActive()) {
            timer_.start();
        }
    }

    OwnConnection own_;
    std::function<void()> changed_;
    std::function<void(std::optional<QRect>)> mayCover_;
    std::vector<xcb_window_t> roots_;
    std::unordered_map<xcb_window_t, QRect> rects_;
    QTimer timer_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace

std::unique_ptr<DesktopStackingWatch>
watchDesktopStacking(std::function<void()> changed,
                     std::function<void(std::optional<QRect> window)> mayCover) {
    return std::make_unique<X11StackingWatch>(std::move(changed), std::move(mayCover));
}

} // namespace platform
