#include "engine/AppDelegate.h"

#include "engine/FilePanel.h"
#include "platform/QtText.h"
#include "platform/Text.h"
#include "shared/kit/AppLogger.h"
#include "shared/localization/AppLocaleStrings.h"
#include "shared/localization/AppLocalization.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QVariantMap>

// The theme library submenu with each display's backdrop choices, its actions, and the theme-pack
// alert.

namespace {

// A represented object that is a text, else none.
std::optional<std::string> textArgument(const QVariant& argument) {
    if (argument.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return argument.toString().toStdString();
}

// A display key and a backdrop mode, else none.
struct BackdropChoice {
    std::string key;
    std::string mode;
};
std::optional<BackdropChoice> backdropChoiceArgument(const QVariant& argument) {
    if (argument.typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    const QVariantMap map = argument.toMap();
    const std::optional<std::string> key = textArgument(map.value(QStringLiteral("key")));
    const std::optional<std::string> mode = textArgument(map.value(QStringLiteral("mode")));
    if (!key || !mode) {
        return std::nullopt;
    }
    return BackdropChoice{*key, *mode};
}

QVariant backdropChoice(const std::string& key, const std::string& mode) {
    return QVariantMap{{QStringLiteral("key"), QString::fromStdString(key)},
                       {QStringLiteral("mode"), QString::fromStdString(mode)}};
}

bool startsWith(const std::string& value, const std::string& prefix) {
    return value.compare(0, prefix.size(), prefix) == 0;
}

template <typename T> T storedOr(const std::map<std::string, T>& map, const std::string& key, T fallback) {
    const auto found = map.find(key);
    return found == map.end() ? fallback : found->second;
}

// The image types a photo panel offers: any image Qt reads, named by its usual extensions.
const std::vector<std::string> photoPatterns = {"*.jpg",  "*.jpeg", "*.png",  "*.heic", "*.heif",
                                                "*.webp", "*.tif",  "*.tiff", "*.bmp",  "*.gif"};
// The theme packs a pack panel offers, as a dropped or opened file is known for one; folders show too.
const std::vector<std::string> themePackPatterns = {"*.nimpack", "*.zip", "*.ravadazu"};

} // namespace

QAction* AppDelegate::addThemeMenuItem(QMenu& menu, const std::string& title, QVariant argument,
                                       void (AppDelegate::*action)(const QVariant&), bool on) {
    QAction* item = menu.addAction(platform::qtString(title));
    item->setData(std::move(argument));
    item->setCheckable(true);
    item->setChecked(on);
    QPointer<AppDelegate> self(this);
    QPointer<QAction> sender(item);
    // A mark stays as built until the next rebuild: the toggle Qt makes on a click is taken back.
    QObject::connect(item, &QAction::triggered, this, [self, sender, action, on] {
        if (self && sender) {
            sender->setChecked(on);
            (self.data()->*action)(sender->data());
        }
    });
    return item;
}

void AppDelegate::rebuildThemeLibraryMenu() {
    if (!themeLibraryMenu) {
        return;
    }
    // Submenus of the former build are children of the library and go with its items.
    for (QMenu* submenu : themeLibraryMenu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
        submenu->deleteLater();
    }
    themeLibraryMenu->clear();
    themeMenuItems.clear();
    QMenu& library = *themeLibraryMenu;

    for (const ThemeCartridge& theme : availableThemes) {
        themeMenuItems[theme.id] =
            addThemeMenuItem(library, theme.displayTitle, QString::fromStdString(theme.id),
                             &AppDelegate::selectThemePack, theme.id == activeThemeId);
    }

    const auto strings = AppLocaleStrings::forLanguage(AppLocalization::shared().activeLanguage()).menu;
    const std::vector<platform::ScreenInfo> screens = currentScreens();
    if (screens.size() == 1) {
        library.addSeparator();
        const std::string key = screenKey(screens[0], 0);
        addThemeMenuItem(library, std::string(strings.flipSingleDisplay), QString::fromStdString(key),
                         &AppDelegate::toggleDisplayFlipHorizontalMenuAction,
                         storedOr(displayFlipHorizontal, key, false));
    } else if (screens.size() > 1) {
        library.addSeparator();
        const std::optional<ThemeCartridge> active = activeThemeCartridge();
        const std::string panoramaTitle = strings.panoramaSyncedOption(
            active ? active->secondarySceneLabel : std::string(strings.panoramaFallbackTitle));
        const std::string primaryTitle = strings.primarySyncedOption(
            active ? active->primarySceneLabel : std::string(strings.primaryFallbackTitle));
        for (std::size_t position = 0; position < screens.size(); ++position) {
            const int index = static_cast<int>(position);
            const std::string key = screenKey(screens[position], index);
            const std::string mode = backdropMode(screens[position], index);
            const bool photo = startsWith(mode, "photo:");
            auto* display = new QMenu(&library);
            addThemeMenuItem(*display, panoramaTitle, backdropChoice(key, "auto_panorama"),
                             &AppDelegate::selectDisplayBackdropMenuAction,
                             mode == "auto_panorama" || mode == "scene:" + activeThemeId + ":secondary");
            addThemeMenuItem(*display, primaryTitle, backdropChoice(key, "same"),
                             &AppDelegate::selectDisplayBackdropMenuAction,
                             mode == "same" || mode == "scene:" + activeThemeId + ":primary");
            addThemeMenuItem(*display, std::string(strings.pickCustomPhoto), QString::fromStdString(key),
                             &AppDelegate::pickCustomPhotoFromMenuBar, photo);
            if (photo) {
                addThemeMenuItem(*display, std::string(strings.photoPondToggle), QString::fromStdString(key),
                                 &AppDelegate::toggleDisplayPhotoPondMenuAction,
                                 storedOr(displayPhotoPondEnabled, key, true));
            }
            addThemeMenuItem(*display, std::string(strings.flipThisDisplay), QString::fromStdString(key),
                             &AppDelegate::toggleDisplayFlipHorizontalMenuAction,
                             storedOr(displayFlipHorizontal, key, false));
            display->addSeparator();
            for (const ThemeCartridge& theme : availableThemes) {
                if (theme.id == activeThemeId) {
                    continue;
                }
                addThemeMenuItem(*display, strings.thisDisplayOnlyPrefix(theme.displayTitle),
                                 backdropChoice(key, "theme:" + theme.id),
                                 &AppDelegate::selectDisplayBackdropMenuAction,
                                 mode == "theme:" + theme.id || startsWith(mode, "scene:" + theme.id + ":"));
            }
            QAction* parent = library.addMenu(display);
            parent->setText(platform::qtString(
                strings.displayBackdropHeader(index == 0, displayLabel(screens[position], index))));
        }
    }

    library.addSeparator();
    QPointer<AppDelegate> self(this);
    QObject::connect(library.addAction(platform::qtString(strings.importThemePack)), &QAction::triggered,
                     this, [self] {
                         if (self) {
                             self->importExternalThemeCartridge();
                         }
                     });
    QObject::connect(library.addAction(platform::qtString(strings.openThemesFolder)), &QAction::triggered,
                     this, [self] {
                         if (self) {
                             self->openThemesFolderInFinder();
                         }
                     });
}

void AppDelegate::showDisplayChoice() {
    rebuildStages();
    rebuildThemeLibraryMenu();
    publishStateIfStudioRunning();
}

void AppDelegate::selectThemePack(const QVariant& argument) {
    if (const std::optional<std::string> id = textArgument(argument)) {
        activateTheme(*id);
    }
}

void AppDelegate::selectDisplayBackdropMenuAction(const QVariant& argument) {
    const std::optional<BackdropChoice> choice = backdropChoiceArgument(argument);
    if (!choice) {
        return;
    }
    displayBackdropModes[choice->key] = choice->mode;
    storeDisplayBackdropModes();
    showDisplayChoice();
}

void AppDelegate::toggleDisplayFlipHorizontalMenuAction(const QVariant& argument) {
    const std::optional<std::string> key = textArgument(argument);
    if (!key) {
        return;
    }
    displayFlipHorizontal[*key] = !storedOr(displayFlipHorizontal, *key, false);
    storeDisplayFlipHorizontal();
    showDisplayChoice();
}

void AppDelegate::toggleDisplayPhotoPondMenuAction(const QVariant& argument) {
    const std::optional<std::string> key = textArgument(argument);
    if (!key) {
        return;
    }
    displayPhotoPondEnabled[*key] = !storedOr(displayPhotoPondEnabled, *key, true);
    storeDisplayPhotoPondEnabled();
    showDisplayChoice();
}

void AppDelegate::pickCustomPhotoFromMenuBar(const QVariant& argument) {
    const std::optional<std::string> key = textArgument(argument);
    if (!key) {
        return;
    }
    const auto strings = AppLocaleStrings::forLanguage(AppLocalization::shared().activeLanguage()).toast;
    presentFilePanel({std::string(strings.panelSelectPhotoForDisplay), true, false, photoPatterns,
                      std::string(strings.panelFilterImages)},
                     [this, key = *key](std::vector<std::filesystem::path> photo) {
                         if (!photo.empty()) {
                             setCustomPhoto(photo.front(), key, true);
                         }
                     });
}

void AppDelegate::importExternalThemeCartridge() {
    const auto strings = AppLocaleStrings::forLanguage(AppLocalization::shared().activeLanguage()).toast;
    presentFilePanel({std::string(strings.panelSelectThemePack), true, true, themePackPatterns,
                      std::string(strings.panelFilterThemePacks)},
                     [this](std::vector<std::filesystem::path> pack) {
                         if (!pack.empty()) {
                             openThemeCartridge(pack.front());
                         }
                     });
}

void AppDelegate::presentFilePanel(const FilePanelRequest& request, FilePanelChosen chosen) {
    if (shownFilePanel) {
        shownFilePanel->raise();
        shownFilePanel->activateWindow();
        return;
    }
    FilePanelRequest asked = request;
    asked.folder = lastPanelFolder;
    QPointer<AppDelegate> self(this);
    auto answer = [self, chosen = std::move(chosen)](std::vector<std::filesystem::path> items) {
        if (!self) {
            return;
        }
        if (!items.empty()) {
            self->lastPanelFolder = items.front().parent_path();
        }
        if (chosen) {
            chosen(std::move(items));
        }
    };
    if (filePanelPresenter) {
        std::optional<std::filesystem::path> item = filePanelPresenter(asked);
        answer(item ? std::vector<std::filesystem::path>{*item} : std::vector<std::filesystem::path>{});
        return;
    }
    shownFilePanel =
        ::openFilePanel(asked, std::move(answer), [this](QWidget& panel) { attachMainMenuKeys(panel); });
}

void AppDelegate::presentCartridgeAlert(const std::string& message, const std::string& informative,
                                        const std::string& details) {
    if (cartridgeAlertPresenter) {
        cartridgeAlertPresenter(message, informative);
        return;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return;
    }
    QMessageBox* box = cartridgeAlert;
    if (!box) {
        // No parent and no modality: the tray, its menus and the stages go on answering while it shows,
        // and it stays above the studio's window, which may come up after it.
        box = new QMessageBox;
        box->setIcon(QMessageBox::Warning);
        box->setStandardButtons(QMessageBox::Ok);
        box->setWindowModality(Qt::NonModal);
        // A top-level window rather than a dialog: a dialog without a parent is made transient for the
        // program's hidden leader window, which puts it in the stack of windows that are not shown.
        box->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                            Qt::WindowStaysOnTopHint);
        box->setAttribute(Qt::WA_DeleteOnClose);
        attachMainMenuKeys(*box);
        cartridgeAlert = box;
    }
    box->setWindowTitle(QString::fromStdString(message));
    box->setText(QString::fromStdString(message));
    box->setInformativeText(QString::fromStdString(informative));
    box->setDetailedText(QString::fromStdString(details));
    box->show();
    box->raise();
    box->activateWindow();
}

void AppDelegate::refuseCartridge(const std::filesystem::path& url, const std::string& title,
                                  const std::string& reason) {
    if (!cartridgeAlert) {
        refusedCartridges.clear();
    }
    const std::string name = platform::repairedUtf8(
        url.filename().empty() ? url.parent_path().filename().native() : url.filename().native());
    AppLogger::info("Theme pack not installed (" + name + "): " + reason);
    refusedCartridges.push_back({name, title, reason});
    if (refusedCartridges.size() == 1) {
        presentCartridgeAlert(title, reason);
        return;
    }
    // Several: how many, then each file and why; a long list shows its first lines and how many more
    // there are, and the details name every one.
    constexpr std::size_t kNamedInMessage = 10;
    const auto strings = AppLocaleStrings::forLanguage(AppLocalization::shared().activeLanguage()).system;
    std::string message = strings.errThemePacksRefused(static_cast<std::int64_t>(refusedCartridges.size()));
    std::string details;
    for (std::size_t index = 0; index < refusedCartridges.size(); ++index) {
        const std::string line = refusedCartridges[index].name + ": " + refusedCartridges[index].reason;
        details += (index == 0 ? "" : "\n") + line;
        if (index < kNamedInMessage) {
            message += "\n" + line;
        }
    }
    if (refusedCartridges.size() > kNamedInMessage) {
        message += "\n" + strings.errThemePacksRefusedMore(
                              static_cast<std::int64_t>(refusedCartridges.size() - kNamedInMessage));
    }
    presentCartridgeAlert(std::string(strings.errCannotInstallThemePackTitle), message, details);
}
