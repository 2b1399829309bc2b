// The status item in a real tray: trayer beside openbox on an X server of the test's own. What the
// test looks at is read from the X server itself: the icon's own window, found in the window tree
// once the tray has docked it, its place on the screen and its pixels.
#include "EngineShellTestSupport.h"

#include "tests/support/PrivateDisplay.h"

#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QScreen>

#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>
#include <unistd.h>

namespace {

using namespace shell_test;

std::unique_ptr<QProcess> startOnDisplay(const QString& program, const QStringList& arguments) {
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start();
    return process;
}

// A connection of the test's own to the X server, for reading the window tree.
class XTree {
public:
    XTree() : connection_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        pidAtom_ = atom("_NET_WM_PID");
        xembedAtom_ = atom("_XEMBED_INFO");
        traySelection_ = atom("_NET_SYSTEM_TRAY_S0");
    }
    ~XTree() { xcb_disconnect(connection_); }
    XTree(const XTree&) = delete;
    XTree& operator=(const XTree&) = delete;

    bool trayHasOwner() {
        auto* reply = xcb_get_selection_owner_reply(
            connection_, xcb_get_selection_owner(connection_, traySelection_), nullptr);
        const bool owned = reply && reply->owner != XCB_NONE;
        std::free(reply);
        return owned;
    }

    // The window of this process that the tray has embedded: it carries the embedding info, it is
    // viewable, and its parent is a window of the tray, not the root.
    std::optional<xcb_window_t> dockedIcon() { return find(root_, 0); }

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

private:
    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t value = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return value;
    }
    bool hasProperty(xcb_window_t window, xcb_atom_t property,
                     std::optional<uint32_t> cardinal = std::nullopt) {
        auto* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4),
            nullptr);
        bool found = reply && reply->type != XCB_NONE && xcb_get_property_value_length(reply) >= 4;
        if (found && cardinal) {
            found = *static_cast<const uint32_t*>(xcb_get_property_value(reply)) == *cardinal;
        }
        std::free(reply);
        return found;
    }
    bool viewable(xcb_window_t window) {
        auto* reply = xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), nullptr);
        const bool shown = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return shown;
    }
    std::optional<xcb_window_t> find(xcb_window_t window, int depth) {
        auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
        if (!tree) {
            return std::nullopt;
        }
        std::vector<xcb_window_t> children(xcb_query_tree_children(tree),
                                           xcb_query_tree_children(tree) +
                                               xcb_query_tree_children_length(tree));
        std::free(tree);
        for (xcb_window_t child : children) {
            if (depth > 0 && hasProperty(child, xembedAtom_) &&
                hasProperty(child, pidAtom_, static_cast<uint32_t>(::getpid())) && viewable(child)) {
                return child;
            }
            if (const std::optional<xcb_window_t> found = find(child, depth + 1)) {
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
};

// The mean distance of the picture's pixels from its corner pixel (the panel behind the glyph: the
// glyph's corner lies outside its frame).
double contrast(const QImage& image) {
    if (image.isNull()) {
        return 0;
    }
    const QColor background = image.pixelColor(0, 0);
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            sum += std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                   std::abs(c.blue() - background.blue());
        }
    }
    return sum / (image.width() * image.height());
}

TEST(EngineShellTray, TheItemSitsInTheTrayOpensItsMenuOnAClickAndDimsWhenPaused) {
    XTree x;
    auto windowManager = startOnDisplay(QStringLiteral("openbox"), {});
    auto tray = startOnDisplay(QStringLiteral("trayer"), {"--edge", "top", "--align", "right", "--widthtype",
                                                          "pixel", "--width", "120", "--height", "32"});
    ASSERT_TRUE(tray->waitForStarted());
    ASSERT_TRUE(
        pumpUntil([&] { return x.trayHasOwner() && QSystemTrayIcon::isSystemTrayAvailable(); }, 60000ms));

    engine_test::freshDefaults()->set("NimbrelFirstRunOnboardedV1", true);
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(delegate->statusItem);
    EXPECT_TRUE(delegate->statusItem->isVisible());

    // Docked: the tray has taken the icon's window into its own and shows it.
    std::optional<xcb_window_t> icon;
    ASSERT_TRUE(pumpUntil([&] { return (icon = x.dockedIcon()).has_value(); }, 60000ms));
    std::optional<QRect> place;
    ASSERT_TRUE(pumpUntil([&] { return (place = x.screenRect(*icon)) && place->width() > 4; }, 60000ms));

    // Drawn: the glyph stands out from the panel; fainter while paused, plain again after.
    double plain = 0;
    ASSERT_TRUE(pumpUntil([&] { return (plain = contrast(x.pixels(*icon))) > 20; }, 60000ms)) << plain;
    x.pixels(*icon).save(
        QString::fromStdString((std::filesystem::path(std::getenv("HOME")) / "tray-icon.png").string()));
    delegate->togglePause();
    double dimmed = plain;
    EXPECT_TRUE(pumpUntil([&] { return (dimmed = contrast(x.pixels(*icon))) < plain * 0.75; }, 60000ms))
        << plain << " " << dimmed;
    delegate->togglePause();
    EXPECT_TRUE(pumpUntil([&] { return contrast(x.pixels(*icon)) > dimmed * 1.2; }, 60000ms));

    // A click on the icon, where the X server has it, opens the status menu.
    place = x.screenRect(*icon);
    ASSERT_TRUE(place);
    const QPoint centre = place->center();
    const std::string click =
        "xdotool mousemove " + std::to_string(centre.x()) + " " + std::to_string(centre.y()) + " click 1";
    ASSERT_EQ(std::system(click.c_str()), 0);
    ASSERT_TRUE(pumpUntil([&] { return delegate->statusMenu->isVisible(); }, 60000ms));
    EXPECT_TRUE(delegate->isStatusMenuOpen);
    QImage shot;
    ASSERT_TRUE(pumpUntil(
        [&] {
            shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
                QImage::Format_RGB32);
            return contrast(shot.copy(delegate->statusMenu->geometry())) > 20;
        },
        60000ms))
        << "the menu is drawn";
    shot.save(
        QString::fromStdString((std::filesystem::path(std::getenv("HOME")) / "tray-menu.png").string()));

    std::system("xdotool key Escape");
    EXPECT_TRUE(pumpUntil([&] { return !delegate->isStatusMenuOpen; }));
    delegate->performQuitCleanup();
    tray->kill();
    windowManager->kill();
    tray->waitForFinished();
    windowManager->waitForFinished();
}

} // namespace

int main(int argc, char** argv) {
    return testsupport::runTestsOnPrivateDisplay(argc, argv, {.screen = "1024x600x24", .sessionBus = true},
                                                 testsupport::TestApplication::widgets);
}
