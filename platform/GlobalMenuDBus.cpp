// The global menu over the session bus: the menus as com.canonical.dbusmenu (version 3) and the
// window's registration with com.canonical.AppMenu.Registrar.
#include "platform/GlobalMenu.h"

#include <QAction>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusError>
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

// Children go out as variants because a D-Bus signature cannot contain itself: "(ia{sv}av)" says
// only that each element is a variant, and the child's own structure sits inside it. Wrapping a
// child with fromValue brings marshalling back to this operator, so a tree of any depth keeps one
// fixed signature.
QDBusArgument& operator<<(QDBusArgument& argument, const platform::GlobalMenuLayoutItem& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    // The element type is named up front so that an item without children still writes a correctly
    // typed empty array.
    argument.beginArray(qMetaTypeId<QDBusVariant>());
    for (const platform::GlobalMenuLayoutItem& child : item.children) {
        argument << QDBusVariant(QVariant::fromValue(child));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

// Reads the fields in the order the writer puts them. The child list is emptied first, so an item
// that is reused does not keep earlier children, and qdbus_cast leads back to this operator for
// each nested level.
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

// The order of the fields is the wire signature "(ia{sv})", so this and the reader below must
// change together.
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

// Writes "(isvu)": the timestamp must stay unsigned and the data a variant, or the signature no
// longer matches.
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
    // "&Save_As" becomes "_Save__As" and "Cut && Paste" becomes "Cut & Paste". An ampersand at the
    // very end marks nothing and is copied as it is.
    QString label;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('_')) {
            label += QStringLiteral("__");
        } else if (c == QLatin1Char('&') && i + 1 < text.size()) {
            label += text[i + 1] == QLatin1Char('&') ? QStringLiteral("&") : QStringLiteral("_");
            // Steps over the second ampersand of a pair, which would otherwise be taken for a
            // mnemonic mark of its own. After a single one the marked letter is left for the next
            // round.
            i += text[i + 1] == QLatin1Char('&') ? 1 : 0;
        } else {
            label += c;
        }
    }
    return label;
}

// Ctrl+Shift+Z as [["Control", "Shift", "Z"]].
ShortcutKeys shortcutOf(const QKeySequence& sequence) {
    // Each chord of the sequence gives one inner list: "Ctrl+K, Ctrl+S" becomes [["Control", "K"],
    // ["Control", "S"]]. The portable text form is not translated, so the comparisons with "Ctrl"
    // and "Meta" hold in any interface language.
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
    // The static's initializer runs once however often this is called, so each constructor can
    // call it without a check of its own. QtDBus can marshal these types in the adaptor's calls
    // only after they are registered.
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
// Every call is answered: an unknown item or property gets an error reply, never silence.
class GlobalMenuExport::Adaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    // The owner is also the QObject parent, so the adaptor is deleted with it and the plain
    // pointer stays valid. The owner's layoutUpdated is passed on as LayoutUpdated, which the
    // adaptor sends out on the bus.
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
    // The reply has two values: the returned revision first, then the layout from the reference
    // parameter. The list of wanted property names is not used, so items carry all the properties
    // they have.
    uint GetLayout(int parentId, int recursionDepth, const QStringList& /*propertyNames*/,
                   const QDBusMessage& message, platform::GlobalMenuLayoutItem& layout) {
        if (!id0OrKnown(parentId)) {
            refuseUnknown(message, parentId);
            // This value does not reach the caller: refuseUnknown has already sent an error and
            // switched off the automatic reply.
            return 0;
        }
        layout = owner_->layout(parentId, recursionDepth);
        return owner_->revision();
    }
    // Unknown ids are left out of the answer, so one item that has since been deleted does not
    // cost the caller the others.
    QList<platform::GlobalMenuItemProperties> GetGroupProperties(const QList<int>& ids,
                                                                 const QStringList& /*propertyNames*/) {
        QList<GlobalMenuItemProperties> found;
        for (int id : ids) {
            if (id0OrKnown(id)) {
                found.append({id, owner_->properties(id)});
            }
        }
        return found;
    }
    QDBusVariant GetProperty(int id, const QString& name, const QDBusMessage& message) {
        if (!id0OrKnown(id)) {
            refuseUnknown(message, id);
            return QDBusVariant(0);
        }
        const QVariantMap properties = owner_->properties(id);
        // A property that properties() leaves out counts as missing here and is answered with an
        // error.
        const auto found = properties.constFind(name);
        if (found == properties.constEnd()) {
            refuse(message, QStringLiteral("Menu item %1 has no property \"%2\"").arg(id).arg(name));
            return QDBusVariant(0);
        }
        return QDBusVariant(*found);
    }
    void Event(int id, const QString& eventId, const QDBusVariant& /*data*/, uint /*timestamp*/,
               const QDBusMessage& message) {
        if (!id0OrKnown(id)) {
            refuseUnknown(message, id);
            return;
        }
        handleEvent(id, eventId);
    }
    // Known items are handled in the order given, and the ids that match nothing are returned to
    // the caller.
    QList<int> EventGroup(const QList<platform::GlobalMenuEvent>& events) {
        QList<int> unknown;
        for (const GlobalMenuEvent& event : events) {
            if (id0OrKnown(event.id)) {
                handleEvent(event.id, event.eventId);
            } else {
                unknown.append(event.id);
            }
        }
        return unknown;
    }
    bool AboutToShow(int id, const QDBusMessage& message) {
        if (!id0OrKnown(id)) {
            refuseUnknown(message, id);
            return false;
        }
        return aboutToShow(id);
    }
    // An id ends up in one of three places: unknown ones in idErrors, those whose layout was read
    // anew in the result, and known ones with nothing to update in neither.
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
        QList<int> updated;
        for (int id : ids) {
            if (!id0OrKnown(id)) {
                idErrors.append(id);
            } else if (aboutToShow(id)) {
                updated.append(id);
            }
        }
        return updated;
    }

signals:
    void LayoutUpdated(uint revision, int parent);

private:
    // Id 0, the root, has no action behind it, so it must be accepted before the lookup.
    bool id0OrKnown(int id) const { return id == 0 || owner_->actionOf(id) != nullptr; }
    // Other event names are dropped without an error.
    void handleEvent(int id, const QString& eventId) {
        if (eventId == QStringLiteral("clicked")) {
            owner_->activate(id);
        } else if (eventId == QStringLiteral("opened") || eventId == QStringLiteral("closed")) {
            owner_->menuOpened(id, eventId == QStringLiteral("opened"));
        }
    }
    // Only the root is refreshed on this path. A submenu answers false here and emits its
    // aboutToShow when the "opened" event arrives.
    bool aboutToShow(int id) { return id == 0 && owner_->menuOpened(0, true); }
    // Answers the call with an error instead of its result.
    static void refuse(const QDBusMessage& message, const QString& why) {
        // Without the delayed reply flag QtDBus would also send the slot's return value, and the
        // caller would get two answers to one call.
        message.setDelayedReply(true);
        QDBusConnection::sessionBus().send(message.createErrorReply(QDBusError::InvalidArgs, why));
    }
    static void refuseUnknown(const QDBusMessage& message, int id) {
        refuse(message, QStringLiteral("No menu item %1").arg(id));
    }
    GlobalMenuExport* owner_;
};

// The types and the adaptor come before registerObject, so the object is complete once the bus can
// reach it. Without a session bus exported_ stays false and there is no watcher: the menus can
// still be set and read, but no window is registered.
GlobalMenuExport::GlobalMenuExport(QObject* parent, const QString& path) : QObject(parent), path_(path) {
    registerGlobalMenuTypes();
    new Adaptor(this);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    exported_ = bus.registerObject(path_, this, QDBusConnection::ExportAdaptors);
    // An owner change covers both cases: an empty new owner means the registrar has gone, any
    // other a registrar that does not know the window yet. A registrar that was already running
    // causes no change, so setWindow makes the first attempt itself.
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
        QDBusConnection::sessionBus().unregisterObject(path_);
    }
}

// Ids are handed out before the signal, because layout() skips actions that have none. The
// revision rises even when nothing differs, and parent 0 declares the whole tree out of date. A
// null bar leaves the root without children.
void GlobalMenuExport::setMenuBar(QWidget* bar) {
    bar_ = bar;
    if (bar != nullptr) {
        collect(bar->actions());
    }
    ++revision_;
    emit layoutUpdated(revision_, 0);
}

// Numbers the tree depth first: a bar with File (Open, Quit) and Edit gives File 1, Open 2, Quit 3
// and Edit 4. An action added later gets 5, wherever it stands, and the others keep their numbers.
void GlobalMenuExport::collect(const QList<QAction*>& actions) {
    for (QAction* action : actions) {
        const int known = ids_.value(action);
        // The second test catches a new action at the address of a deleted one. The guarded
        // pointer under the old id is null by then, so the newcomer gets a fresh id instead of
        // inheriting a stale one.
        if (known == 0 || actions_.value(known).data() != action) {
            ids_.insert(action, nextId_);
            actions_.insert(nextId_, action);
            ++nextId_;
        }
        if (action->menu() != nullptr) {
            collect(action->menu()->actions());
        }
    }
}

// A destroyed bar, an unknown id and an item without a submenu all give an empty list.
QList<QAction*> GlobalMenuExport::childrenOf(int id) const {
    if (id == 0) {
        return bar_ ? bar_->actions() : QList<QAction*>();
    }
    const QAction* parent = actionOf(id);
    return parent != nullptr && parent->menu() != nullptr ? parent->menu()->actions() : QList<QAction*>();
}

bool GlobalMenuExport::menuOpened(int id, bool opened) {
    // Id 0 stands for a menu only when bar_ holds a QMenu. A menu bar has no aboutToShow of its
    // own, so for it the call ends with false.
    QMenu* menu = id == 0 ? qobject_cast<QMenu*>(bar_.data()) : nullptr;
    if (const QAction* action = actionOf(id); action != nullptr) {
        menu = action->menu();
    }
    if (menu == nullptr) {
        return false;
    }
    if (!opened) {
        emit menu->aboutToHide();
        return false;
    }
    // What opens the menu may rebuild it: the layout is read again.
    emit menu->aboutToShow();
    // Handlers of aboutToShow may have added actions, which need ids before the desktop asks for
    // the layout. The root is passed, not the opened menu, so the whole tree is collected again.
    setMenuBar(bar_);
    return true;
}

// The window is stored even if no registrar answers now, so the watcher can register it when one
// starts.
void GlobalMenuExport::setWindow(std::uint32_t window) {
    window_ = window;
    registerWindow();
}

// Null for id 0, for ids never given out and for actions deleted since, as the guarded pointer
// clears itself.
QAction* GlobalMenuExport::actionOf(int id) const {
    return actions_.value(id).data();
}

// Items carry only what differs from the plain case: an enabled, visible item has neither
// "enabled" nor "visible". A checked "&Bold" with Ctrl+B gives label "_Bold", toggle-type
// "checkmark", toggle-state 1 and shortcut [["Control", "B"]].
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
    if (action->isCheckable()) {
        properties.insert(QStringLiteral("toggle-type"), QStringLiteral("checkmark"));
        properties.insert(QStringLiteral("toggle-state"), action->isChecked() ? 1 : 0);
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

// Depth 0 gives the item alone, 1 adds its direct children, and a negative depth stays at -1 down
// to the leaves. Where the depth cuts a submenu off, its "children-display" property still tells
// the reader that there is more to ask for.
GlobalMenuLayoutItem GlobalMenuExport::layout(int parentId, int depth) const {
    GlobalMenuLayoutItem item{parentId, properties(parentId), {}};
    if (depth == 0) {
        return item;
    }
    // The root's children are the bar's menus or the menu's items; a menu's children are its items.
    for (QAction* child : childrenOf(parentId)) {
        // An action added since the last collect has no valid id yet and is left out until the
        // menus are read again.
        if (const int id = ids_.value(child); id != 0 && actionOf(id) == child) {
            item.children.append(layout(id, depth < 0 ? -1 : depth - 1));
        }
    }
    return item;
}

// True means only that the action was queued. Submenus and separators have nothing to trigger and
// give false.
bool GlobalMenuExport::activate(int id) {
    QAction* action = actionOf(id);
    if (action == nullptr || action->menu() != nullptr || action->isSeparator()) {
        return false;
    }
    QPointer<QAction> target(action);
    // The action may be deleted or disabled before the timer fires, so both are checked again
    // then. With this object as context, the timer is dropped if the export is destroyed first.
    QTimer::singleShot(0, this, [target] {
        if (target && target->isEnabled()) {
            target->trigger();
        }
    });
    return true;
}

// Both setWindow and the watcher come here, so whichever of window and registrar arrives last
// completes the registration.
void GlobalMenuExport::registerWindow() {
    if (!exported_ || window_ == 0) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kRegistrarService), QString::fromLatin1(kRegistrarPath),
        QString::fromLatin1(kRegistrarService), QStringLiteral("RegisterWindow"));
    // The registrar takes an unsigned integer and an object path; a plain string for the path
    // would give the call another signature.
    call << static_cast<uint>(window_) << QDBusObjectPath(path_);
    auto* pending = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        // An error, such as no registrar on the bus, counts as not shown.
        setShown(!done->isError());
        done->deleteLater();
    });
}

// Repeated registrations with the same outcome emit nothing.
void GlobalMenuExport::setShown(bool shown) {
    if (shown_ != shown) {
        shown_ = shown;
        emit shownChanged(shown);
    }
}

} // namespace platform

#include "GlobalMenuDBus.moc"
