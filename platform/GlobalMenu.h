#pragma once

#include <QDBusArgument>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <cstdint>
#include <memory>

class QDBusServiceWatcher;
class QAction;
class QMenuBar;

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

// A window's menu bar shown in the desktop's global menu (the panel that shows the active window's
// menus), where one runs: the menus are exported on the session bus (com.canonical.dbusmenu) and the
// window is registered with com.canonical.AppMenu.Registrar, again each time a registrar appears.
// Clicking an item there triggers its action. Main thread; every bus call is asynchronous.
class GlobalMenuExport : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kRegistrarService = "com.canonical.AppMenu.Registrar";
    static constexpr const char* kRegistrarPath = "/com/canonical/AppMenu/Registrar";
    static constexpr const char* kMenuPath = "/com/nimbrel/MenuBar";

    explicit GlobalMenuExport(QObject* parent = nullptr);
    ~GlobalMenuExport() override;

    // The menus shown; the bar's later changes are not followed: set it again after rebuilding.
    void setMenuBar(QMenuBar* bar);
    // The X window the menus belong to; 0 until there is one.
    void setWindow(std::uint32_t window);
    // True while a registrar took the window's menus.
    bool isShown() const { return shown_; }

    // The layout under item `parentId`, `depth` levels deep (-1: all); the properties of one item.
    GlobalMenuLayoutItem layout(int parentId, int depth) const;
    QVariantMap properties(int id) const;
    unsigned revision() const { return revision_; }
    // Runs the item's action after the current bus call has been answered; false for an unknown id.
    bool activate(int id);

signals:
    void shownChanged(bool shown);
    void layoutUpdated(unsigned revision, int parentId);

private:
    void registerWindow();
    void setShown(bool shown);

    class Adaptor;
    QAction* actionOf(int id) const;
    QPointer<QMenuBar> bar_;
    // The items by id less one: the bar's menus, each followed by its items.
    QList<QPointer<QAction>> actions_;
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
