#include "studio/StudioHelperAppDelegate.h"

#include "platform/QtText.h"
#include "platform/UserDefaults.h"
#include "shared/localization/AppLocalization.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWindow>

// The main menu: Quit, the editing commands of text fields, and Close.

namespace {

// The item that has the focus in the window, or had it before a menu took the focus from the window
// (the window's focus scopes keep it while the window is inactive).
QQuickItem* focusedItem(QQuickWindow& window) {
    QQuickItem* root = window.contentItem();
    if (QQuickItem* active = window.activeFocusItem(); active != nullptr && active != root) {
        return active;
    }
    QQuickItem* item = root;
    while (item != nullptr && item->isFocusScope() && item->scopedFocusItem() != nullptr) {
        item = item->scopedFocusItem();
    }
    return item == root ? nullptr : item;
}

// Sends the key sequence of a standard editing command to whatever has the keyboard focus, as if the
// user had typed it, so the menu item works in every text field. While a menu has the focus (the
// header's menu, just closing, or the desktop's global menu), the studio window's focused item takes it.
void sendToFocus(QKeySequence::StandardKey command, QQuickWindow* window) {
    QObject* focus = QGuiApplication::focusObject();
    if (window != nullptr && (focus == nullptr || qobject_cast<QMenu*>(focus) != nullptr || focus == window ||
                              focus == window->contentItem())) {
        focus = focusedItem(*window);
    }
    const QList<QKeySequence> bindings = QKeySequence::keyBindings(command);
    if (!focus || bindings.isEmpty()) {
        return;
    }
    const QKeyCombination combination = bindings.front()[0];
    QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
    QKeyEvent release(QEvent::KeyRelease, combination.key(), combination.keyboardModifiers());
    QCoreApplication::sendEvent(focus, &press);
    QCoreApplication::sendEvent(focus, &release);
}

// Ctrl+Q pressed in a window, which stands for the menu's Quit where the desktop shows no menu bar.
class QuitKeyFilter : public QObject {
public:
    QuitKeyFilter(QObject* parent, std::function<void()> quit) : QObject(parent), quit_(std::move(quit)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->keyCombination() ==
                                                     QKeyCombination(Qt::ControlModifier, Qt::Key_Q)) {
            quit_();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> quit_;
};

} // namespace

QMenuBar* StudioHelperAppDelegate::buildStudioMainMenu() {
    const auto texts = AppLocaleStrings::forLanguage(AppLocalization::shared().activeLanguage()).menu;
    auto bar = std::make_unique<QMenuBar>();

    // The application menu; on this desktop it carries the product's name.
    QMenu* app = bar->addMenu(QStringLiteral("Nimbrel"));
    QAction* quit =
        app->addAction(platform::qtString(texts.quitApp), this, &StudioHelperAppDelegate::quitEntireApp);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu* edit = bar->addMenu(QStringLiteral("Edit"));
    const struct {
        LocaleText title;
        QKeySequence::StandardKey command;
        QKeySequence keys;
    } editing[] = {
        {texts.editUndo, QKeySequence::Undo, QKeySequence(Qt::CTRL | Qt::Key_Z)},
        {texts.editRedo, QKeySequence::Redo, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
        {{}, QKeySequence::UnknownKey, {}},
        {texts.editCut, QKeySequence::Cut, QKeySequence(Qt::CTRL | Qt::Key_X)},
        {texts.editCopy, QKeySequence::Copy, QKeySequence(Qt::CTRL | Qt::Key_C)},
        {texts.editPaste, QKeySequence::Paste, QKeySequence(Qt::CTRL | Qt::Key_V)},
        {texts.editSelectAll, QKeySequence::SelectAll, QKeySequence(Qt::CTRL | Qt::Key_A)},
    };
    for (const auto& item : editing) {
        if (item.command == QKeySequence::UnknownKey) {
            edit->addSeparator();
            continue;
        }
        QAction* action = edit->addAction(platform::qtString(item.title));
        // Shown as the item's keys; the text fields handle the keys themselves.
        action->setShortcut(item.keys);
        action->setShortcutContext(Qt::WidgetShortcut);
        const QKeySequence::StandardKey command = item.command;
        connect(action, &QAction::triggered, this,
                [this, command] { sendToFocus(command, qobject_cast<QQuickWindow*>(menuWindow.data())); });
    }

    QMenu* window = bar->addMenu(QStringLiteral("Window"));
    QAction* close = window->addAction(platform::qtString(texts.windowClose), this,
                                       &StudioHelperAppDelegate::closeStudioWindow);
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));

    mainMenu = std::move(bar);
    if (globalMenu) {
        globalMenu->setMenuBar(mainMenu.get());
    }
    return mainMenu.get();
}

void StudioHelperAppDelegate::attachMenuShortcuts(QWindow* window) {
    if (!window) {
        return;
    }
    menuWindow = window;
    QPointer<StudioHelperAppDelegate> self(this);
    window->installEventFilter(new QuitKeyFilter(window, [self] {
        if (self) {
            self->quitEntireApp();
        }
    }));
    vm.onMainMenuRequested = [self](QPointF at) {
        if (self) {
            self->popUpMainMenu(at);
        }
    };
    // The global menu belongs to an X window; without X11 the header's menu stands in.
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        return;
    }
    if (!globalMenu) {
        globalMenu = std::make_unique<platform::GlobalMenuExport>();
        globalMenu->setMenuBar(mainMenu.get());
        connect(globalMenu.get(), &platform::GlobalMenuExport::shownChanged, this, [self](bool shown) {
            if (self) {
                self->vm.setGlobalMenuShown(shown);
            }
        });
    }
    globalMenu->setWindow(static_cast<std::uint32_t>(window->winId()));
}

void StudioHelperAppDelegate::popUpMainMenu(QPointF at) {
    if (!mainMenu) {
        return;
    }
    // The bar's own menus, one submenu each; the editing items reach the field that had the focus.
    auto* popup = new QMenu;
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->addActions(mainMenu->actions());
    popup->popup(at.toPoint());
}

void StudioHelperAppDelegate::closeStudioWindow() {
    if (closeWindowAction) {
        closeWindowAction();
    }
}

void StudioHelperAppDelegate::quitEntireApp() {
    platform::UserDefaults::standard()->flush();
    sendAction(StudioIPCAction::quitEngine);
    if (environment.notifications) {
        environment.notifications->flush();
    }
    // Only the engine that really started this studio is asked to end; a "--parent-pid" that names
    // any other process is never signalled.
    parentProcessSource.terminate();
    endProcess(false);
}
