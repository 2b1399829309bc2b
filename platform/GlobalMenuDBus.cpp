// The global menu over the session bus: the menus as com.canonical.dbusmenu (version 3) and the
// window's registration with com.canonical.AppMenu.Registrar.
#include "platform/GlobalMenu.h"

#include <QAction>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

QDBusArgument& operator<<(QDBusArgument& argument, const platform::GlobalMenuLayoutItem& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.beginArray(qMetaTypeId<QDBusVariant>());
    for (const platform::GlobalMenuLayoutItem& child : item.children) {
        argument << QDBusVariant(QVariant::fromValue(child));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, platform::GlobalMenuLayoutItem& item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    item.children.clear();
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        item.children.append(qdbus_cast<platform::GlobalMenuLayoutItem>(child.variant()));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const platform::GlobalMenuItemProperties& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, platform::GlobalMenuItemProperties& item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const platform::GlobalMenuEvent& event) {
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, platform::GlobalMenuEvent& event) {
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

namespace platform {

namespace {

using ShortcutKeys = QList<QStringList>;

// "&Save_As" as the protocol writes it: "_" marks the mnemonic, a literal underscore is doubled.
QString labelOf(const QString& text) {
    QString label;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('_')) {
            label += QStringLiteral("__");
        } else if (c == QLatin1Char('&') && i + 1 < text.size()) {
            label += text[i + 1] == QLatin1Char('&') ? QStringLiteral("&") : QStringLiteral("_");
            i += text[i + 1] == QLatin1Char('&') ? 1 : 0;
        } else {
            label += c;
        }
    }
    return label;
}

// Ctrl+Shift+Z as [["Control", "Shift", "Z"]].
ShortcutKeys shortcutOf(const QKeySequence& sequence) {
    ShortcutKeys keys;
    for (int i = 0; i < sequence.count(); ++i) {
        QStringList parts =
            QKeySequence(sequence[i]).toString(QKeySequence::PortableText).split(QLatin1Char('+'));
        for (QString& part : parts) {
            if (part == QStringLiteral("Ctrl")) {
                part = QStringLiteral("Control");
            } else if (part == QStringLiteral("Meta")) {
                part = QStringLiteral("Super");
            }
        }
        keys.append(parts);
    }
    return keys;
}

} // namespace

void registerGlobalMenuTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<GlobalMenuLayoutItem>();
        qDBusRegisterMetaType<GlobalMenuItemProperties>();
        qDBusRegisterMetaType<QList<GlobalMenuItemProperties>>();
        qDBusRegisterMetaType<GlobalMenuEvent>();
        qDBusRegisterMetaType<QList<GlobalMenuEvent>>();
        qDBusRegisterMetaType<ShortcutKeys>();
        qDBusRegisterMetaType<QList<int>>();
        return true;
    }();
    (void)registered;
}

// The exported object's com.canonical.dbusmenu interface.
class GlobalMenuExport::Adaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    explicit Adaptor(GlobalMenuExport* owner) : QDBusAbstractAdaptor(owner), owner_(owner) {
        connect(owner, &GlobalMenuExport::layoutUpdated, this, &Adaptor::LayoutUpdated);
    }

    uint version() const { return 3; }
    QString textDirection() const {
        return QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl")
                                                                     : QStringLiteral("ltr");
    }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public slots:
    uint GetLayout(int parentId, int recursionDepth, const QStringList& /*propertyNames*/,
                   platform::GlobalMenuLayoutItem& layout) {
        layout = owner_->layout(parentId, recursionDepth);
        return owner_->revision();
    }
    QList<platform::GlobalMenuItemProperties> GetGroupProperties(const QList<int>& ids,
                                                                 const QStringList& /*propertyNames*/) {
        QList<GlobalMenuItemProperties> found;
        for (int id : ids) {
            if (id == 0 || owner_->actionOf(id) != nullptr) {
                found.append({id, owner_->properties(id)});
            }
        }
        return found;
    }
    QDBusVariant GetProperty(int id, const QString& name) {
        return QDBusVariant(owner_->properties(id).value(name));
    }
    void Event(int id, const QString& eventId, const QDBusVariant& /*data*/, uint /*timestamp*/) {
        if (eventId == QStringLiteral("clicked")) {
            owner_->activate(id);
        }
    }
    QList<int> EventGroup(const QList<platform::GlobalMenuEvent>& events) {
        QList<int> unknown;
        for (const GlobalMenuEvent& event : events) {
            if (id0OrKnown(event.id)) {
                Event(event.id, event.eventId, event.data, event.timestamp);
            } else {
                unknown.append(event.id);
            }
        }
        return unknown;
    }
    bool AboutToShow(int /*id*/) { return false; }
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
        for (int id : ids) {
            if (!id0OrKnown(id)) {
                idErrors.append(id);
            }
        }
        return {};
    }

signals:
    void LayoutUpdated(uint revision, int parent);

private:
    bool id0OrKnown(int id) const { return id == 0 || owner_->actionOf(id) != nullptr; }
    GlobalMenuExport* owner_;
};

GlobalMenuExport::GlobalMenuExport(QObject* parent) : QObject(parent) {
    registerGlobalMenuTypes();
    new Adaptor(this);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    exported_ = bus.registerObject(QString::fromLatin1(kMenuPath), this, QDBusConnection::ExportAdaptors);
    watcher_ = new QDBusServiceWatcher(QString::fromLatin1(kRegistrarService), bus,
                                       QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                if (newOwner.isEmpty()) {
                    setShown(false);
                } else {
                    registerWindow();
                }
            });
}

GlobalMenuExport::~GlobalMenuExport() {
    if (exported_) {
        QDBusConnection::sessionBus().unregisterObject(QString::fromLatin1(kMenuPath));
    }
}

void GlobalMenuExport::setMenuBar(QMenuBar* bar) {
    bar_ = bar;
    actions_.clear();
    if (bar != nullptr) {
        for (QAction* top : bar->actions()) {
            actions_.append(top);
            if (top->menu() != nullptr) {
                for (QAction* item : top->menu()->actions()) {
                    actions_.append(item);
                }
            }
        }
    }
    ++revision_;
    emit layoutUpdated(revision_, 0);
}

void GlobalMenuExport::setWindow(std::uint32_t window) {
    window_ = window;
    registerWindow();
}

QAction* GlobalMenuExport::actionOf(int id) const {
    return id >= 1 && id <= actions_.size() ? actions_[id - 1].data() : nullptr;
}

QVariantMap GlobalMenuExport::properties(int id) const {
    QVariantMap properties;
    if (id == 0) {
        properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
        return properties;
    }
    const QAction* action = actionOf(id);
    if (action == nullptr) {
        return properties;
    }
    if (action->isSeparator()) {
        properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
    } else {
        properties.insert(QStringLiteral("label"), labelOf(action->text()));
    }
    if (!action->isEnabled()) {
        properties.insert(QStringLiteral("enabled"), false);
    }
    if (!action->isVisible()) {
        properties.insert(QStringLiteral("visible"), false);
    }
    if (action->menu() != nullptr) {
        properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    }
    if (!action->shortcut().isEmpty()) {
        properties.insert(QStringLiteral("shortcut"), QVariant::fromValue(shortcutOf(action->shortcut())));
    }
    return properties;
}

GlobalMenuLayoutItem GlobalMenuExport::layout(int parentId, int depth) const {
    GlobalMenuLayoutItem item{parentId, properties(parentId), {}};
    // The root's children are the bar's menus; a menu's children are its items.
    QList<QAction*> children;
    if (parentId == 0 && bar_) {
        children = bar_->actions();
    } else if (const QAction* parent = actionOf(parentId); parent != nullptr && parent->menu() != nullptr) {
        children = parent->menu()->actions();
    }
    if (depth == 0) {
        return item;
    }
    for (QAction* child : children) {
        const qsizetype index = actions_.indexOf(child);
        if (index >= 0) {
            item.children.append(layout(static_cast<int>(index) + 1, depth < 0 ? -1 : depth - 1));
        }
    }
    return item;
}

bool GlobalMenuExport::activate(int id) {
    QAction* action = actionOf(id);
    if (action == nullptr || action->menu() != nullptr || action->isSeparator()) {
        return false;
    }
    QPointer<QAction> target(action);
    QTimer::singleShot(0, this, [target] {
        if (target && target->isEnabled()) {
            target->trigger();
        }
    });
    return true;
}

void GlobalMenuExport::registerWindow() {
    if (!exported_ || window_ == 0) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kRegistrarService), QString::fromLatin1(kRegistrarPath),
        QString::fromLatin1(kRegistrarService), QStringLiteral("RegisterWindow"));
    call << static_cast<uint>(window_) << QDBusObjectPath(QString::fromLatin1(kMenuPath));
    auto* pending = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        setShown(!done->isError());
        done->deleteLater();
    });
}

void GlobalMenuExport::setShown(bool shown) {
    if (shown_ != shown) {
        shown_ = shown;
        emit shownChanged(shown);
    }
}

} // namespace platform

#include "GlobalMenuDBus.moc"
