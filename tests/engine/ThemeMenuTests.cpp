#include "EngineShellTestSupport.h"

#include "engine/DroppedFiles.h"
#include "engine/ProgramEntry.h"
#include "platform/UserDefaults.h"
#include "shared/link/StudioIPCCommand.h"
#include "shared/localization/AppLocaleStrings.h"
#include "shared/localization/AppLocalization.h"
#include "shared/stage/StageOverlay.h"

#include <QAbstractButton>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <fstream>
#include <functional>

namespace {

using namespace shell_test;
using engine_test::screen;

// One item of a menu as the user sees it: title, check mark and the items of its submenu.
struct Item {
    Item(std::string title_ = {}, bool on_ = false, std::vector<Item> submenu_ = {})
        : title(std::move(title_)), on(on_), submenu(std::move(submenu_)) {}
    std::string title; // empty: a separator
    bool on = false;
    std::vector<Item> submenu;
    bool operator==(const Item&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Item& item) {
    out << "{\"" << item.title << "\"" << (item.on ? " on" : "");
    for (const Item& child : item.submenu) {
        out << " " << child;
    }
    return out << "}";
}

std::vector<Item> walk(const QMenu& menu) {
    std::vector<Item> items;
    for (const QAction* action : menu.actions()) {
        EXPECT_TRUE(action->shortcut().isEmpty());
        items.push_back({action->isSeparator() ? "" : action->text().toStdString(), action->isChecked(),
                         action->menu() ? walk(*action->menu()) : std::vector<Item>{}});
    }
    return items;
}

ThemeCartridge theme(const std::string& id, const std::string& title) {
    ThemeCartridge cartridge;
    cartridge.id = id;
    cartridge.displayTitle = title;
    cartridge.primarySceneLabel = title + " Lake";
    cartridge.secondarySceneLabel = title + " Shore";
    return cartridge;
}

// Counts the follow-ups of a change and keeps the stages out of the way.
class MenuDelegate : public AppDelegate {
public:
    using AppDelegate::AppDelegate;
    int stageRebuilds = 0;
    int publications = 0;
    int activations = 0;
    void rebuildStages() override { ++stageRebuilds; }
    void publishStateIfStudioRunning(bool) override { ++publications; }
    void activateTheme(const std::string& id) override {
        ++activations;
        state().activeThemeId = id;
    }
};

class ThemeMenu : public ::testing::Test {
protected:
    void SetUp() override {
        defaults = engine_test::freshDefaults();
        AppLocalization::shared().setPreference("en", false);
    }

    std::unique_ptr<MenuDelegate> makeMenuDelegate(std::vector<platform::ScreenInfo> screens,
                                                   std::vector<ThemeCartridge> themes) {
        auto delegate = std::make_unique<MenuDelegate>(
            engine_test::withTray(engine_test::environmentWith(std::move(screens))));
        delegate->setAvailableThemes(std::move(themes));
        delegate->state().activeThemeId =
            delegate->availableThemeList().empty() ? "" : delegate->availableThemeList()[0].id;
        trayOf(*delegate).makeThemeLibraryMenu();
        delegate->rebuildThemeLibraryMenu();
        return delegate;
    }

    // The item of the library (or of a display's submenu) with that title.
    static QAction* find(const QMenu& menu, const std::string& title) {
        for (QAction* action : menu.actions()) {
            if (action->text().toStdString() == title) {
                return action;
            }
            if (action->menu()) {
                if (QAction* inner = find(*action->menu(), title)) {
                    return inner;
                }
            }
        }
        return nullptr;
    }
    static QMenu* displayMenu(const QMenu& library, int position) {
        int seen = 0;
        for (QAction* action : library.actions()) {
            if (action->menu() && seen++ == position) {
                return action->menu();
            }
        }
        return nullptr;
    }

    std::shared_ptr<platform::UserDefaults> defaults;
    const Item separator{};
    const Item import{"+ Add Theme Pack (.nimpack / Folder)…"};
    const Item folder{"Open Themes Folder"};
};

TEST_F(ThemeMenu, TreesForNoOneAndTwoScreens) {
    const std::vector<ThemeCartridge> themes = {theme("lake", "Lake"), theme("ember", "Ember")};
    const Item lake{"Lake", true};
    const Item ember{"Ember"};

    auto none = makeMenuDelegate({}, themes);
    EXPECT_EQ(walk(*trayOf(*none).themeLibraryMenu()),
              (std::vector<Item>{lake, ember, separator, import, folder}));

    auto one = makeMenuDelegate({screen("Left", 1)}, themes);
    EXPECT_EQ(walk(*trayOf(*one).themeLibraryMenu()),
              (std::vector<Item>{
                  lake, ember, separator, {"Flip Wallpaper Horizontally"}, separator, import, folder}));

    // Nothing stored: the main display shows the primary scene, the other the panorama.
    auto two = makeMenuDelegate({screen("Left", 1), screen("Right", 2, 2560, 1440)}, themes);
    const auto display = [](bool panorama) {
        return std::vector<Item>{{"Lake Shore (Panorama · Linked Pond)", panorama},
                                 {"Lake Lake (Main Scene · Linked Pond)", !panorama},
                                 {"Choose Custom Photo…"},
                                 {"Flip Wallpaper Horizontally on This Display"},
                                 {},
                                 {"This Display Only: Ember"}};
    };
    EXPECT_EQ(walk(*trayOf(*two).themeLibraryMenu()),
              (std::vector<Item>{lake,
                                 ember,
                                 separator,
                                 {"Main Display: Left (1920×1080)", false, display(false)},
                                 {"Secondary Display: Right (2560×1440)", false, display(true)},
                                 separator,
                                 import,
                                 folder}));

    // No themes at all: the fallback scene names, and no theme follows a display's separator.
    auto empty = makeMenuDelegate({screen("Left", 1), screen("Right", 2)}, {});
    const std::vector<Item> items = walk(*trayOf(*empty).themeLibraryMenu());
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[1].submenu, (std::vector<Item>{{"Extended Panorama Scene (Panorama · Linked Pond)"},
                                                   {"Main Scene (Main Scene · Linked Pond)", true},
                                                   {"Choose Custom Photo…"},
                                                   {"Flip Wallpaper Horizontally on This Display"},
                                                   {}}));
}

TEST_F(ThemeMenu, StoredModesMarkTheirItems) {
    struct Case {
        std::string mode;
        std::vector<std::string> on; // titles shown on in the second display's submenu
        bool pondItem = false;
    };
    const std::string panorama = "Lake Shore (Panorama · Linked Pond)";
    const std::string primary = "Lake Lake (Main Scene · Linked Pond)";
    const std::vector<Case> cases = {
        {"same", {primary}},
        {"scene:lake:primary", {primary}},
        {"auto_panorama", {panorama}},
        {"scene:lake:secondary", {panorama}},
        {"theme:ember", {"This Display Only: Ember"}},
        {"scene:ember:primary", {"This Display Only: Ember"}},
        {"theme:lake", {}},
        {"nonsense", {}},
        {"photo:/tmp/mine.png", {"Choose Custom Photo…", "Enable Water Ripples & Koi on Photo"}, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.mode);
        auto delegate = makeMenuDelegate({screen("Left", 1), screen("Right", 2)},
                                         {theme("lake", "Lake"), theme("ember", "Ember")});
        delegate->state().displayBackdropModes["Right"] = test.mode;
        delegate->rebuildThemeLibraryMenu();
        const QMenu* display = displayMenu(*trayOf(*delegate).themeLibraryMenu(), 1);
        ASSERT_NE(display, nullptr);
        std::vector<std::string> on;
        bool pondItem = false;
        for (const Item& item : walk(*display)) {
            if (item.on) {
                on.push_back(item.title);
            }
            pondItem = pondItem || item.title == "Enable Water Ripples & Koi on Photo";
        }
        EXPECT_EQ(on, test.on);
        EXPECT_EQ(pondItem, test.pondItem);
    }
}

TEST_F(ThemeMenu, EachActionWritesItsKeyRebuildsAndPublishes) {
    auto delegate = makeMenuDelegate({screen("Left", 1), screen("Right", 2)},
                                     {theme("lake", "Lake"), theme("ember", "Ember")});
    const QMenu* library = trayOf(*delegate).themeLibraryMenu();
    struct Step {
        std::string title;
        int display;
        std::string key; // the one defaults key the action writes
        platform::DefaultsValue::Dictionary stored;
    };
    using Value = platform::DefaultsValue;
    const std::vector<Step> steps = {
        {"This Display Only: Ember",
         1,
         "DisplayBackdropModesPref",
         {{"Right", Value(std::string("theme:ember"))}}},
        {"Flip Wallpaper Horizontally on This Display",
         0,
         "DisplayFlipHorizontalPref",
         {{"Left", Value(true)}}},
        {"Flip Wallpaper Horizontally on This Display",
         0,
         "DisplayFlipHorizontalPref",
         {{"Left", Value(false)}}},
    };
    int rebuilds = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.title);
        const auto before = defaults->dictionaryRepresentation();
        QAction* item = find(*displayMenu(*library, step.display), step.title);
        ASSERT_NE(item, nullptr);
        item->trigger();
        auto after = defaults->dictionaryRepresentation();
        ASSERT_TRUE(after.count(step.key));
        ASSERT_NE(after.at(step.key).asDictionary(), nullptr);
        EXPECT_EQ(*after.at(step.key).asDictionary(), step.stored);
        after.erase(step.key);
        auto unchanged = before;
        unchanged.erase(step.key);
        EXPECT_EQ(after, unchanged);
        EXPECT_EQ(delegate->stageRebuilds, ++rebuilds);
        EXPECT_EQ(delegate->publications, rebuilds);
    }
    // The rebuilt menu shows the choice.
    EXPECT_TRUE(find(*displayMenu(*library, 1), "This Display Only: Ember")->isChecked());
    EXPECT_FALSE(find(*displayMenu(*library, 0), "Flip Wallpaper Horizontally on This Display")->isChecked());

    // The photo pond of a display with nothing stored becomes off.
    delegate->state().displayBackdropModes["Right"] = "photo:/tmp/mine.png";
    delegate->rebuildThemeLibraryMenu();
    find(*displayMenu(*library, 1), "Enable Water Ripples & Koi on Photo")->trigger();
    EXPECT_EQ(defaults->dictionaryValue("DisplayPhotoPondEnabledPref"),
              (platform::DefaultsValue::Dictionary{{"Right", Value(false)}}));

    // A theme item activates its theme, the marked one too.
    find(*library, "Lake")->trigger();
    find(*library, "Ember")->trigger();
    EXPECT_EQ(delegate->activations, 2);
    EXPECT_EQ(delegate->state().activeThemeId, "ember");
}

TEST_F(ThemeMenu, MisshapenArgumentsAndCancelledPanelsChangeNothing) {
    auto delegate = makeMenuDelegate({screen("Left", 1), screen("Right", 2)}, {theme("lake", "Lake")});
    std::vector<std::string> panelTitles;
    std::optional<std::filesystem::path> answer;
    trayOf(*delegate).setFilePanelPresenter([&](const FilePanelRequest& request) {
        panelTitles.push_back(request.title);
        return answer;
    });
    const auto before = defaults->dictionaryRepresentation();
    const auto modes = delegate->state().displayBackdropModes;

    // Actions that lack the display, its mode or the theme.
    for (const TrayAction& action : std::vector<TrayAction>{{TrayCommand::selectBackdrop, "Left", ""},
                                                            {TrayCommand::selectBackdrop, "", "same"},
                                                            {TrayCommand::toggleFlip, ""},
                                                            {TrayCommand::togglePhotoPond, ""},
                                                            {TrayCommand::selectTheme, ""},
                                                            {TrayCommand::pickCustomPhoto, ""},
                                                            {TrayCommand::none, "Left", "same"}}) {
        delegate->performTrayAction(action);
    }
    EXPECT_TRUE(panelTitles.empty());

    // Both panels, cancelled; the photo item's mark stays as it was built.
    QAction* photo = find(*trayOf(*delegate).themeLibraryMenu(), "Choose Custom Photo…");
    photo->trigger();
    EXPECT_FALSE(photo->isChecked());
    find(*trayOf(*delegate).themeLibraryMenu(), "+ Add Theme Pack (.nimpack / Folder)…")->trigger();
    EXPECT_EQ(panelTitles,
              (std::vector<std::string>{"Select a Photo for This Display",
                                        "Select Nimbrel Theme Pack (.nimpack / .zip) or Folder"}));
    EXPECT_EQ(defaults->dictionaryRepresentation(), before);
    EXPECT_EQ(delegate->state().displayBackdropModes, modes);
    EXPECT_EQ(delegate->stageRebuilds, 0);
    EXPECT_EQ(delegate->publications, 0);
    EXPECT_EQ(delegate->activations, 0);
}

TEST_F(ThemeMenu, PickedFolderWithoutManifestShowsTheAlert) {
    auto delegate = makeMenuDelegate({screen("Left", 1)}, {theme("lake", "Lake")});
    const std::filesystem::path empty = std::filesystem::path(std::getenv("HOME")) / "not a theme";
    std::filesystem::create_directories(empty);
    std::vector<std::string> alerts;
    trayOf(*delegate).setCartridgeAlertPresenter([&](const std::string& title, const std::string& message) {
        alerts.push_back(title + " | " + message);
    });
    trayOf(*delegate).setFilePanelPresenter(
        [&](const FilePanelRequest& request) -> std::optional<std::filesystem::path> {
            EXPECT_TRUE(request.canChooseFiles && request.canChooseDirectories);
            // Pack files are offered by name; folders show beside them.
            EXPECT_EQ(request.namePatterns, (std::vector<std::string>{"*.nimpack", "*.zip", "*.ravadazu"}));
            return empty;
        });
    find(*trayOf(*delegate).themeLibraryMenu(), "+ Add Theme Pack (.nimpack / Folder)…")->trigger();
    // The folder is looked at off the main thread; the alert follows on it.
    ASSERT_TRUE(pumpUntil([&] { return !alerts.empty(); }));
    EXPECT_EQ(alerts,
              (std::vector<std::string>{
                  "Unable to Add Theme Folder | No theme.json file was found in the selected folder."}));
    EXPECT_EQ(delegate->activations, 0);
}

} // namespace

namespace {

// The file dialog's answer to `request`, waited for as the program's own loop waits.
std::optional<std::filesystem::path> runOpenPanel(const FilePanelRequest& request) {
    return chooseInPanel([&](FilePanelChosen answer) { openFilePanel(request, std::move(answer)); });
}

// Offers the open panel `answer` on every tick while it is up, until the answer says it is done (the
// panel lists its folder in the background, so a choice can take a few ticks to hold).
// A panel still up after 30 s is cancelled, so that a test that can't drive it fails instead of hanging.
void whenThePanelOpens(std::function<bool(QFileDialog&)> answer) {
    auto* poll = new QTimer(qApp);
    poll->setInterval(10);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer, clock] {
        QFileDialog* dialog = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* panel = qobject_cast<QFileDialog*>(widget); panel && panel->isVisible()) {
                dialog = panel;
            }
        }
        if (dialog && clock->elapsed() > 30000) {
            ADD_FAILURE() << "the panel could not be driven";
            dialog->reject();
        } else if (!dialog || !answer(*dialog)) {
            return;
        }
        poll->stop();
        poll->deleteLater();
    });
    poll->start();
}

} // namespace

TEST(FilePanel, TakesWhatTheUserChoosesAndNothingWhenCancelled) {
    const std::filesystem::path packs = std::filesystem::path(std::getenv("HOME")) / "packs";
    engine_test::writeFile(packs / "A Theme" / "theme.json", "{}");
    engine_test::writeFile(packs / "b.nimpack", "x");
    engine_test::writeFile(packs / "photo.png", "x");
    const auto choose = [](const std::filesystem::path& item) {
        return [item](QFileDialog& dialog) {
            const QString path = QString::fromStdString(item.string());
            const QString folder = QString::fromStdString(item.parent_path().string());
            // Setting the folder again restarts its listing: only once, or a loaded machine never
            // finishes listing it.
            if (dialog.directory().absolutePath() != folder) {
                dialog.setDirectory(folder);
            }
            dialog.selectFile(path);
            if (dialog.selectedFiles() != QStringList{path}) {
                // The list may not show the item yet: type its name as a user would.
                if (auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                    edit->setText(QString::fromStdString(item.filename().string()));
                }
            }
            if (dialog.selectedFiles() != QStringList{path}) {
                return false;
            }
            QMetaObject::invokeMethod(&dialog, "accept");
            return true;
        };
    };
    const FilePanelRequest either{"Pick a pack", true, true, {}};

    whenThePanelOpens(choose(packs / "A Theme"));
    EXPECT_EQ(runOpenPanel(either), packs / "A Theme");
    whenThePanelOpens(choose(packs / "b.nimpack"));
    EXPECT_EQ(runOpenPanel(either), packs / "b.nimpack");
    whenThePanelOpens([](QFileDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Pick a photo"));
        dialog.reject();
        return true;
    });
    EXPECT_EQ(runOpenPanel({"Pick a photo", true, false, {"*.png"}}), std::nullopt);
    whenThePanelOpens(choose(packs / "photo.png"));
    EXPECT_EQ(runOpenPanel({"Pick a photo", true, false, {"*.png"}}), packs / "photo.png");
}

TEST(FilePanel, OpensInTheAskedFolderOrTheUsersHomeNeverTheWorkingFolder) {
    const std::filesystem::path home = std::getenv("HOME");
    const std::filesystem::path packs = home / "Downloads" / "packs";
    const std::filesystem::path working = home / "elsewhere";
    std::filesystem::create_directories(packs);
    std::filesystem::create_directories(working);
    std::filesystem::current_path(working);
    const std::pair<std::filesystem::path, std::filesystem::path> cases[] = {
        {{}, home},
        {packs, packs},
        {packs / "gone", home},
    };
    for (const auto& [asked, opened] : cases) {
        QString shown;
        whenThePanelOpens([&shown](QFileDialog& dialog) {
            shown = dialog.directory().absolutePath();
            dialog.reject();
            return true;
        });
        FilePanelRequest request{"Pick a pack", true, true, {}};
        request.folder = asked;
        EXPECT_EQ(runOpenPanel(request), std::nullopt);
        EXPECT_EQ(shown.toStdString(), opened.string()) << asked;
    }
}

TEST_F(ThemeMenu, EachPanelOpensInTheFolderOfTheItemLastChosen) {
    auto delegate = makeMenuDelegate({screen("Left", 1)}, {theme("lake", "Lake")});
    const std::filesystem::path packs = std::filesystem::path(std::getenv("HOME")) / "packs";
    std::vector<std::filesystem::path> folders;
    std::optional<std::filesystem::path> answer;
    trayOf(*delegate).setFilePanelPresenter([&](const FilePanelRequest& request) {
        folders.push_back(request.folder);
        return answer;
    });
    const FilePanelRequest request{"Pick", true, true, {}};
    delegate->presentFilePanel(request, {});
    answer = packs / "b.nimpack";
    delegate->presentFilePanel(request, {});
    answer.reset();
    delegate->presentFilePanel(request, {});
    answer = packs / "more" / "A Theme";
    delegate->presentFilePanel(request, {});
    delegate->presentFilePanel(request, {});
    EXPECT_EQ(folders, (std::vector<std::filesystem::path>{{}, {}, packs, packs, packs / "more"}));
}

// A studio command that opens a panel returns while the panel shows, so that no loop of the panel's
// own runs what comes next: the command that arrives while it is up is handled by the program's own
// loop, and the cancelled panel changes nothing afterwards.
TEST_F(ThemeMenu, ACommandArrivingWhileAPanelShowsRunsInTheProgramsOwnLoop) {
    auto delegate = makeMenuDelegate({screen("Left", 1)}, {theme("lake", "Lake"), theme("ember", "Ember")});
    const auto modes = delegate->state().displayBackdropModes;
    const int ownLoopLevel = QThread::currentThread()->loopLevel();
    const auto shownPanel = []() -> QFileDialog* {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* panel = qobject_cast<QFileDialog*>(widget); panel && panel->isVisible()) {
                return panel;
            }
        }
        return nullptr;
    };
    // While the panel is up: the next command, then the user cancels.
    std::optional<int> loopLevelOfTheCommand;
    std::string themeAfterTheCommand;
    whenThePanelOpens([&](QFileDialog& panel) {
        StudioIPCCommand next;
        next.action = "selectTheme";
        next.stringValue = "ember";
        loopLevelOfTheCommand = QThread::currentThread()->loopLevel();
        delegate->handleStudioCommand(next);
        themeAfterTheCommand = delegate->state().activeThemeId;
        panel.reject();
        return true;
    });

    StudioIPCCommand open;
    open.action = "openPhotoPanelForDisplay";
    open.key = "Left";
    delegate->handleStudioCommand(open);
    EXPECT_NE(shownPanel(), nullptr) << "the command waited for the panel to close";
    ASSERT_TRUE(pumpUntil([&] { return loopLevelOfTheCommand.has_value() && shownPanel() == nullptr; }));
    EXPECT_EQ(*loopLevelOfTheCommand, ownLoopLevel) << "the command ran inside the panel's loop";
    EXPECT_EQ(themeAfterTheCommand, "ember");
    EXPECT_EQ(delegate->state().displayBackdropModes, modes);
}

namespace {

// The words on the panel's own buttons and labels, without their shortcut marks.
QStringList panelWords(const QFileDialog& dialog) {
    QStringList words;
    for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
        words << button->text().remove(QLatin1Char('&'));
    }
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        words << label->text().remove(QLatin1Char('&'));
    }
    return words;
}

} // namespace

TEST(FilePanel, QtsOwnButtonsSpeakTheLanguageTheStudioChose) {
    platform::UserDefaults::setStandard(platform::UserDefaults::inMemory());
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    const auto chooseLanguage = [&](const char* preference) {
        StudioIPCCommand command;
        command.action = "setAppLanguage";
        command.stringValue = preference;
        delegate->handleStudioCommand(command);
    };
    const auto wordsOfAPanel = [] {
        QStringList words;
        whenThePanelOpens([&words](QFileDialog& dialog) {
            words = panelWords(dialog);
            dialog.reject();
            return true;
        });
        EXPECT_EQ(runOpenPanel({"Theme", true, true, {}}), std::nullopt);
        return words;
    };
    const auto shown = [](const QStringList& words) { return words.join(QLatin1Char('|')).toStdString(); };

    chooseLanguage("de");
    const QStringList german = wordsOfAPanel();
    EXPECT_TRUE(german.contains(QStringLiteral("Abbrechen"))) << shown(german);
    EXPECT_TRUE(german.contains(QStringLiteral("Dateiname:"))) << shown(german);
    EXPECT_FALSE(german.contains(QStringLiteral("Cancel"))) << shown(german);
    // The pack and photo panels name the files they offer in German.
    const auto filtersOf = [&](const std::function<void()>& open) {
        QStringList filters;
        bool seen = false;
        whenThePanelOpens([&filters, &seen](QFileDialog& dialog) {
            filters = dialog.nameFilters();
            seen = true;
            dialog.reject();
            return true;
        });
        open(); // the panel shows without a loop of its own: its answer comes from the program's loop
        const auto panelGone = [] {
            const QWidgetList widgets = QApplication::topLevelWidgets();
            return std::none_of(widgets.begin(), widgets.end(), [](QWidget* widget) {
                return qobject_cast<QFileDialog*>(widget) != nullptr;
            });
        };
        EXPECT_TRUE(pumpUntil([&] { return seen && panelGone(); }));
        return filters;
    };
    EXPECT_EQ(filtersOf([&] { delegate->importExternalThemeCartridge(); }),
              QStringList{QStringLiteral("Nimbrel-Themenpakete (*.nimpack *.zip *.ravadazu)")});
    const QStringList photos = filtersOf([&] { delegate->pickCustomPhotoFromMenuBar("k"); });
    ASSERT_EQ(photos.size(), 1);
    EXPECT_TRUE(photos.front().startsWith(QStringLiteral("Bilder (*.jpg *.jpeg *.png")))
        << photos.front().toStdString();

    // Back in English, Qt's English texts return.
    chooseLanguage("en");
    const QStringList english = wordsOfAPanel();
    EXPECT_TRUE(english.contains(QStringLiteral("Cancel"))) << shown(english);
    EXPECT_FALSE(english.contains(QStringLiteral("Abbrechen"))) << shown(english);
}

// In German the file panel lists a file's date and size as German writes them, and the desktop clock
// writes its date in German, whatever the process's own locale is.
TEST(FilePanel, DatesAndTheClockFollowTheLanguageTheStudioChose) {
    platform::UserDefaults::setStandard(platform::UserDefaults::inMemory());
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    const std::filesystem::path folder = std::filesystem::path(std::getenv("HOME")) / "dated";
    engine_test::writeFile(folder / "photo.png", std::string(2048, 'x'));
    const QString file = QString::fromStdString((folder / "photo.png").string());
    StudioIPCCommand command;
    command.action = "setAppLanguage";
    command.stringValue = "de";
    delegate->handleStudioCommand(command);
    ASSERT_EQ(AppLocalization::shared().activeLanguage(), AppLanguage::de);

    const QLocale german(QLocale::German, QLocale::Germany);
    QString date;
    QString size;
    QDateTime modified;
    whenThePanelOpens([&](QFileDialog& dialog) {
        if (dialog.directory().absolutePath() != QString::fromStdString(folder.string())) {
            dialog.setDirectory(QString::fromStdString(folder.string()));
        }
        auto* files = dialog.findChild<QFileSystemModel*>();
        QAbstractProxyModel* shown = dialog.proxyModel();
        if (!files || !shown) {
            return false;
        }
        const QModelIndex dateCell = shown->mapFromSource(files->index(file, 3));
        date = shown->data(dateCell).toString();
        size = shown->data(shown->mapFromSource(files->index(file, 1))).toString();
        modified = files->lastModified(files->index(file, 3));
        if (date.isEmpty() || !modified.isValid()) {
            return false;
        }
        dialog.reject();
        return true;
    });
    EXPECT_EQ(runOpenPanel({"Theme", true, false, {}}), std::nullopt);
    EXPECT_EQ(date, german.toString(modified, QLocale::ShortFormat));
    EXPECT_EQ(date.toStdString().find(" PM"), std::string::npos) << date.toStdString();
    EXPECT_EQ(date.toStdString().find(" AM"), std::string::npos) << date.toStdString();
    EXPECT_EQ(size, german.formattedDataSize(2048));

    EXPECT_EQ(stageClockDateText(AppLocalization::shared().activeLanguage(), 2026, 12, 27, ""),
              "SO., 27. DEZ.");
}

namespace {

// Closes at once, and counts, every window that runs a modal loop of its own while the test waits.
struct ModalLoopWatch {
    int seen = 0;
    QTimer poll;
    ModalLoopWatch() {
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ++seen;
                modal->close();
            }
        });
        poll.start();
    }
};

std::vector<QMessageBox*> shownMessageBoxes() {
    std::vector<QMessageBox*> boxes;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) {
            boxes.push_back(box);
        }
    }
    return boxes;
}

TEST(EngineShellThemePackAlert, FiftyDamagedPacksOpenedAtOnceGiveOneAlertThatNamesEach) {
    engine_test::freshDefaults()->set("NimbrelFirstRunOnboardedV1", true);
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    const std::filesystem::path folder = std::filesystem::path(std::getenv("HOME")) / "Downloads";
    std::filesystem::create_directories(folder);
    std::vector<std::filesystem::path> packs;
    for (int index = 1; index <= 50; ++index) {
        packs.push_back(folder / ("damaged-" + std::to_string(index) + ".nimpack"));
        std::ofstream(packs.back()) << "not a zip archive " << index;
    }
    ModalLoopWatch modal;
    delegate->applicationOpenURLs(packs);

    const auto strings = AppLocaleStrings::forLanguage(AppLanguage::en).system;
    const auto namesEveryPack = [&](const QString& text) {
        return std::all_of(packs.begin(), packs.end(), [&](const std::filesystem::path& pack) {
            return text.contains(QString::fromStdString(pack.filename().string() + ": "));
        });
    };
    QPointer<QMessageBox> alert;
    ASSERT_TRUE(pumpUntil(
        [&] {
            alert = trayOf(*delegate).cartridgeAlert();
            return alert && namesEveryPack(alert->detailedText());
        },
        60000ms))
        << (alert ? alert->detailedText().toStdString() : "no alert");
    EXPECT_EQ(modal.seen, 0) << "no alert runs a loop of its own";
    ASSERT_EQ(shownMessageBoxes(), (std::vector<QMessageBox*>{alert.data()}));
    EXPECT_EQ(alert->text().toStdString(), std::string(strings.errCannotInstallThemePackTitle));
    // The message counts them, names the first ten and says how many more the details name.
    const std::string message = alert->informativeText().toStdString();
    EXPECT_EQ(message.rfind(strings.errThemePacksRefused(50), 0), 0u) << message;
    EXPECT_NE(message.find("damaged-10.nimpack: "), std::string::npos) << message;
    EXPECT_EQ(message.find("damaged-11.nimpack: "), std::string::npos) << message;
    EXPECT_NE(message.find(strings.errThemePacksRefusedMore(40)), std::string::npos) << message;
    EXPECT_EQ(alert->detailedText().count(QLatin1Char('\n')), 49);

    // Closed, the next refusal has an alert of its own that names only it.
    alert->close();
    ASSERT_TRUE(pumpUntil([&] { return alert.isNull(); }));
    delegate->applicationOpenURLs({packs.front()});
    ASSERT_TRUE(pumpUntil([&] { return trayOf(*delegate).cartridgeAlert() != nullptr; }));
    alert = trayOf(*delegate).cartridgeAlert();
    EXPECT_TRUE(alert->detailedText().isEmpty());
    EXPECT_FALSE(alert->informativeText().isEmpty());
    EXPECT_EQ(modal.seen, 0);
    alert->close();
    delegate->performQuitCleanup();
}

TEST(EngineShellThemePackAlert, ALoopALongPathAndANameThatIsNotUtf8HandedToTheRunningEngineAreEachTold) {
    engine_test::freshDefaults()->set("NimbrelFirstRunOnboardedV1", true);
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    const std::filesystem::path folder = std::filesystem::path(std::getenv("HOME")) / "odd packs";
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink(folder / "b.nimpack", folder / "loop.nimpack");
    std::filesystem::create_symlink(folder / "loop.nimpack", folder / "b.nimpack");
    std::filesystem::path deep = folder;
    while (deep.native().size() <= 4200) {
        deep /= std::string(200, 'd');
    }
    const std::filesystem::path latin1 = folder / "caf\xE9.nimpack";
    std::ofstream(latin1) << "not a zip archive";

    // As a second start hands them over: through the command's encoding.
    OpenFilesArguments files;
    for (const std::filesystem::path& file : {folder / "loop.nimpack", deep / "long.nimpack", latin1}) {
        files.fileReferences.push_back(openedFileReference(file));
    }
    const StudioIPCCommand command = makeStudioIPCCommand(files);
    const std::optional<StudioIPCCommand> received = decodeStudioIPCCommand(*encodeStudioIPCCommand(command));
    ASSERT_TRUE(received);
    ModalLoopWatch modal;
    delegate->handleStudioCommand(*received);

    QPointer<QMessageBox> alert;
    const auto names = [&](const char* name) {
        return alert->detailedText().contains(QString::fromUtf8(name) + QStringLiteral(": "));
    };
    ASSERT_TRUE(pumpUntil(
        [&] {
            alert = trayOf(*delegate).cartridgeAlert();
            return alert && names("loop.nimpack") && names("long.nimpack") && names("caf\uFFFD.nimpack");
        },
        60000ms))
        << (alert ? alert->detailedText().toStdString() : "no alert");
    EXPECT_EQ(alert->detailedText().count(QLatin1Char('\n')), 2);
    // The two that can't be looked at say so; the damaged one says what the import found.
    const auto strings = AppLocaleStrings::forLanguage(AppLanguage::en).system;
    for (const char* name : {"loop.nimpack", "long.nimpack"}) {
        EXPECT_TRUE(alert->detailedText().contains(
            QString::fromStdString(std::string(name) + ": " + strings.errSourceUnreadable(name))))
            << alert->detailedText().toStdString();
    }
    EXPECT_EQ(modal.seen, 0);
    alert->close();
    delegate->performQuitCleanup();
}

} // namespace
