// The status item in a real tray: trayer beside openbox on an X server of the test's own. What the
// test looks at is read from the X server itself: the icon's own window, found in the window tree
// once the tray has docked it, its place on the screen and its pixels.
#include "EngineShellTestSupport.h"

#include "platform/StatusNotifierItem.h"
#include "shared/localization/AppLocaleStrings.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/XWindowTree.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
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
    test_support::XWindowTree x;
    // openbox runs already (the test's display starts it and waits until it frames windows).
    auto tray = startOnDisplay(QStringLiteral("trayer"), {"--edge", "top", "--align", "right", "--widthtype",
                                                          "pixel", "--width", "120", "--height", "32"});
    ASSERT_TRUE(tray->waitForStarted());
    ASSERT_TRUE(pumpUntil(
        [&] { return x.trayHasOwner() && x.trayPanelShown() && QSystemTrayIcon::isSystemTrayAvailable(); },
        60000ms));

    engine_test::freshDefaults()->set("NimbrelFirstRunOnboardedV1", true);
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(trayOf(*delegate).statusItem());
    EXPECT_TRUE(trayOf(*delegate).statusItem()->isVisible());

    // Docked: the tray has taken the icon's window into its own and shows it.
    std::optional<xcb_window_t> icon;
    ASSERT_TRUE(pumpUntil(
        [&] { return (icon = x.dockedIcon(static_cast<std::uint32_t>(::getpid()))).has_value(); }, 60000ms));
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
    ASSERT_TRUE(pumpUntil([&] { return trayOf(*delegate).statusMenu()->isVisible(); }, 60000ms));
    EXPECT_TRUE(delegate->statusMenuIsOpen());
    QImage shot;
    ASSERT_TRUE(pumpUntil(
        [&] {
            shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
                QImage::Format_RGB32);
            return contrast(shot.copy(trayOf(*delegate).statusMenu()->geometry())) > 20;
        },
        60000ms))
        << "the menu is drawn";
    shot.save(
        QString::fromStdString((std::filesystem::path(std::getenv("HOME")) / "tray-menu.png").string()));

    std::system("xdotool key Escape");
    EXPECT_TRUE(pumpUntil([&] { return !delegate->statusMenuIsOpen(); }));
    delegate->performQuitCleanup();
    tray->kill();
    tray->waitForFinished();
}

std::unique_ptr<QProcess> startTrayer() {
    return startOnDisplay(QStringLiteral("trayer"), {"--edge", "top", "--align", "right", "--widthtype",
                                                     "pixel", "--width", "120", "--height", "32"});
}

// The icon docked in the running tray and drawn there.
bool dockedAndDrawn(test_support::XWindowTree& x) {
    std::optional<xcb_window_t> icon;
    if (!pumpUntil([&] { return (icon = x.dockedIcon(static_cast<std::uint32_t>(::getpid()))).has_value(); },
                   60000ms)) {
        return false;
    }
    return pumpUntil(
        [&] {
            icon = x.dockedIcon(static_cast<std::uint32_t>(::getpid()));
            return icon && contrast(x.pixels(*icon)) > 20;
        },
        60000ms);
}

TEST(EngineShellTray, TheItemDocksInATrayThatStartsAfterTheEngineAndAgainWhenTheTrayRestarts) {
    test_support::XWindowTree x;
    ASSERT_FALSE(x.trayHasOwner());
    engine_test::freshDefaults()->set("NimbrelFirstRunOnboardedV1", true);
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(trayOf(*delegate).statusItem());
    QCoreApplication::processEvents();
    EXPECT_FALSE(x.dockedIcon(static_cast<std::uint32_t>(::getpid())));

    auto tray = startTrayer();
    ASSERT_TRUE(tray->waitForStarted());
    EXPECT_TRUE(dockedAndDrawn(x)) << "docked in the tray that started after the engine";

    tray->kill();
    tray->waitForFinished();
    ASSERT_TRUE(pumpUntil([&] { return !x.trayHasOwner(); }, 60000ms));
    tray = startTrayer();
    ASSERT_TRUE(tray->waitForStarted());
    EXPECT_TRUE(dockedAndDrawn(x)) << "docked again in the restarted tray";

    delegate->performQuitCleanup();
    tray->kill();
    tray->waitForFinished();
}

// org.kde.StatusNotifierWatcher as a StatusNotifierItem tray host runs it, on a connection of its own:
// it keeps the items registered with it and reads them back as the host does.
class StandInWatcher : public QDBusVirtualObject {
public:
    explicit StandInWatcher(const QString& name)
        : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)) {}
    ~StandInWatcher() override { stop(); }

    bool start() {
        return bus_.registerVirtualObject(QString::fromLatin1(platform::StatusNotifierItem::kWatcherPath),
                                          this) &&
               bus_.registerService(QString::fromLatin1(platform::StatusNotifierItem::kWatcherService));
    }
    void stop() {
        bus_.unregisterService(QString::fromLatin1(platform::StatusNotifierItem::kWatcherService));
        bus_.unregisterObject(QString::fromLatin1(platform::StatusNotifierItem::kWatcherPath));
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QList<QVariant> arguments = message.arguments();
        if (message.member() == QStringLiteral("RegisterStatusNotifierItem") && arguments.size() == 1) {
            items.push_back(arguments[0].toString());
            connection.send(message.createReply());
            return true;
        }
        if (message.member() == QStringLiteral("Get") && arguments.size() == 2 &&
            arguments[1].toString() == QStringLiteral("IsStatusNotifierHostRegistered")) {
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(true))));
            return true;
        }
        return false;
    }

    // A property of the item registered as `service`.
    QVariant itemProperty(const QString& service, const QString& name) {
        QDBusMessage get = QDBusMessage::createMethodCall(
            service, QString::fromLatin1(platform::StatusNotifierItem::kItemPath),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << name;
        // The item is this process's own: its events go on while the call waits.
        const QDBusMessage reply = bus_.call(get, QDBus::BlockWithGui);
        return reply.arguments().isEmpty() ? QVariant()
                                           : reply.arguments()[0].value<QDBusVariant>().variant();
    }
    // The item's menu as the host shows it, after the host's "about to show".
    std::optional<platform::GlobalMenuLayoutItem> menuOf(const QString& service, const QString& path) {
        QDBusMessage opening = QDBusMessage::createMethodCall(
            service, path, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("AboutToShow"));
        opening << 0;
        bus_.call(opening, QDBus::BlockWithGui);
        QDBusMessage call = QDBusMessage::createMethodCall(
            service, path, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetLayout"));
        call << 0 << -1 << QStringList();
        const QDBusMessage reply = bus_.call(call, QDBus::BlockWithGui);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
            return std::nullopt;
        }
        return qdbus_cast<platform::GlobalMenuLayoutItem>(reply.arguments()[1]);
    }
    bool click(const QString& service, const QString& path, int id) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            service, path, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"));
        call << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
        return bus_.call(call, QDBus::BlockWithGui).type() == QDBusMessage::ReplyMessage;
    }

    std::vector<QString> items;

private:
    QDBusConnection bus_;
};

// The mean distance of the icon's pixels from its corner pixel, read from the item's ARGB32 pictures
// (network byte order) at their largest size.
double pixmapContrast(const platform::StatusNotifierPixmaps& pixmaps) {
    if (pixmaps.isEmpty()) {
        return 0;
    }
    const platform::StatusNotifierPixmap& largest = pixmaps.back();
    QImage image(largest.width, largest.height, QImage::Format_ARGB32);
    const auto* in = reinterpret_cast<const uchar*>(largest.pixels.constData());
    for (int y = 0; y < largest.height; ++y) {
        for (int x = 0; x < largest.width; ++x, in += 4) {
            image.setPixel(x, y, qRgba(in[1], in[2], in[3], in[0]));
        }
    }
    // On a grey panel: the glyph takes the panel's text colour, dark or light.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(QColor(128, 128, 128));
    QPainter(&flat).drawImage(0, 0, image);
    return contrast(flat);
}

TEST(EngineShellTray,
     AStatusNotifierHostThatStartsAfterTheEngineShowsTheItemAndItsMenuAndAgainAfterARestart) {
    platform::registerGlobalMenuTypes();
    platform::registerStatusNotifierTypes();
    engine_test::freshDefaults()->set("NimbrelFirstRunOnboardedV1", true);
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(trayOf(*delegate).statusItem());
    ASSERT_TRUE(trayOf(*delegate).statusNotifierItem());
    EXPECT_TRUE(trayOf(*delegate).statusItem()->isVisible());
    // No host at launch: Qt's tray icon waits for an XEmbed tray, the item for a watcher.
    ASSERT_TRUE(pumpUntil([&] { return trayOf(*delegate).statusNotifierItem()->hostChecked(); }));
    EXPECT_FALSE(trayOf(*delegate).statusNotifierItem()->isRegistered());

    StandInWatcher watcher(QStringLiteral("watcher"));
    ASSERT_TRUE(watcher.start());
    ASSERT_TRUE(pumpUntil([&] { return watcher.items.size() == 1; }, 60000ms));
    const QString service = watcher.items.front();
    EXPECT_EQ(service, QDBusConnection::sessionBus().baseService());
    // One icon per panel: Qt's tray icon steps back while the host shows the item.
    EXPECT_TRUE(pumpUntil([&] { return !trayOf(*delegate).statusItem()->isVisible(); }));

    // The host reads the item: its id, its drawn icon and its menu with the status menu's items.
    EXPECT_EQ(watcher.itemProperty(service, QStringLiteral("Id")).toString(), QStringLiteral("nimbrel"));
    const auto pixmaps = qdbus_cast<platform::StatusNotifierPixmaps>(
        watcher.itemProperty(service, QStringLiteral("IconPixmap")));
    EXPECT_GT(pixmapContrast(pixmaps), 20) << pixmaps.size();
    const QString menuPath =
        watcher.itemProperty(service, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
    ASSERT_EQ(menuPath, QString::fromLatin1(platform::StatusNotifierItem::kMenuPath));
    const std::optional<platform::GlobalMenuLayoutItem> menu = watcher.menuOf(service, menuPath);
    ASSERT_TRUE(menu);
    const auto strings = AppLocaleStrings::forLanguage(AppLanguage::en).menu;
    std::vector<std::string> labels;
    int pauseId = 0;
    for (const platform::GlobalMenuLayoutItem& item : menu->children) {
        labels.push_back(item.properties.value("label").toString().toStdString());
        if (labels.back() == strings.pause) {
            pauseId = item.id;
        }
    }
    ASSERT_EQ(menu->children.size(),
              static_cast<std::size_t>(trayOf(*delegate).statusMenu()->actions().size()));
    EXPECT_EQ(labels.front(), std::string(strings.openStudio));
    EXPECT_EQ(labels.back(), std::string(strings.quitApp));
    // A click there runs the item's action.
    ASSERT_NE(pauseId, 0);
    ASSERT_FALSE(delegate->sessionPower().manualPaused());
    ASSERT_TRUE(watcher.click(service, menuPath, pauseId));
    EXPECT_TRUE(pumpUntil([&] { return delegate->sessionPower().manualPaused(); }));

    // The host restarts: the item goes back to Qt's icon meanwhile, then registers again.
    watcher.stop();
    EXPECT_TRUE(pumpUntil([&] { return trayOf(*delegate).statusItem()->isVisible(); }));
    ASSERT_TRUE(watcher.start());
    EXPECT_TRUE(pumpUntil([&] { return watcher.items.size() == 2; }, 60000ms));
    EXPECT_EQ(watcher.items.back(), service);
    EXPECT_TRUE(pumpUntil([&] { return !trayOf(*delegate).statusItem()->isVisible(); }));

    delegate->performQuitCleanup();
}

} // namespace

int main(int argc, char** argv) {
    return testsupport::runTestsOnPrivateDisplay(
        argc, argv, {.screen = "1024x600x24", .windowManager = true, .sessionBus = true},
        testsupport::TestApplication::widgets);
}
