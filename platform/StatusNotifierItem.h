#pragma once

#include "platform/GlobalMenu.h"

#include <QByteArray>
#include <QDBusArgument>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

class QDBusServiceWatcher;
class QMenu;

namespace platform {

// One picture of an item's icon as the protocol sends it ("(iiay)": width, height, ARGB32 pixels in
// network byte order) and the item's tooltip ("(sa(iiay)ss)": icon name, pictures, title, text).
struct StatusNotifierPixmap {
    int width = 0;
    int height = 0;
    QByteArray pixels;
};
using StatusNotifierPixmaps = QList<StatusNotifierPixmap>;
struct StatusNotifierToolTip {
    QString iconName;
    StatusNotifierPixmaps pixmaps;
    QString title;
    QString text;
};

// The D-Bus types of the item, registered once before the first use.
void registerStatusNotifierTypes();

// The pictures of `icon` at the sizes panels draw.
StatusNotifierPixmaps statusNotifierPixmaps(const QIcon& icon);

// A status item on the session bus for tray hosts that speak the StatusNotifierItem protocol
// (org.kde.StatusNotifierItem with its menu as com.canonical.dbusmenu). Qt chooses its own tray
// backend once, when its first tray icon is made; a host that starts later is reached here instead:
// whenever an org.kde.StatusNotifierWatcher appears, the item registers with it, again after the
// watcher restarts, unless a host already ran when the item was made (then Qt's own icon is on the
// bus). Main thread; every bus call is asynchronous.
class StatusNotifierItem : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kWatcherService = "org.kde.StatusNotifierWatcher";
    static constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
    static constexpr const char* kItemPath = "/StatusNotifierItem";
    static constexpr const char* kMenuPath = "/com/nimbrel/StatusMenu";

    // `id` names the application to the host ("nimbrel").
    explicit StatusNotifierItem(const QString& id, QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    void setIcon(const QIcon& icon);
    void setToolTip(const QString& text);
    // The menu the host shows; read again each time the host opens it.
    void setMenu(QMenu* menu);

    // True while a watcher took the item.
    bool isRegistered() const { return registered_; }
    // True once the item knows whether a host ran when it was made.
    bool hostChecked() const { return checked_; }
    // The bus name the item registers under; empty when the bus gave it none.
    QString serviceName() const { return owned_ ? service_ : QString(); }

    QString id() const { return id_; }
    QString title() const { return title_; }
    const StatusNotifierPixmaps& iconPixmaps() const { return pixmaps_; }
    StatusNotifierToolTip toolTip() const { return {QString(), pixmaps_, title_, toolTip_}; }
    QString menuPath() const { return menu_.exportedPath(); }

    // The host's requests: a click on the item, the menu asked for at (x, y) in screen pixels.
    void activate(QPoint at);
    void showMenu(QPoint at);

signals:
    void registeredChanged(bool registered);
    // The user clicked the item where the host shows no menu of its own.
    void activated(QPoint at);
    void iconChanged();
    void toolTipChanged();

private:
    void checkForHost();
    void registerWithWatcher();
    void setRegistered(bool registered);

    class Adaptor;
    QString id_;
    QString title_;
    QString toolTip_;
    QString service_;
    StatusNotifierPixmaps pixmaps_;
    QPointer<QMenu> menuWidget_;
    GlobalMenuExport menu_;
    QDBusServiceWatcher* watcher_ = nullptr;
    bool owned_ = false;
    bool exported_ = false;
    bool registered_ = false;
    // A host ran when the item was made: Qt's own icon serves every watcher of this session.
    bool qtServes_ = false;
    bool checked_ = false;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::StatusNotifierPixmap)
Q_DECLARE_METATYPE(platform::StatusNotifierToolTip)

QDBusArgument& operator<<(QDBusArgument& argument, const platform::StatusNotifierPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& argument, platform::StatusNotifierPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& argument, const platform::StatusNotifierToolTip& toolTip);
const QDBusArgument& operator>>(const QDBusArgument& argument, platform::StatusNotifierToolTip& toolTip);
