#pragma once

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QString>
#include <QThread>

#include <mutex>

// logind's part in a screen lock, for a desktop's own screen locker (KDE's kscreenlocker) to use where
// logind can't run: the own session's path, its LockedHint as the locker sets it, and the session's
// Unlock signal that `loginctl unlock-session` makes logind send. Served on the bus at `address` from
// a thread of its own, since the locker asks some of it with blocking calls. A program reaches it as
// its system bus through DBUS_SYSTEM_BUS_ADDRESS.
class LogindStandIn : public QDBusVirtualObject {
public:
    static constexpr const char* sessionPath = "/org/freedesktop/login1/session/c1";

    explicit LogindStandIn(const QString& address)
        : connection_(QDBusConnection::connectToBus(address, QStringLiteral("logind-stand-in"))) {
        registered_ = connection_.registerService(QStringLiteral("org.freedesktop.login1")) &&
                      connection_.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), this,
                                                        QDBusConnection::SubPath);
        thread_.start();
        moveToThread(&thread_);
    }
    ~LogindStandIn() override {
        connection_.unregisterObject(QStringLiteral("/org/freedesktop/login1"),
                                     QDBusConnection::UnregisterTree);
        connection_.unregisterService(QStringLiteral("org.freedesktop.login1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("logind-stand-in"));
        thread_.quit();
        thread_.wait();
    }

    // The name is owned and the object served.
    bool registered() const { return registered_; }

    // The session's LockedHint, as the locker last set it.
    bool lockedHint() {
        std::lock_guard guard(lock_);
        return lockedHint_;
    }

    // logind's Unlock signal for the session, as `loginctl unlock-session` has it sent.
    void sendUnlock() {
        QMetaObject::invokeMethod(
            this,
            [this] {
                connection_.send(QDBusMessage::createSignal(QString::fromLatin1(sessionPath),
                                                            QStringLiteral("org.freedesktop.login1.Session"),
                                                            QStringLiteral("Unlock")));
            },
            Qt::BlockingQueuedConnection);
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        const QVariantList args = message.arguments();
        QDBusMessage reply;
        std::lock_guard guard(lock_);
        if (member == QLatin1String("GetSessionByPID") || member == QLatin1String("GetSession")) {
            reply =
                message.createReply(QVariant::fromValue(QDBusObjectPath(QString::fromLatin1(sessionPath))));
        } else if (member == QLatin1String("SetLockedHint") && args.size() == 1) {
            lockedHint_ = args.front().toBool();
            reply = message.createReply();
        } else if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties") &&
                   member == QLatin1String("Get") && args.size() == 2 &&
                   args.at(1).toString() == QLatin1String("LockedHint")) {
            reply = message.createReply(QVariant::fromValue(QDBusVariant(lockedHint_)));
        } else {
            reply = message.createErrorReply(QDBusError::UnknownMethod, member);
        }
        return connection.send(reply);
    }

private:
    QDBusConnection connection_;
    bool registered_ = false;
    QThread thread_;
    std::mutex lock_;
    bool lockedHint_ = false;
};
