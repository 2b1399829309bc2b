// The studio's main menu where the user can reach it: in the desktop's global menu when a registrar
// runs on the session bus (a stand-in here, beside the real studio program), and otherwise from the
// header of the studio's window.
#include "platform/GlobalMenu.h"
#include "shared/localization/AppLocaleStrings.h"
#include "shared/localization/AppLocalization.h"
#include "studio/NimbrelStudioWindowController.h"
#include "studio/StudioHelperAppDelegate.h"
#include "tests/studio/ShellTestSupport.h"
#include "tests/studio/StudioTestSupport.h"
#include "tests/support/EngineProcess.h"
#include "tests/support/XWindowTree.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QMenu>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QTest>

#include <algorithm>

namespace {

using shell_test::ShellFixture;
using test_support::pumpUntil;

// com.canonical.AppMenu.Registrar as a desktop's global menu runs it, on a connection of its own:
// it keeps the windows registered with it and who registered them.
class StandInRegistrar : public QDBusVirtualObject {
public:
    struct Registration {
        std::uint32_t window = 0;
        QString menuPath;
        QString sender;
    };

    explicit StandInRegistrar(const QString& name)
        : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)) {}
    ~StandInRegistrar() override { stop(); }

    bool start() {
        return bus_.registerVirtualObject(QString::fromLatin1(platform::GlobalMenuExport::kRegistrarPath),
                                          this) &&
               bus_.registerService(QString::fromLatin1(platform::GlobalMenuExport::kRegistrarService));
    }
    void stop() {
        bus_.unregisterService(QString::fromLatin1(platform::GlobalMenuExport::kRegistrarService));
        bus_.unregisterObject(QString::fromLatin1(platform::GlobalMenuExport::kRegistrarPath));
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QList<QVariant> arguments = message.arguments();
        if (message.member() != QStringLiteral("RegisterWindow") || arguments.size() != 2) {
            return false;
        }
        registrations.push_back(
            {arguments[0].toUInt(), arguments[1].value<QDBusObjectPath>().path(), message.service()});
        connection.send(message.createReply());
        return true;
    }

    // The menus of a registration, as the global menu reads them.
    std::optional<platform::GlobalMenuLayoutItem> layoutOf(const Registration& registration) {
        QDBusMessage call = QDBusMessage::createMethodCall(registration.sender, registration.menuPath,
                                                           QStringLiteral("com.canonical.dbusmenu"),
                                                           QStringLiteral("GetLayout"));
        call << 0 << -1 << QStringList();
        // The menus may be this process's own: its events go on while the call waits.
        const QDBusMessage reply = bus_.call(call, QDBus::BlockWithGui);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
            return std::nullopt;
        }
        return qdbus_cast<platform::GlobalMenuLayoutItem>(reply.arguments()[1]);
    }
    // A click on an item there: the studio's answer, or the bus's error in its place.
    QDBusMessage clickAnswer(const Registration& registration, int id) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(registration.sender, registration.menuPath,
                                           QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"));
        call << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
        return bus_.call(call, QDBus::BlockWithGui);
    }
    bool click(const Registration& registration, int id) {
        return clickAnswer(registration, id).type() == QDBusMessage::ReplyMessage;
    }

    std::vector<Registration> registrations;

private:
    QDBusConnection bus_;
};

// The labels of a layout, a menu as its title followed by its items ("-" for a separator).
std::vector<std::vector<std::string>> labelsOf(const platform::GlobalMenuLayoutItem& root) {
    std::vector<std::vector<std::string>> menus;
    for (const platform::GlobalMenuLayoutItem& menu : root.children) {
        std::vector<std::string> labels{menu.properties.value("label").toString().toStdString()};
        for (const platform::GlobalMenuLayoutItem& item : menu.children) {
            labels.push_back(item.properties.value("type").toString() == "separator"
                                 ? "-"
                                 : item.properties.value("label").toString().toStdString());
        }
        menus.push_back(labels);
    }
    return menus;
}

std::vector<std::vector<std::string>> expectedMenus(AppLanguage language) {
    const auto m = AppLocaleStrings::forLanguage(language).menu;
    const auto s = [](std::string_view text) { return std::string(text); };
    return {{"Nimbrel", s(m.quitApp)},
            {"Edit", s(m.editUndo), s(m.editRedo), "-", s(m.editCut), s(m.editCopy), s(m.editPaste),
             s(m.editSelectAll)},
            {"Window", s(m.windowClose)}};
}

TEST(StudioMainMenu, IsInTheDesktopsGlobalMenuAgainAfterTheRegistrarRestartsAndItsCloseEndsTheStudio) {
    platform::registerGlobalMenuTypes();
    StandInRegistrar registrar(QStringLiteral("registrar"));
    ASSERT_TRUE(registrar.start());
    QProcess studio;
    studio.setProgram(QStringLiteral(NIMBREL_BUILD_DIR "/bin/NimbrelStudio"));
    studio.setProcessChannelMode(QProcess::ForwardedChannels);
    studio.start();
    ASSERT_TRUE(studio.waitForStarted());
    ASSERT_TRUE(pumpUntil([&] { return !registrar.registrations.empty(); }));

    // The window registered is the studio's own.
    test_support::XWindowTree x;
    const auto pid = static_cast<std::uint32_t>(studio.processId());
    ASSERT_TRUE(pumpUntil([&] {
        const std::vector<xcb_window_t> windows = x.managedWindowsOf(pid);
        return std::find(windows.begin(), windows.end(), registrar.registrations.back().window) !=
               windows.end();
    }));
    std::optional<platform::GlobalMenuLayoutItem> layout = registrar.layoutOf(registrar.registrations.back());
    ASSERT_TRUE(layout);
    EXPECT_EQ(labelsOf(*layout), expectedMenus(AppLanguage::en));
    ASSERT_EQ(layout->children.size(), 3);
    const platform::GlobalMenuLayoutItem& quit = layout->children[0].children[0];
    EXPECT_EQ(qdbus_cast<QList<QStringList>>(quit.properties.value("shortcut")),
              (QList<QStringList>{{"Control", "Q"}}));

    // A global menu that starts again (a panel restarted) gets the menus again.
    registrar.stop();
    registrar.registrations.clear();
    ASSERT_TRUE(registrar.start());
    ASSERT_TRUE(pumpUntil([&] { return !registrar.registrations.empty(); }));
    layout = registrar.layoutOf(registrar.registrations.back());
    ASSERT_TRUE(layout);
    ASSERT_EQ(labelsOf(*layout), expectedMenus(AppLanguage::en));

    // Its Close Window, clicked there, closes the window and thereby ends the studio, which may be gone
    // before its answer to the click has left: then the bus answers in its place, but never with a
    // refusal of the item.
    const QDBusMessage answer =
        registrar.clickAnswer(registrar.registrations.back(), layout->children[2].children[0].id);
    EXPECT_TRUE(answer.type() == QDBusMessage::ReplyMessage ||
                answer.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NoReply"))
        << answer.errorName().toStdString() << ": " << answer.errorMessage().toStdString();
    ASSERT_TRUE(pumpUntil([&] { return studio.state() == QProcess::NotRunning; }));
    EXPECT_EQ(studio.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(studio.exitCode(), 0);
}

TEST(StudioMainMenu, TheHeaderOffersItInTheUsersLanguageWhileNoGlobalMenuShowsIt) {
    ShellFixture f;
    AppLocalization::shared().setPreference("de", false);
    f.delegate->buildStudioMainMenu();
    NimbrelStudioWindowController controller(f.delegate->vm);
    f.delegate->attachMenuShortcuts(&controller.window());
    controller.presentWindow(QPointF(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&controller.window()));
    QQuickItem* button = findItem(controller.rootView(), "mainMenuButton");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(QQmlProperty::read(button, "enabled").toBool());
    EXPECT_TRUE(findItem(controller.rootView(), "mainMenuChevron")->isVisible());

    // A click on the brand opens the whole menu below it.
    const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    QTest::mouseClick(&controller.window(), Qt::LeftButton, {}, centre);
    QMenu* popup = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }));
    std::vector<std::vector<std::string>> shown;
    for (QAction* menu : popup->actions()) {
        ASSERT_NE(menu->menu(), nullptr);
        std::vector<std::string> labels{menu->text().toStdString()};
        for (QAction* item : menu->menu()->actions()) {
            labels.push_back(item->isSeparator() ? "-" : item->text().toStdString());
        }
        shown.push_back(labels);
    }
    EXPECT_EQ(shown, expectedMenus(AppLanguage::de));
    EXPECT_GE(popup->geometry().top(), controller.window().mapToGlobal(centre).y());
    popup->close();

    // Its editing items reach the text field that has the focus in the window.
    QQmlComponent fieldType(qmlEngine(controller.rootView()));
    fieldType.setData("import QtQuick\nTextInput { width: 200; height: 20 }", QUrl());
    auto* field = qobject_cast<QQuickItem*>(fieldType.create(qmlContext(controller.rootView())));
    ASSERT_NE(field, nullptr);
    field->setParentItem(controller.rootView());
    field->forceActiveFocus();
    QApplication::clipboard()->setText(QStringLiteral("Koi"));
    QTest::mouseClick(&controller.window(), Qt::LeftButton, {}, centre);
    ASSERT_TRUE(pumpUntil([&] { return (popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }));
    popup->actions()[1]->menu()->actions()[5]->trigger();
    popup->close();
    EXPECT_TRUE(
        pumpUntil([&] { return QQmlProperty::read(field, "text").toString() == QStringLiteral("Koi"); }));
    delete field;

    // Its items act: Close Window closes the studio.
    bool closed = false;
    f.delegate->closeWindowAction = [&] { closed = true; };
    QTest::mouseClick(&controller.window(), Qt::LeftButton, {}, centre);
    ASSERT_TRUE(pumpUntil([&] { return (popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }));
    popup->actions()[2]->menu()->actions()[0]->trigger();
    EXPECT_TRUE(closed);
    popup->close();

    // Once the desktop's global menu shows the menu, the header has none.
    StandInRegistrar registrar(QStringLiteral("registrar"));
    ASSERT_TRUE(registrar.start());
    ASSERT_TRUE(pumpUntil([&] { return f.delegate->vm.globalMenuShown(); }));
    // The menu rebuilt after a language change is what the global menu reads from then on.
    AppLocalization::shared().setPreference("fr", false);
    f.delegate->buildStudioMainMenu();
    ASSERT_FALSE(registrar.registrations.empty());
    const std::optional<platform::GlobalMenuLayoutItem> layout =
        registrar.layoutOf(registrar.registrations.back());
    ASSERT_TRUE(layout);
    EXPECT_EQ(labelsOf(*layout), expectedMenus(AppLanguage::fr));
    EXPECT_FALSE(QQmlProperty::read(button, "enabled").toBool());
    EXPECT_FALSE(findItem(controller.rootView(), "mainMenuChevron")->isVisible());
    registrar.stop();
    EXPECT_TRUE(pumpUntil([&] { return !f.delegate->vm.globalMenuShown(); }));
    EXPECT_TRUE(QQmlProperty::read(button, "enabled").toBool());
}

} // namespace
