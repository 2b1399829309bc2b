#include "platform/NotificationsDBus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QThread>
#include <QVariantMap>

#include <vector>

namespace platform {
namespace {

constexpr const char* kPath = "/com/nimbrel/studio/ipc";
constexpr const char* kInterface = "com.nimbrel.studio.ipc";

struct MemberName {
    const char* member;
    const char* name;
};

constexpr MemberName kMembers[] = {
    {"CommandV1", "com.nimbrel.studio.ipc.command.v1"},
    {"StateV1", "com.nimbrel.studio.ipc.state.v1"},
    {"FocusV1", "com.nimbrel.studio.ipc.focus.v1"},
    {"QuitV1", "com.nimbrel.studio.ipc.quit.v1"},
    {"MusicProgressV1", "com.nimbrel.studio.ipc.musicProgress.v1"},
    {"ToastV1", "com.nimbrel.studio.ipc.toast.v1"},
};

QVariant toVariant(const NotificationValue& value) {
    if (const std::string* text = std::get_if<std::string>(&value)) {
        return QVariant(QString::fromStdString(*text));
    }
    if (const double* number = std::get_if<double>(&value)) {
        return QVariant(*number);
    }
    return QVariant(std::get<bool>(value));
}

// Only the exact types s, d and b travel; any other entry is left out.
void addEntry(NotificationUserInfo& info, const QString& key, const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::QString: {
        QByteArray utf8 = value.toString().toUtf8();
        info[key.toStdString()] = std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
        break;
    }
    case QMetaType::Double:
        info[key.toStdString()] = value.toDouble();
        break;
    case QMetaType::Bool:
        info[key.toStdString()] = value.toBool();
        break;
    default:
        break;
    }
}

std::optional<NotificationUserInfo> readUserInfo(const QDBusMessage& message) {
    if (message.type() != QDBusMessage::SignalMessage || message.signature() != QLatin1String("a{sv}") ||
        message.arguments().size() != 1) {
        return std::nullopt;
    }
    const QVariant argument = message.arguments().constFirst();
    if (!argument.canConvert<QDBusArgument>()) {
        return std::nullopt;
    }
    const QDBusArgument map = argument.value<QDBusArgument>();
    NotificationUserInfo info;
    map.beginMap();
    while (!map.atEnd()) {
        QString key;
        QDBusVariant value;
        map.beginMapEntry();
        map >> key >> value;
        map.endMapEntry();
        addEntry(info, key, value.variant());
    }
    map.endMap();
    return info;
}

class DBusNotificationCenter final : public QObject, public NotificationCenter {
    Q_OBJECT
public:
    DBusNotificationCenter() : connection(QDBusConnection::sessionBus()) {}

    bool connected() const { return connection.isConnected(); }

    bool post(const std::string& name, const NotificationUserInfo& userInfo) override {
        const char* member = dbusMemberForNotification(name);
        if (!*member) {
            return false;
        }
        QVariantMap map;
        for (const auto& [key, value] : userInfo) {
            map.insert(QString::fromStdString(key), toVariant(value));
        }
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, member);
        signal << map;
        return connection.send(signal);
    }

    bool observe(const std::string& name, Observer observer) override {
        const char* member = dbusMemberForNotification(name);
        if (!*member || !observer) {
            return false;
        }
        std::vector<Observer>& list = observers[member];
        list.push_back(std::move(observer));
        if (list.size() > 1) {
            return true;
        }
        return connection.connect(QString(), kPath, kInterface, member, this, SLOT(deliver(QDBusMessage)));
    }

    void flush() override {
        // Messages leave a connection in order: once the bus has answered this call, every signal
        // posted before it has reached the bus, which delivers it even if this process ends now.
        QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                           "org.freedesktop.DBus", "GetId");
        connection.call(call, QDBus::Block, 5000);
    }

private slots:
    void deliver(const QDBusMessage& message) {
        std::optional<NotificationUserInfo> info = readUserInfo(message);
        auto it = observers.find(message.member().toStdString());
        if (!info || it == observers.end()) {
            return;
        }
        const std::vector<Observer> current = it->second; // an observer may add observers
        for (const Observer& observer : current) {
            observer(*info);
        }
    }

private:
    QDBusConnection connection;
    std::map<std::string, std::vector<Observer>> observers;
};

} // namespace

const char* dbusMemberForNotification(const std::string& name) {
    for (const MemberName& entry : kMembers) {
        if (name == entry.name) {
            return entry.member;
        }
    }
    return "";
}

std::string notificationForDBusMember(const std::string& member) {
    for (const MemberName& entry : kMembers) {
        if (member == entry.member) {
            return entry.name;
        }
    }
    return {};
}

std::unique_ptr<NotificationCenter> makeDBusNotificationCenter() {
    auto center = std::make_unique<DBusNotificationCenter>();
    if (!center->connected()) {
        return nullptr;
    }
    return center;
}

} // namespace platform

#include "NotificationsDBus.moc"
