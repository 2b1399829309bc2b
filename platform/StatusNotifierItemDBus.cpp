// The status item as org.kde.StatusNotifierItem on the session bus, its menu as dbusmenu, and its
// registration with org.kde.StatusNotifierWatcher.
#include "platform/StatusNotifierItem.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QImage>
#include <QMenu>
#include <QTimer>
#include <QtEndian>

QDBusArgument& operator<<(QDBusArgument& argument, const platform::StatusNotifierPixmap& pixmap) {
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.pixels;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, platform::StatusNotifierPixmap& pixmap) {
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.pixels;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const platform::StatusNotifierToolTip& toolTip) {
    argument.beginStructure();
    argument << toolTip.iconName << toolTip.pixmaps << toolTip.title << toolTip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, platform::StatusNotifierToolTip& toolTip) {
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.pixmaps >> toolTip.title >> toolTip.text;
    argument.endStructure();
    return argument;
}

namespace platform {

void registerStatusNotifierTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<StatusNotifierPixmap>();
        qDBusRegisterMetaType<StatusNotifierPixmaps>();
        qDBusRegisterMetaType<StatusNotifierToolTip>();
        return true;
    }();
    (void)registered;
}

StatusNotifierPixmaps statusNotifierPixmaps(const QIcon& icon) {
    StatusNotifierPixmaps pixmaps;
    for (int size : {16, 22, 32, 48}) {
        const QImage image =
            icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32).scaled(size, size);
        if (image.isNull()) {
            continue;
        }
        StatusNotifierPixmap pixmap{image.width(), image.height(), {}};
        pixmap.pixels.resize(static_cast<qsizetype>(image.width()) * image.height() * 4);
        auto* out = reinterpret_cast<uchar*>(pixmap.pixels.data());
        for (int y = 0; y < image.height(); ++y) {
            const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x, out += 4) {
                qToBigEndian<quint32>(row[x], out);
            }
        }
        pixmaps.append(pixmap);
    }
    return pixmaps;
}

// The exported object's org.kde.StatusNotifierItem interface.
class StatusNotifierItem::Adaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ empty)
    Q_PROPERTY(QString IconName READ empty)
    Q_PROPERTY(platform::StatusNotifierPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ empty)
    Q_PROPERTY(platform::StatusNotifierPixmaps OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ empty)
    Q_PROPERTY(platform::StatusNotifierPixmaps AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ empty)
    Q_PROPERTY(platform::StatusNotifierToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)

public:
    explicit Adaptor(StatusNotifierItem* owner) : QDBusAbstractAdaptor(owner), owner_(owner) {
        setAutoRelaySignals(false);
        connect(owner, &StatusNotifierItem::iconChanged, this, &Adaptor::NewIcon);
        connect(owner, &StatusNotifierItem::toolTipChanged, this, &Adaptor::NewToolTip);
    }

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return owner_->id(); }
    QString title() const { return owner_->title(); }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString empty() const { return {}; }
    StatusNotifierPixmaps iconPixmap() const { return owner_->iconPixmaps(); }
    StatusNotifierPixmaps noPixmaps() const { return {}; }
    StatusNotifierToolTip toolTip() const { return owner_->toolTip(); }
    // The item's one action is its menu, as a click on Qt's own tray icon opens it.
    bool itemIsMenu() const { return true; }
    QDBusObjectPath menu() const {
        const QString path = owner_->menuPath();
        return QDBusObjectPath(path.isEmpty() ? QStringLiteral("/") : path);
    }

public slots:
    void ContextMenu(int x, int y) { owner_->showMenu(QPoint(x, y)); }
    void Activate(int x, int y) { owner_->activate(QPoint(x, y)); }
    void SecondaryActivate(int /*x*/, int /*y*/) {}
    void Scroll(int /*delta*/, const QString& /*orientation*/) {}

signals:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);

private:
    StatusNotifierItem* owner_;
};

StatusNotifierItem::StatusNotifierItem(const QString& id, QObject* parent)
    : QObject(parent), id_(id), title_(id), menu_(nullptr, QString::fromLatin1(kMenuPath)) {
    registerStatusNotifierTypes();
    new Adaptor(this);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    exported_ = bus.registerObject(QString::fromLatin1(kItemPath), this, QDBusConnection::ExportAdaptors);
    // The connection's own unique name: owning it takes no call to the bus.
    service_ = bus.baseService();
    owned_ = exported_ && !service_.isEmpty();
    watcher_ = new QDBusServiceWatcher(QString::fromLatin1(kWatcherService), bus,
                                       QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                if (newOwner.isEmpty()) {
                    setRegistered(false);
                } else if (checked_ && !qtServes_) {
                    registerWithWatcher();
                }
            });
    checkForHost();
}

StatusNotifierItem::~StatusNotifierItem() {
    if (exported_) {
        QDBusConnection::sessionBus().unregisterObject(QString::fromLatin1(kItemPath));
    }
}

void StatusNotifierItem::checkForHost() {
    QDBusMessage get = QDBusMessage::createMethodCall(
        QString::fromLatin1(kWatcherService), QString::fromLatin1(kWatcherPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QString::fromLatin1(kWatcherService) << QStringLiteral("IsStatusNotifierHostRegistered");
    auto* pending = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(get), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        const QDBusPendingReply<QDBusVariant> reply = *done;
        done->deleteLater();
        checked_ = true;
        if (reply.isError()) {
            return;
        }
        qtServes_ = reply.value().variant().toBool();
        if (!qtServes_) {
            registerWithWatcher();
        }
    });
}

void StatusNotifierItem::registerWithWatcher() {
    if (!owned_) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kWatcherService), QString::fromLatin1(kWatcherPath),
        QString::fromLatin1(kWatcherService), QStringLiteral("RegisterStatusNotifierItem"));
    call << service_;
    auto* pending = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        setRegistered(!done->isError());
        done->deleteLater();
    });
}

void StatusNotifierItem::setRegistered(bool registered) {
    if (registered_ != registered) {
        registered_ = registered;
        emit registeredChanged(registered);
    }
}

void StatusNotifierItem::setIcon(const QIcon& icon) {
    pixmaps_ = statusNotifierPixmaps(icon);
    emit iconChanged();
}

void StatusNotifierItem::setToolTip(const QString& text) {
    toolTip_ = text;
    emit toolTipChanged();
}

void StatusNotifierItem::setMenu(QMenu* menu) {
    menuWidget_ = menu;
    menu_.setMenuBar(menu);
}

void StatusNotifierItem::activate(QPoint at) {
    QTimer::singleShot(0, this, [this, at] { emit activated(at); });
}

void StatusNotifierItem::showMenu(QPoint at) {
    QPointer<QMenu> menu = menuWidget_;
    QTimer::singleShot(0, this, [menu, at] {
        if (menu) {
            menu->popup(at);
        }
    });
}

} // namespace platform

#include "StatusNotifierItemDBus.moc"
