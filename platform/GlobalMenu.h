#pragma once

#include <QDBusArgument>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <cstdint>
#include <memory>

class QDBusServiceWatcher;
class QAction;
class QWidget;

namespace platform {

// One item of an exported menu as the desktop's global menu reads it (com.canonical.dbusmenu's
// layout, "(ia{sv}av)"): its id (0 is the root), its properties and its children.
struct GlobalMenuLayoutItem {
    int id = 0;
    QVariantMap properties;
    QList<GlobalMenuLayoutItem> children;
};

// The properties of one item ("(ia{sv})") and one event sent to an item ("(isvu)").
struct GlobalMenuItemProperties {
    int id = 0;
    QVariantMap properties;
};
struct GlobalMenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    unsigned timestamp = 0;
};

// The D-Bus types of the exported menu, registered once before the first use.
void registerGlobalMenuTypes();

// Menus on the session bus as com.canonical.dbusmenu reads them: a menu bar (the desktop's global
// menu, the panel that shows the active window's menus) or one menu with its submenus (a tray item's
// menu). With a window set, the window is registered with com.canonical.AppMenu.Registrar, again each
// time a registrar appears. Clicking an item there triggers its action; opening and closing a menu
// there emits its aboutToShow and aboutToHide. Main thread; every bus call is asynchronous.
class GlobalMenuExport : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kRegistrarService = "com.canonical.AppMenu.Registrar";
    static constexpr const char* kRegistrarPath = "/com/canonical/AppMenu/Registrar";
    static constexpr const char* kMenuPath = "/com/nimbrel/MenuBar";

    explicit GlobalMenuExport(QObject* parent = nullptr,
                              const QString& path = QString::fromLatin1(kMenuPath));
    ~GlobalMenuExport() override;

    // The menus shown: a QMenuBar's menus, or a QMenu's items. Later changes of the menus are read
    // when the desktop opens the root menu; after other changes call it again.
    void setMenuBar(QWidget* bar);
    // The X window the menus belong to; 0 until there is one.
    void setWindow(std::uint32_t window);
    // True while a registrar took the window's menus.
    bool isShown() const { return shown_; }
    // The object path of the exported menus; empty when the bus took none.
    QString exportedPath() const { return exported_ ? path_ : QString(); }

    // The layout under item `parentId`, `depth` levels deep (-1: all); the properties of one item.
    GlobalMenuLayoutItem layout(int parentId, int depth) const;
    QVariantMap properties(int id) const;
    unsigned revision() const { return revision_; }
    // Runs the item's action after the current bus call has been answered; false for an unknown id.
    bool activate(int id);
    // The desktop opens (true) or closes the menu of item `id`; whether the layout was read anew.
    bool menuOpened(int id, bool opened);

signals:
    void shownChanged(bool shown);
    void layoutUpdated(unsigned revision, int parentId);

private:
    void registerWindow();
    void setShown(bool shown);
    void collect(const QList<QAction*>& actions);
    QList<QAction*> childrenOf(int id) const;

    class Adaptor;
    QAction* actionOf(int id) const;
    QPointer<QWidget> bar_;
    QString path_;
    // Every action seen keeps its id (from 1) for as long as it lives.
    QHash<int, QPointer<QAction>> actions_;
    QHash<const QAction*, int> ids_;
    int nextId_ = 1;
    std::uint32_t window_ = 0;
    bool shown_ = false;
    bool exported_ = false;
    unsigned revision_ = 1;
    QDBusServiceWatcher* watcher_ = nullptr;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::GlobalMenuLayoutItem)
Q_DECLARE_METATYPE(platform::GlobalMenuItemProperties)
Q_DECLARE_METATYPE(platform::GlobalMenuEvent)

QDBusArgument& operator<<(QDBusArgument& argument, const platform::GlobalMenuLayoutItem& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, platform::GlobalMenuLayoutItem& item);
QDBusArgument& operator<<(QDBusArgument& argument, const platform::GlobalMenuItemProperties& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, platform::GlobalMenuItemProperties& item);
QDBusArgument& operator<<(QDBusArgument& argument, const platform::GlobalMenuEvent& event);
const QDBusArgument& operator>>(const QDBusArgument& argument, platform::GlobalMenuEvent& event);
