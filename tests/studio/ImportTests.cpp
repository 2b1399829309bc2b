#include "ShellTestSupport.h"

#include "platform/Folders.h"
#include "shared/link/LinkJSON.h"
#include "studio/StudioFileStaging.h"
#include "tests/support/FileTestSupport.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using shell_test::display;
using shell_test::ShellFixture;
using test_support::scratch;
using test_support::spit;

QByteArray pngBytes(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

fs::path pngFile(const std::string& name, int width, int height) {
    const fs::path file = scratch(name);
    const QByteArray bytes = pngBytes(width, height);
    spit(file, std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    return file;
}

QList<QUrl> urls(const std::vector<fs::path>& files) {
    QList<QUrl> list;
    for (const fs::path& file : files) {
        list << QUrl::fromLocalFile(QString::fromStdString(file.string()));
    }
    return list;
}

TEST(MusicImport, TheSameFileTwiceIsOneStagedCopyAndTwoEntries) {
    ShellFixture f;
    const fs::path song = scratch("Rain Song.mp3");
    spit(song, "id3");
    const fs::path midi = scratch("Waltz.MID");
    spit(midi, "MThd");
    std::vector<MusicTrackItem> items =
        f.delegate->importMusicFiles({song, midi, song, scratch("notes.txt")});
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].filePath, items[2].filePath);
    EXPECT_NE(items[0].id, items[2].id);
    EXPECT_TRUE(items[0].id.starts_with("user:"));
    EXPECT_EQ(items[0].title, "Rain Song");
    EXPECT_EQ(items[0].kind, MusicTrackKind::audioFile);
    EXPECT_EQ(items[1].kind, MusicTrackKind::midiFile);
    EXPECT_EQ(items[0].durationSeconds, 0);
    EXPECT_FALSE(items[0].bookmarkData);

    const std::vector<StudioIPCCommand> sent = f.center->takeCommands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].action, "addMusicFiles");
    const std::optional<linkjson::json> array =
        linkjson::parseObject("{\"items\":" + sent[0].stringValue.value_or("") + "}");
    ASSERT_TRUE(array);
    ASSERT_EQ((*array)["items"].size(), 3u);
    MusicTrackItem decoded;
    ASSERT_TRUE(decodeRecord((*array)["items"][1], decoded));
    EXPECT_EQ(decoded, items[1]);
    EXPECT_TRUE(f.delegate->vm.toastMessage().empty());
}

TEST(MusicImport, FailuresAreToldAndOnlyTheRestIsSent) {
    ShellFixture f;
    const fs::path good = scratch("good.flac");
    spit(good, "fLaC");
    const fs::path folder = scratch("album.mp3");
    fs::create_directories(folder);
    const AppLocaleStrings strings = AppLocaleStrings::forLanguage(f.delegate->vm.activeLanguage());
    const std::string folderError = strings.system.errSourceUnreadable("album.mp3");

    EXPECT_EQ(f.delegate->importMusicFiles({folder, good}).size(), 1u);
    EXPECT_EQ(f.delegate->vm.toastMessage(), strings.system.errImportPartialFailed(1, folderError));
    EXPECT_EQ(f.center->takeCommands().size(), 1u);

    EXPECT_TRUE(f.delegate->importMusicFiles({folder}).empty());
    EXPECT_EQ(f.delegate->vm.toastMessage(), strings.system.errImportGeneric(folderError));
    EXPECT_TRUE(f.center->takeCommands().empty());
}

TEST(DropRouting, TheFirstRuleThatAppliesTakesTheDrop) {
    const fs::path midi = scratch("a.mid");
    spit(midi, "MThd");
    const fs::path zip = scratch("pack.zip");
    spit(zip, "not a zip");
    const fs::path font1 = scratch("one.sf2");
    spit(font1, "RIFF");
    const fs::path font2 = scratch("two.sf2");
    spit(font2, "RIFF");
    const fs::path photo = pngFile("p.png", 16, 16);

    const struct {
        const char* what;
        std::vector<fs::path> dropped;
        std::string action;
        std::string stagedName;
    } cases[] = {
        {"music wins", {zip, midi}, "addMusicFiles", ""},
        {"the first sound font", {photo, font1, font2}, "setSoundFont", "_one.sf2"},
        {"a photo for the main display", {zip, photo}, "setDisplayCustomPhoto", "_p.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShellFixture f;
        f.delegate->vm.setDisplayBackdrops(
            {display("side", "Screen", false), display("main", "Screen", true)});
        f.delegate->routeDroppedURLs(urls(c.dropped));
        const std::vector<StudioIPCCommand> sent = f.center->takeCommands();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].action, c.action);
        if (!c.stagedName.empty()) {
            EXPECT_TRUE(sent[0].stringValue.value_or("").ends_with(c.stagedName));
        }
        EXPECT_TRUE(f.alerts.empty());
    }

    // A theme pack alone goes to the importer, whose refusal is an alert.
    ShellFixture f;
    f.delegate->routeDroppedURLs(urls({zip}));
    EXPECT_TRUE(f.center->takeCommands().empty());
    ASSERT_EQ(f.alerts.size(), 1u);
    EXPECT_EQ(
        f.alerts[0].first,
        AppLocaleStrings::forLanguage(f.delegate->vm.activeLanguage()).system.errCannotInstallThemePackTitle);
    EXPECT_TRUE(f.delegate->vm.toastMessage().empty());
    // A photo with no display to show it on does nothing.
    f.delegate->routeDroppedURLs(urls({photo}));
    EXPECT_TRUE(f.center->takeCommands().empty());
}

TEST(ThemePackImport, AnInstalledPackIsActivatedAndItsNameToasted) {
    const fs::path pack = scratch("Harbor") / "harbor";
    fs::create_directories(pack);
    spit(pack / "theme.json",
         R"({"id": "harbor-dusk", "title": "Harbor Dusk", "background": {"file": "bg.png"}})");
    const QByteArray png = pngBytes(64, 36);
    spit(pack / "bg.png", std::string(png.constData(), static_cast<std::size_t>(png.size())));
    ShellFixture f;
    f.delegate->importThemePack(pack);
    const std::vector<StudioIPCCommand> sent = f.center->takeCommands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].action, "reloadAndActivateTheme");
    EXPECT_EQ(sent[0].stringValue, "harbor-dusk");
    EXPECT_TRUE(f.alerts.empty());
    EXPECT_EQ(f.delegate->vm.toastMessage(),
              AppLocaleStrings::forLanguage(f.delegate->vm.activeLanguage()).toast.themeAdded("Harbor Dusk"));
}

TEST(PhotoImport, AStagedPhotoBecomesTheDisplaysBackdrop) {
    ShellFixture f;
    StudioViewModel& vm = f.delegate->vm;
    vm.setDisplayBackdrops({display("A", "Screen", true), display("B", "Screen", false)});
    ASSERT_TRUE(f.delegate->importPhotoForDisplay(pngFile("view.png", 32, 20), "B"));
    const DisplayBackdropConfig& b = vm.displayBackdrops()[1];
    EXPECT_TRUE(b.customPhotoPath.starts_with((platform::supportDirectory() / "CustomBackdrops").string()));
    EXPECT_EQ(b.mode, "photo:" + b.customPhotoPath);
    EXPECT_EQ(b.customPhotoName, fs::path(b.customPhotoPath).filename().string());
    EXPECT_EQ(vm.selectedMonitorKey(), "B");
    EXPECT_EQ(vm.selectedTab(), StudioTab::system);
    const std::vector<StudioIPCCommand> sent = f.center->takeCommands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].action, "setDisplayCustomPhoto");
    EXPECT_EQ(sent[0].key, std::optional<std::string>("B"));
    EXPECT_EQ(sent[0].stringValue, std::optional<std::string>(b.customPhotoPath));

    // Too large, or no image at all: the staged copy is removed again.
    spit(scratch("fake.jpg"), "not an image");
    for (const fs::path& bad : {pngFile("wide.png", 9000, 10), scratch("fake.jpg")}) {
        EXPECT_FALSE(f.delegate->importPhotoForDisplay(bad, "A"));
        EXPECT_EQ(vm.toastMessage(),
                  AppLocaleStrings::forLanguage(vm.activeLanguage()).system.errImportUnsupportedImage);
    }
    std::size_t staged = 0;
    for (const auto& entry : fs::directory_iterator(platform::supportDirectory() / "CustomBackdrops")) {
        staged += entry.path().filename().string().starts_with(".") ? 0 : 1;
    }
    EXPECT_EQ(staged, 1u);
    EXPECT_TRUE(f.center->takeCommands().empty());
}

// A phone's HEIF photo is staged and sent like a JPEG; its reader is the studio program's own.
TEST(PhotoImport, AHeifPhotoBecomesTheDisplaysBackdrop) {
    ShellFixture f;
    StudioViewModel& vm = f.delegate->vm;
    vm.setDisplayBackdrops({display("A", "Screen", true)});
    const fs::path photo = scratch("IMG_0042.HEIC");
    fs::copy_file(fs::path(NIMBREL_SOURCE_DIR) / "tests" / "platform" / "photos" / "three-colours.heic",
                  photo);
    ASSERT_TRUE(f.delegate->importPhotoForDisplay(photo, "A"));
    const DisplayBackdropConfig& a = vm.displayBackdrops()[0];
    EXPECT_EQ(a.mode, "photo:" + a.customPhotoPath);
    EXPECT_TRUE(a.customPhotoPath.ends_with(".HEIC")) << a.customPhotoPath;
    const std::vector<StudioIPCCommand> sent = f.center->takeCommands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].action, "setDisplayCustomPhoto");
    EXPECT_EQ(sent[0].stringValue, std::optional<std::string>(a.customPhotoPath));
}

TEST(PhotoImport, DroppedImageDataGoesThroughAPrivateFolder) {
    ShellFixture f;
    StudioViewModel& vm = f.delegate->vm;
    vm.setDisplayBackdrops({display("A", "Screen", true)});
    f.delegate->importDroppedImageData("A", pngBytes(9000, 10), "png");
    EXPECT_EQ(vm.toastMessage(),
              AppLocaleStrings::forLanguage(vm.activeLanguage()).system.errImportUnsupportedImage);
    f.delegate->importDroppedImageData("A", QByteArray(), "");
    EXPECT_TRUE(f.center->takeCommands().empty());

    f.delegate->importDroppedImageData("A", pngBytes(24, 24), "");
    const std::vector<StudioIPCCommand> sent = f.center->takeCommands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].stringValue.value_or("").ends_with(".jpg"));
    const fs::path folder = StudioHelperAppDelegate::droppedImageFolder();
    EXPECT_EQ(test_support::modeOf(folder), 0700u);
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST(Panels, EachPanelAsksWithItsTitleAndImportsTheChoice) {
    ShellFixture f;
    StudioViewModel& vm = f.delegate->vm;
    f.delegate->wireViewModelCallbacks();
    const AppLocaleStrings strings = AppLocaleStrings::forLanguage(vm.activeLanguage());
    const fs::path font = scratch("piano.dls");
    spit(font, "RIFF");
    f.panelAnswer = {font};
    vm.onSelectSoundFont();
    ASSERT_EQ(f.panels.size(), 1u);
    EXPECT_EQ(f.panels[0].title, strings.toast.panelSelectSoundFont);
    // Each panel names the kind of files it offers.
    EXPECT_EQ(f.panels[0].filterName, strings.toast.panelFilterSoundFonts);
    EXPECT_FALSE(f.panels[0].allowsMultipleSelection);
    EXPECT_EQ(f.center->takeCommands().at(0).action, "setSoundFont");

    f.panelAnswer = {};
    vm.onAddMusicFiles();
    vm.onImportCartridge();
    ASSERT_EQ(f.panels.size(), 3u);
    EXPECT_EQ(f.panels[1].title, strings.toast.panelSelectMusicOrMidi);
    EXPECT_TRUE(f.panels[1].allowsMultipleSelection);
    EXPECT_EQ(f.panels[2].title, strings.toast.panelSelectThemePack);
    EXPECT_TRUE(f.panels[2].allowsFolders);
    EXPECT_EQ(f.panels[2].filterName, strings.toast.panelFilterThemePacks);
    EXPECT_EQ(f.panels[2].extensions, (std::vector<std::string>{"nimpack", "zip", "ravadazu"}));
    EXPECT_TRUE(f.center->takeCommands().empty());

    vm.onOpenThemesFolder();
    EXPECT_EQ(f.openedFolders, std::vector<fs::path>{ThemeCartridge::userThemesFolder()});
}

} // namespace
