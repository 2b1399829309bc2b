#include "engine/AppDelegate.h"

#include "platform/QtText.h"
#include "shared/localization/AppLocaleStrings.h"
#include "shared/localization/AppLocalization.h"

// The main menu: Quit, the editing commands and Close Window, with their keys. It is the action set
// that the engine's own windows and dialogs share.

namespace {} // namespace

void AppDelegate::installMainMenu() {
    const auto strings = AppLocaleStrings::forLanguage(AppLocalization::shared().activeLanguage()).menu;
    auto menu = std::make_unique<QMenu>();
    QPointer<AppDelegate> self(this);

    QMenu* application = menu->addMenu(QString());
    QAction* quit = application->addAction(platform::qtString(strings.quitApp));
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    QObject::connect(quit, &QAction::triggered, this, [self] {
        if (self) {
            self->quitAppAction();
        }
    });

    // The editing items go to the focused widget, as the standard keys do.
    QMenu* edit = menu->addMenu(QStringLiteral("Edit"));
    edit->addAction(platform::qtString(strings.editUndo))
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+Z")));
    edit->addAction(platform::qtString(strings.editRedo))
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
    edit->addSeparator();
    edit->addAction(platform::qtString(strings.editCut))->setShortcut(QKeySequence(QStringLiteral("Ctrl+X")));
    edit->addAction(platform::qtString(strings.editCopy))
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
    edit->addAction(platform::qtString(strings.editPaste))
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+V")));
    edit->addAction(platform::qtString(strings.editSelectAll))
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));

    QMenu* window = menu->addMenu(QStringLiteral("Window"));
    QAction* close = window->addAction(platform::qtString(strings.windowClose));
    close->setShortcut(QKeySequence(QStringLiteral("Ctrl+W")));
    QObject::connect(close, &QAction::triggered, this, [self] {
        if (self) {
            self->closeStudioShortcut();
        }
    });
    mainMenu = std::move(menu);
}

void AppDelegate::attachMainMenuKeys(QWidget& window) const {
    if (!mainMenu) {
        return;
    }
    // The items of the application menu (first) and the Window menu (third); the edit keys are the
    // text fields' own.
    const QList<QAction*> tops = mainMenu->actions();
    for (qsizetype index : {0, 2}) {
        if (index < tops.size() && tops[index]->menu() != nullptr) {
            window.addActions(tops[index]->menu()->actions());
        }
    }
}
