#include "platform/Power.h"

#include "platform/Files.h"
#include "platform/SystemServicesBus.h"

#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;

namespace {

const QString screenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString screenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString logindService = QStringLiteral("org.freedesktop.login1");
const QString logindPath = QStringLiteral("/org/freedesktop/login1");
const QString logindManager = QStringLiteral("org.freedesktop.login1.Manager");

QDBusMessage callWithTimeout(const QDBusConnection& bus, const QDBusMessage& message) {
    return QDBusConnection(bus).call(message, QDBus::Block, probeCallTimeoutMs);
}

std::optional<std::uint32_t> screenSaverInhibit(const std::string& application, const std::string& reason) {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return std::nullopt;
    }
    auto message = QDBusMessage::createMethodCall(screenSaverService, screenSaverPath, screenSaverService,
                                                  QStringLiteral("Inhibit"));
    message << QString::fromStdString(application) << QString::fromStdString(reason);
    const QDBusMessage reply = callWithTimeout(bus, message);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
        return std::nullopt;
    }
    bool ok = false;
    const uint cookie = reply.arguments().front().toUInt(&ok);
    return ok ? std::optional<std::uint32_t>(cookie) : std::nullopt;
}

int logindIdleInhibit(const std::string& application, const std::string& reason) {
    const QDBusConnection bus = systemServicesBus();
    if (!bus.isConnected()) {
        return -1;
    }
    auto message =
        QDBusMessage::createMethodCall(logindService, logindPath, logindManager, QStringLiteral("Inhibit"));
    message << QStringLiteral("idle") << QString::fromStdString(application) << QString::fromStdString(reason)
            << QStringLiteral("block");
    const QDBusMessage reply = callWithTimeout(bus, message);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
        return -1;
    }
    const auto descriptor = qdbus_cast<QDBusUnixFileDescriptor>(reply.arguments().front());
    // The reply's descriptor closes with it; the inhibitor lasts as long as our duplicate.
    return descriptor.isValid() ? ::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 0) : -1;
}

std::optional<bool> upowerOnBattery() {
    const QDBusConnection bus = systemServicesBus();
    if (!bus.isConnected()) {
        return std::nullopt;
    }
    const QString upower = QStringLiteral("org.freedesktop.UPower");
    return boolProperty(bus, upower, QStringLiteral("/org/freedesktop/UPower"), upower,
                        QStringLiteral("OnBattery"));
}

std::optional<std::string> sysfsValue(const fs::path& file) {
    auto bytes = readFileBytes(file, 4096, FileOwner::anyone);
    if (!bytes) {
        return std::nullopt;
    }
    while (!bytes->empty() && (bytes->back() == '\n' || bytes->back() == ' ')) {
        bytes->pop_back();
    }
    return bytes;
}

} // namespace

DisplaySleepInhibitor::~DisplaySleepInhibitor() {
    while (!held_.empty()) {
        release(held_.begin()->first);
    }
}

std::optional<std::uint32_t> DisplaySleepInhibitor::inhibit(const std::string& application,
                                                            const std::string& reason) {
    Held entry;
    entry.screenSaverCookie = screenSaverInhibit(application, reason);
    if (!entry.screenSaverCookie) {
        entry.logindDescriptor = logindIdleInhibit(application, reason);
        if (entry.logindDescriptor < 0) {
            return std::nullopt;
        }
    }
    const std::uint32_t id = nextId_++;
    if (nextId_ == 0) {
        nextId_ = 1;
    }
    held_[id] = entry;
    return id;
}

void DisplaySleepInhibitor::release(std::uint32_t id) {
    const auto found = held_.find(id);
    if (found == held_.end()) {
        return;
    }
    const Held entry = found->second;
    held_.erase(found);
    if (entry.screenSaverCookie) {
        auto message = QDBusMessage::createMethodCall(screenSaverService, screenSaverPath, screenSaverService,
                                                      QStringLiteral("UnInhibit"));
        message << *entry.screenSaverCookie;
        QDBusConnection::sessionBus().call(message, QDBus::Block, probeCallTimeoutMs);
    }
    if (entry.logindDescriptor >= 0) {
        ::close(entry.logindDescriptor);
    }
}

std::optional<bool> batteryProvidesPowerFromSysfs(const fs::path& root) {
    std::error_code error;
    fs::directory_iterator it(root, error);
    if (error) {
        return std::nullopt;
    }
    bool anySupply = false;
    bool mainsOnline = false;
    bool discharging = false;
    for (const auto& entry : it) {
        const auto type = sysfsValue(entry.path() / "type");
        if (!type) {
            continue;
        }
        anySupply = true;
        if (*type == "Mains" || *type == "USB") {
            mainsOnline =
                mainsOnline || sysfsValue(entry.path() / "online") == std::optional<std::string>("1");
        } else if (*type == "Battery") {
            discharging = discharging ||
                          sysfsValue(entry.path() / "status") == std::optional<std::string>("Discharging");
        }
    }
    if (!anySupply) {
        return std::nullopt;
    }
    return !mainsOnline && discharging;
}

std::optional<bool> providingPowerSourceIsBattery() {
    if (const auto onBattery = upowerOnBattery()) {
        return onBattery;
    }
    return batteryProvidesPowerFromSysfs("/sys/class/power_supply");
}

bool isOnBatteryPower() {
    return providingPowerSourceIsBattery().value_or(false);
}

namespace {

class PowerSourceWatch final : public QObject {
    Q_OBJECT
public:
    explicit PowerSourceWatch(std::function<void()> changed) : changed_(std::move(changed)) {
        const QString upower = QStringLiteral("org.freedesktop.UPower");
        QDBusConnection bus = systemServicesBus();
        bus.connect(upower, QStringLiteral("/org/freedesktop/UPower"),
                    QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                    this, SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    }

private Q_SLOTS:
    void propertiesChanged(const QString&, const QVariantMap&, const QStringList&) {
        if (changed_) {
            changed_();
        }
    }

private:
    std::function<void()> changed_;
};

} // namespace

std::unique_ptr<QObject> watchPowerSource(std::function<void()> changed) {
    return std::make_unique<PowerSourceWatch>(std::move(changed));
}

} // namespace platform

#include "PowerLinux.moc"
