#include "platform/Session.h"

#include "platform/ServiceWorker.h"
#include "platform/SystemServicesBus.h"
#include "platform/XcbSupport.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <QPointer>
#include <QTimer>
#include <QVariantMap>

#include <xcb/dpms.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {

namespace {

const QString logindService = QStringLiteral("org.freedesktop.login1");

std::optional<QString> ownSessionPath(const QDBusConnection& bus) {
    const QString manager = QStringLiteral("org.freedesktop.login1.Manager");
    QDBusMessage message;
    const char* sessionId = std::getenv("XDG_SESSION_ID");
    if (sessionId && *sessionId) {
        message = QDBusMessage::createMethodCall(logindService, QStringLiteral("/org/freedesktop/login1"),
                                                 manager, QStringLiteral("GetSession"));
        message << QString::fromUtf8(sessionId);
    } else {
        message = QDBusMessage::createMethodCall(logindService, QStringLiteral("/org/freedesktop/login1"),
                                                 manager, QStringLiteral("GetSessionByPID"));
        message << static_cast<uint>(::getpid());
    }
    const QDBusMessage reply = QDBusConnection(bus).call(message, QDBus::Block, probeCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
        return std::nullopt;
    }
    const auto path = qdbus_cast<QDBusObjectPath>(reply.arguments().front()).path();
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

std::optional<bool> sessionBool(const QDBusConnection& bus, const QString& path, const QString& name) {
    return boolProperty(bus, logindService, path, QStringLiteral("org.freedesktop.login1.Session"), name);
}

} // namespace

void askSessionScreenLocked(QObject* context, std::function<void(bool locked)> reply) {
    ServiceWorker::of(DesktopService::session)
        .call<bool>(
            context, [] { return isSessionScreenLocked(); }, std::move(reply));
}

bool isSessionScreenLocked() {
    const QDBusConnection bus = systemServicesBus();
    if (!bus.isConnected()) {
        return false;
    }
    const auto path = ownSessionPath(bus);
    if (!path) {
        return false;
    }
    if (sessionBool(bus, *path, QStringLiteral("LockedHint")).value_or(false)) {
        return true;
    }
    // A session switched away from its seat counts as locked.
    if (const auto active = sessionBool(bus, *path, QStringLiteral("Active"))) {
        return !*active;
    }
    return false;
}

IdleTimePoll::~IdleTimePoll() {
    discardPending();
}

void IdleTimePoll::discardPending() {
    // Qt's connection closes with the application, and a query out on it goes with it.
    if (pending_ && connection_ != nullptr && connection_ == xcb::qtConnection()) {
        xcb_discard_reply(connection_, *pending_);
    }
    pending_.reset();
}

std::optional<double> IdleTimePoll::fresh() const {
    constexpr auto maximumAge = std::chrono::seconds(5);
    if (!reading_ || std::chrono::steady_clock::now() - reading_->asked > maximumAge) {
        return std::nullopt;
    }
    return reading_->seconds;
}

std::optional<double> IdleTimePoll::poll() {
    xcb_connection_t* c = xcb::qtConnection();
    if (c != connection_) {
        discardPending();
        extension_.reset();
        reading_.reset();
        connection_ = c;
    }
    if (c == nullptr || xcb_connection_has_error(c) != 0) {
        return std::nullopt;
    }
    if (!extension_ && !pending_) {
        // The extension's own query (which a first request of it would wait for) goes first.
        xcb_prefetch_extension_data(c, &xcb_screensaver_id);
        const char name[] = "MIT-SCREEN-SAVER";
        pending_ = xcb_query_extension(c, sizeof name - 1, name).sequence;
        xcb_flush(c);
        return std::nullopt;
    }
    if (pending_) {
        void* answer = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (xcb_poll_for_reply(c, *pending_, &answer, &error) == 0) {
            return fresh();
        }
        pending_.reset();
        std::free(error);
        if (!extension_) {
            xcb::ReplyPtr<xcb_query_extension_reply_t> reply(
                static_cast<xcb_query_extension_reply_t*>(answer));
            extension_ = reply && reply->present != 0;
        } else {
            xcb::ReplyPtr<xcb_screensaver_query_info_reply_t> reply(
                static_cast<xcb_screensaver_query_info_reply_t*>(answer));
            if (reply) {
                reading_ = Reading{reply->ms_since_user_input / 1000.0, pendingSent_};
            } else {
                reading_.reset();
            }
        }
    }
    if (*extension_) {
        pending_ = xcb_screensaver_query_info(c, xcb::firstRoot(c)).sequence;
        pendingSent_ = std::chrono::steady_clock::now();
        xcb_flush(c);
    }
    return fresh();
}

namespace {

constexpr int dpmsPollIntervalMs = 2000;

class LinuxSessionWatch final : public QObject, public SessionWatch {
    Q_OBJECT
public:
    explicit LinuxSessionWatch(SessionEvents events) : events_(std::move(events)) {
        QDBusConnection system = systemServicesBus();
        if (system.isConnected()) {
            system.connect(logindService, QStringLiteral("/org/freedesktop/login1"),
                           QStringLiteral("org.freedesktop.login1.Manager"),
                           QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
            // Every session's signals are heard from the start; those of other sessions are dropped once
            // logind has named the own one, and those heard before count once it has.
            const QString session = QStringLiteral("org.freedesktop.login1.Session");
            system.connect(logindService, QString(), session, QStringLiteral("Lock"), this,
                           SLOT(lock(QDBusMessage)));
            system.connect(logindService, QString(), session, QStringLiteral("Unlock"), this,
                           SLOT(unlock(QDBusMessage)));
            system.connect(logindService, QString(), QStringLiteral("org.freedesktop.DBus.Properties"),
                           QStringLiteral("PropertiesChanged"), this,
                           SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList, QDBusMessage)));
            QPointer<LinuxSessionWatch> self(this);
            ServiceWorker::of(DesktopService::session)
                .call<std::optional<QString>>(
                    this, [] { return ownSessionPath(systemServicesBus()); },
                    [self](std::optional<QString> path) {
                        if (self) {
                            self->sessionPathKnown(path.value_or(QString()));
                        }
                    });
        }
        QDBusConnection session = QDBusConnection::sessionBus();
        if (session.isConnected()) {
            const QString screenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
            session.connect(screenSaver, QStringLiteral("/org/freedesktop/ScreenSaver"), screenSaver,
                            QStringLiteral("ActiveChanged"), this, SLOT(screenSaverActiveChanged(bool)));
        }
        if (dpms_.connection != nullptr) {
            const xcb_query_extension_reply_t* extension =
                xcb_get_extension_data(dpms_.connection, &xcb_dpms_id);
            if (extension != nullptr && extension->present != 0) {
                QObject::connect(&dpmsTimer_, &QTimer::timeout, this, [this] { pollDisplayPower(); });
                dpmsTimer_.setTimerType(Qt::CoarseTimer);
                dpmsTimer_.start(dpmsPollIntervalMs);
            }
        }
    }

private Q_SLOTS:
    void prepareForSleep(bool start) { tell(start ? events_.willSleep : events_.didWake); }
    void lock(const QDBusMessage& message) { fromOwnSession(message.path(), events_.locked); }
    void unlock(const QDBusMessage& message) { fromOwnSession(message.path(), events_.unlocked); }
    void screenSaverActiveChanged(bool active) { tell(active ? events_.locked : events_.unlocked); }
    void sessionPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&,
                                  const QDBusMessage& message) {
        if (interface != QLatin1String("org.freedesktop.login1.Session")) {
            return;
        }
        const auto locked = changed.find(QStringLiteral("LockedHint"));
        if (locked != changed.end() && locked->typeId() == QMetaType::Bool) {
            fromOwnSession(message.path(), locked->toBool() ? events_.locked : events_.unlocked);
        }
        const auto active = changed.find(QStringLiteral("Active"));
        if (active != changed.end() && active->typeId() == QMetaType::Bool) {
            fromOwnSession(message.path(), active->toBool() ? events_.unlocked : events_.locked);
        }
    }

private:
    static void tell(const std::function<void()>& handler) {
        if (handler) {
            handler();
        }
    }

    void pollDisplayPower() {
        xcb::ReplyPtr<xcb_dpms_info_reply_t> info(
            xcb_dpms_info_reply(dpms_.connection, xcb_dpms_info(dpms_.connection), nullptr));
        if (!info) {
            return;
        }
        const bool asleep = info->state != 0 && info->power_level != XCB_DPMS_DPMS_MODE_ON;
        if (asleep != displaysAsleep_) {
            displaysAsleep_ = asleep;
            tell(asleep ? events_.screensDidSleep : events_.screensDidWake);
        }
    }

    void fromOwnSession(const QString& path, const std::function<void()>& handler) {
        if (!sessionPath_) {
            heardBeforePath_.emplace_back(path, &handler);
            return;
        }
        if (path == *sessionPath_) {
            tell(handler);
        }
    }

    void sessionPathKnown(const QString& path) {
        sessionPath_ = path;
        const auto heard = std::move(heardBeforePath_);
        heardBeforePath_.clear();
        for (const auto& [from, handler] : heard) {
            fromOwnSession(from, *handler);
        }
    }

    SessionEvents events_;
    // The own session's object path once logind named it (empty: none); signals wait until then.
    std::optional<QString> sessionPath_;
    std::vector<std::pair<QString, const std::function<void()>*>> heardBeforePath_;
    xcb::OwnConnection dpms_;
    QTimer dpmsTimer_;
    bool displaysAsleep_ = false;
};

} // namespace

std::unique_ptr<SessionWatch> watchSession(SessionEvents events) {
    return std::make_unique<LinuxSessionWatch>(std::move(events));
}

} // namespace platform

#include "SessionLinux.moc"
