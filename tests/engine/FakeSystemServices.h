#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QThread>
#include <QTimer>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Stand-ins for the screen saver, UPower, logind and power-profiles-daemon on the test's session bus, served
// from a thread of their own so that the main thread's blocking calls are answered.
class FakeSystemServices : public QDBusVirtualObject {
public:
    struct State {
        std::vector<std::string> calls; // "Inhibit <cookie>", "UnInhibit <cookie>"
        bool onBattery = false;
        bool lockedHint = false;
        bool active = true;
        std::string activeProfile = "balanced"; // power-profiles-daemon's
        unsigned nextCookie = 7;
        // Every answer waits this long (a slow service); the desktop's settings (xfconf) answer too.
        int replyDelayMs = 0;
        // Every answer waits until the test lets them go (releaseHeldReplies), whatever the clock says.
        bool holdReplies = false;
        // The calls whose answers are held so far, as "<interface>.<member>", and every call answered.
        std::vector<std::string> heldCalls;
        int answered = 0;
        int lockedHintReads = 0;
    };

    FakeSystemServices() {
        connection_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
            QDBusConnection::SessionBus, QStringLiteral("fake-system-services")));
        for (const char* service :
             {"org.freedesktop.ScreenSaver", "org.freedesktop.UPower", "org.freedesktop.login1",
              "net.hadess.PowerProfiles", "org.xfce.Xfconf"}) {
            connection_->registerService(QString::fromLatin1(service));
        }
        for (const char* path :
             {"/org/freedesktop/ScreenSaver", "/org/freedesktop/UPower", "/org/freedesktop/login1",
              "/net/hadess/PowerProfiles", "/org/xfce/Xfconf"}) {
            connection_->registerVirtualObject(QString::fromLatin1(path), this, QDBusConnection::SubPath);
        }
        // Registered from the thread the object lives on (the bus gives it a child there), then moved
        // with its children to the thread that serves the calls.
        thread_.start();
        moveToThread(&thread_);
    }
    ~FakeSystemServices() override {
        for (const char* service :
             {"org.freedesktop.ScreenSaver", "org.freedesktop.UPower", "org.freedesktop.login1",
              "net.hadess.PowerProfiles", "org.xfce.Xfconf"}) {
            connection_->unregisterService(QString::fromLatin1(service));
        }
        connection_->unregisterObject(QStringLiteral("/net/hadess/PowerProfiles"),
                                      QDBusConnection::UnregisterTree);
        connection_->unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"),
                                      QDBusConnection::UnregisterTree);
        connection_->unregisterObject(QStringLiteral("/org/freedesktop/UPower"),
                                      QDBusConnection::UnregisterTree);
        connection_->unregisterObject(QStringLiteral("/org/freedesktop/login1"),
                                      QDBusConnection::UnregisterTree);
        connection_->unregisterObject(QStringLiteral("/org/xfce/Xfconf"), QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-system-services"));
        thread_.quit();
        thread_.wait();
    }

    template <typename F> auto with(F change) {
        std::lock_guard guard(lock_);
        return change(state_);
    }

    // Sends a signal of one of the services (the bus delivers it as that service's).
    void emitSignal(const char* path, const char* interface, const char* name,
                    const QVariantList& arguments = {}) {
        QDBusMessage message = QDBusMessage::createSignal(
            QString::fromLatin1(path), QString::fromLatin1(interface), QString::fromLatin1(name));
        message.setArguments(arguments);
        // Sent from the services' own thread, as the services send everything.
        QMetaObject::invokeMethod(
            this, [this, message] { connection_->send(message); }, Qt::BlockingQueuedConnection);
    }

    // Answers every held call, in the order they came, and answers the next ones at once.
    void releaseHeldReplies() {
        QMetaObject::invokeMethod(
            this,
            [this] {
                std::vector<QDBusMessage> replies;
                {
                    std::lock_guard guard(lock_);
                    state_.holdReplies = false;
                    state_.answered += static_cast<int>(held_.size());
                    replies.swap(held_);
                }
                for (const QDBusMessage& reply : replies) {
                    connection_->send(reply);
                }
            },
            Qt::BlockingQueuedConnection);
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        std::lock_guard guard(lock_);
        const QString member = message.member();
        const auto args = message.arguments();
        QDBusMessage reply;
        if (message.interface() == QLatin1String("org.freedesktop.ScreenSaver") &&
            member == QLatin1String("Inhibit")) {
            const unsigned cookie = state_.nextCookie++;
            state_.calls.push_back("Inhibit " + std::to_string(cookie));
            reply = message.createReply(QVariant::fromValue(cookie));
        } else if (message.interface() == QLatin1String("org.freedesktop.ScreenSaver") &&
                   member == QLatin1String("UnInhibit") && !args.isEmpty()) {
            state_.calls.push_back("UnInhibit " + std::to_string(args.front().toUInt()));
            reply = message.createReply();
        } else if (member == QLatin1String("GetSession") || member == QLatin1String("GetSessionByPID")) {
            reply = message.createReply(
                QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/freedesktop/login1/session/self"))));
        } else if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties") &&
                   member == QLatin1String("Get") && args.size() == 2) {
            const QString name = args.at(1).toString();
            QVariant value;
            if (name == QLatin1String("OnBattery")) {
                value = state_.onBattery;
            } else if (name == QLatin1String("LockedHint")) {
                value = state_.lockedHint;
                ++state_.lockedHintReads;
            } else if (name == QLatin1String("Active")) {
                value = state_.active;
            } else if (name == QLatin1String("ActiveProfile")) {
                value = QString::fromStdString(state_.activeProfile);
            }
            reply = value.isValid() ? message.createReply(QVariant::fromValue(QDBusVariant(value)))
                                    : message.createErrorReply(QDBusError::UnknownProperty, name);
        } else if (message.interface() == QLatin1String("org.xfce.Xfconf")) {
            // A desktop without backdrops.
            reply = message.createReply(QVariant::fromValue(QVariantMap()));
        } else {
            reply = message.createErrorReply(QDBusError::UnknownMethod, member);
        }
        if (state_.holdReplies) {
            state_.heldCalls.push_back((message.interface() + QLatin1Char('.') + member).toStdString());
            held_.push_back(reply);
            return true;
        }
        ++state_.answered;
        if (state_.replyDelayMs > 0) {
            QDBusConnection* own = connection_.get();
            QTimer::singleShot(state_.replyDelayMs, this, [own, reply] { own->send(reply); });
            return true;
        }
        return connection.send(reply);
    }

private:
    QThread thread_;
    std::unique_ptr<QDBusConnection> connection_;
    std::mutex lock_;
    State state_;
    std::vector<QDBusMessage> held_;
};
