// The exported menus (the studio's global menu and the tray item's menu, both com.canonical.dbusmenu)
// as another program on the session bus calls them, odd calls included.
#include "platform/GlobalMenu.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QMenu>

#include <string>
#include <vector>

namespace {

std::vector<std::string>& warnings() {
    static std::vector<std::string> lines;
    return lines;
}

void keepWarning(QtMsgType, const QMessageLogContext&, const QString& message) {
    warnings().push_back(message.toStdString());
}

// A call from a connection of its own, answered or timed out after 1 s; the reply.
QDBusMessage callFromAnotherProgram(QDBusConnection& client, const QString& service, const QString& method,
                                    const QList<QVariant>& arguments) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, QString::fromLatin1(platform::GlobalMenuExport::kMenuPath),
                                       QStringLiteral("com.canonical.dbusmenu"), method);
    call.setArguments(arguments);
    QDBusPendingCall pending = client.asyncCall(call, 1000);
    // The menu answers on this thread: its events go on while the call waits.
    while (!pending.isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return pending.reply();
}

TEST(MenuExport, EveryCallIsAnsweredAndUnknownItemsAndPropertiesGetAnError) {
    int argc = 1;
    char name[] = "platform_menu_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QDBusConnection client =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("client"));
    ASSERT_TRUE(client.isConnected());

    QMenu menu;
    QAction* open = menu.addAction(QStringLiteral("Open"));
    platform::GlobalMenuExport exported;
    exported.setMenuBar(&menu);
    ASSERT_FALSE(exported.exportedPath().isEmpty());
    const QString service = QDBusConnection::sessionBus().baseService();
    ASSERT_EQ(exported.layout(0, -1).children.size(), 1);
    (void)open;

    warnings().clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepWarning);
    struct Call {
        const char* what;
        QString method;
        QList<QVariant> arguments;
        bool answered; // a reply, else an error reply
    };
    const QVariant noData = QVariant::fromValue(QDBusVariant(0));
    const std::vector<Call> calls = {
        {"a property of an item", QStringLiteral("GetProperty"), {1, QStringLiteral("label")}, true},
        {"a property of a missing item",
         QStringLiteral("GetProperty"),
         {4242, QStringLiteral("label")},
         false},
        {"a missing property", QStringLiteral("GetProperty"), {1, QStringLiteral("icon-data")}, false},
        {"the root's missing property", QStringLiteral("GetProperty"), {0, QStringLiteral("label")}, false},
        {"the layout of a missing item", QStringLiteral("GetLayout"), {4242, -1, QStringList()}, false},
        {"the layout", QStringLiteral("GetLayout"), {0, -1, QStringList()}, true},
        {"properties of missing items",
         QStringLiteral("GetGroupProperties"),
         {QVariant::fromValue(QList<int>{4242, 1}), QStringList()},
         true},
        {"an event for a missing item",
         QStringLiteral("Event"),
         {4242, QStringLiteral("hovered"), noData, 0u},
         false},
        {"a missing item about to show", QStringLiteral("AboutToShow"), {4242}, false},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.what);
        const QDBusMessage reply = callFromAnotherProgram(client, service, c.method, c.arguments);
        if (c.answered) {
            EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        } else {
            ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
            EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"))
                << reply.errorName().toStdString() << ": " << reply.errorMessage().toStdString();
        }
    }
    qInstallMessageHandler(previous);
    for (const std::string& line : warnings()) {
        EXPECT_EQ(line.find("QDBusMarshaller"), std::string::npos) << line;
    }
    const QDBusMessage label =
        callFromAnotherProgram(client, service, QStringLiteral("GetProperty"), {1, QStringLiteral("label")});
    ASSERT_EQ(label.arguments().size(), 1);
    EXPECT_EQ(label.arguments()[0].value<QDBusVariant>().variant().toString(), QStringLiteral("Open"));
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
}

} // namespace
