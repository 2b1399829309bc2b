#include "platform/Power.h"

#include "platform/Files.h"
#include "platform/ServiceWorker.h"
#include "platform/SystemServicesBus.h"

#include <QCoreApplication>
#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <charconv>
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

DisplaySleepInhibitor::DisplaySleepInhibitor() : state_(std::make_shared<State>()) {}

DisplaySleepInhibitor::~DisplaySleepInhibitor() {
    while (!ids_.empty()) {
        release(ids_.back());
    }
}

std::uint32_t DisplaySleepInhibitor::inhibit(const std::string& application, const std::string& reason,
                                             QObject* context, Refused refused) {
    const std::uint32_t id = nextId_++;
    if (nextId_ == 0) {
        nextId_ = 1;
    }
    ids_.push_back(id);
    ServiceWorker::of(DesktopService::power)
        .call<bool>(
            context,
            [state = state_, id, application, reason] {
                Held entry;
                entry.screenSaverCookie = screenSaverInhibit(application, reason);
                if (!entry.screenSaverCookie) {
                    entry.logindDescriptor = logindIdleInhibit(application, reason);
                    if (entry.logindDescriptor < 0) {
                        return false;
                    }
                }
                state->held[id] = entry;
                return true;
            },
            [id, refused = std::move(refused)](bool granted) {
                if (!granted && refused) {
                    refused(id);
                }
            });
    return id;
}

void DisplaySleepInhibitor::release(std::uint32_t id) {
    const auto found = std::find(ids_.begin(), ids_.end(), id);
    if (found == ids_.end()) {
        return;
    }
    ids_.erase(found);
    ServiceWorker::of(DesktopService::power).post([state = state_, id] {
        const auto held = state->held.find(id);
        if (held == state->held.end()) {
            return;
        }
        const Held entry = held->second;
        state->held.erase(held);
        if (entry.screenSaverCookie) {
            auto message = QDBusMessage::createMethodCall(screenSaverService, screenSaverPath,
                                                          screenSaverService, QStringLiteral("UnInhibit"));
            message << *entry.screenSaverCookie;
            QDBusConnection::sessionBus().call(message, QDBus::Block, probeCallTimeoutMs);
        }
        if (entry.logindDescriptor >= 0) {
            ::close(entry.logindDescriptor);
        }
    });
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

namespace {

std::optional<long long> sysfsNumber(const fs::path& file) {
    const auto text = sysfsValue(file);
    if (!text || text->empty()) {
        return std::nullopt;
    }
    long long value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size()) {
        return std::nullopt;
    }
    return value;
}

// A zone at or past a trip point that asks for less heat (active trip points only start fans).
bool zonePastTripPoint(const fs::path& zone) {
    const auto temperature = sysfsNumber(zone / "temp");
    if (!temperature) {
        return false;
    }
    for (int trip = 0;; ++trip) {
        const std::string prefix = "trip_point_" + std::to_string(trip) + "_";
        const auto type = sysfsValue(zone / (prefix + "type"));
        if (!type) {
            return false;
        }
        const auto tripTemperature = sysfsNumber(zone / (prefix + "temp"));
        if ((*type == "passive" || *type == "hot" || *type == "critical") && tripTemperature &&
            *tripTemperature > 0 && *temperature >= *tripTemperature) {
            return true;
        }
    }
}

// A cooling device that slows a processor down (not a fan), at any state above 0.
bool processorThrottled(const fs::path& device) {
    auto type = sysfsValue(device / "type").value_or("");
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    const bool processor =
        type.starts_with("processor") || type.starts_with("cpu") || type == "intel_powerclamp";
    const auto state = sysfsNumber(device / "cur_state");
    return processor && state && *state > 0;
}

const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString activeProfile = QStringLiteral("ActiveProfile");

// power-profiles-daemon's names: the one of its newer releases and the former one.
struct ProfileService {
    QString name;
    QString path;
};
const ProfileService profileServices[] = {
    {QStringLiteral("org.freedesktop.UPower.PowerProfiles"),
     QStringLiteral("/org/freedesktop/UPower/PowerProfiles")},
    {QStringLiteral("net.hadess.PowerProfiles"), QStringLiteral("/net/hadess/PowerProfiles")},
};

class LowPowerOrHotWatch final : public QObject {
    Q_OBJECT
public:
    LowPowerOrHotWatch(std::function<void(bool)> changed, fs::path thermalRoot,
                       std::chrono::milliseconds interval)
        : changed_(std::move(changed)), thermalRoot_(std::move(thermalRoot)) {
        QDBusConnection bus = systemServicesBus();
        QStringList names;
        for (const ProfileService& service : profileServices) {
            names << service.name;
            bus.connect(service.name, service.path, propertiesInterface, QStringLiteral("PropertiesChanged"),
                        this, SLOT(profilePropertiesChanged(QString, QVariantMap, QStringList)));
            askProfile(service);
        }
        auto* owners =
            new QDBusServiceWatcher(names.front(), bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        owners->setWatchedServices(names);
        QObject::connect(owners, &QDBusServiceWatcher::serviceOwnerChanged, this,
                         [this](const QString& name, const QString&, const QString& owner) {
                             for (const ProfileService& service : profileServices) {
                                 if (service.name != name) {
                                     continue;
                                 }
                                 profiles_.erase(service.path);
                                 if (!owner.isEmpty()) {
                                     askProfile(service);
                                 }
                             }
                             publish();
                         });
        thermalTimer_.setInterval(static_cast<int>(interval.count()));
        QObject::connect(&thermalTimer_, &QTimer::timeout, this, [this] { readThermalZones(); });
        thermalTimer_.start();
        readThermalZones();
    }

private Q_SLOTS:
    void profilePropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&) {
        const auto found = changed.find(activeProfile);
        if (found != changed.end() && found->typeId() == QMetaType::QString) {
            for (const ProfileService& service : profileServices) {
                if (service.name == interface) {
                    profiles_[service.path] = found->toString();
                }
            }
            publish();
        }
    }

private:
    void askProfile(const ProfileService& service) {
        auto message = QDBusMessage::createMethodCall(service.name, service.path, propertiesInterface,
                                                      QStringLiteral("Get"));
        message << service.name << activeProfile;
        auto* call =
            new QDBusPendingCallWatcher(systemServicesBus().asyncCall(message, probeCallTimeoutMs), this);
        const QString path = service.path;
        QObject::connect(
            call, &QDBusPendingCallWatcher::finished, this, [this, path](QDBusPendingCallWatcher* w) {
                const QDBusMessage reply = w->reply();
                w->deleteLater();
                if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
                    return;
                }
                const QVariant value = qdbus_cast<QDBusVariant>(reply.arguments().front()).variant();
                if (value.typeId() == QMetaType::QString) {
                    profiles_[path] = value.toString();
                    publish();
                }
            });
    }

    void readThermalZones() {
        if (thermalReading_) {
            return;
        }
        thermalReading_ = true;
        QPointer<LowPowerOrHotWatch> self(this);
        QThreadPool::globalInstance()->start([self, root = thermalRoot_] {
            const bool hot = thermalZonesHot(root);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, hot] {
                    if (self) {
                        self->thermalReading_ = false;
                        self->thermalHot_ = hot;
                        self->publish();
                    }
                },
                Qt::QueuedConnection);
        });
    }

    void publish() {
        bool now = thermalHot_;
        for (const auto& [path, profile] : profiles_) {
            now = now || profile == QLatin1String("power-saver");
        }
        if (now != reported_) {
            reported_ = now;
            if (changed_) {
                changed_(now);
            }
        }
    }

    std::function<void(bool)> changed_;
    fs::path thermalRoot_;
    QTimer thermalTimer_;
    bool thermalReading_ = false;
    bool thermalHot_ = false;
    std::map<QString, QString> profiles_; // by object path
    bool reported_ = false;
};

} // namespace

bool thermalZonesHot(const fs::path& root) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(root, error)) {
        const std::string name = entry.path().filename().string();
        if ((name.starts_with("thermal_zone") && zonePastTripPoint(entry.path())) ||
            (name.starts_with("cooling_device") && processorThrottled(entry.path()))) {
            return true;
        }
    }
    return false;
}

std::unique_ptr<QObject> watchLowPowerOrHot(std::function<void(bool)> changed, fs::path thermalRoot,
                                            std::chrono::milliseconds pollInterval) {
    return std::make_unique<LowPowerOrHotWatch>(std::move(changed), std::move(thermalRoot), pollInterval);
}

} // namespace platform

#include "PowerLinux.moc"
