/*
 * Takes files from panels and drops, imports them and tells the engine with one command per
 * import. The pickers and `routeDroppedURLs` lead to the same import methods, which send their
 * command only once the file has been staged or installed. Failures in staging, image checks and
 * dropped data are shown as a toast, a failed theme pack as an alert. Dropped image data without a
 * file is first written to a file in the caches folder and then follows the photo path.
 */
#include "studio/StudioHelperAppDelegate.h"

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/QtText.h"
#include "platform/Text.h"
#include "shared/link/LinkJSON.h"
#include "studio/DisplaySection.h"
#include "studio/StudioFileStaging.h"
#include "studio/StudioImages.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QUuid>

#include <algorithm>
#include <cctype>

// Imports: music, sound fonts and photos are staged into private folders of the support folder and
// only the staged path is sent; theme packs are installed by the theme importer. Panels, drops and the
// routing of dropped files by extension.

namespace fs = std::filesystem;

namespace {

// Longest side in pixels accepted for dropped image data, applied to width and height separately.
constexpr int kMaxImportImageSide = 8192;
// On Qt's quality scale from 0 to 100.
constexpr int kDroppedImageJpegQuality = 92;

// Entries must be lowercase and without a dot, the form `lowercaseExtension` returns.
const std::vector<std::string> kMusicExtensions = {"mid",  "midi", "mp3", "wav", "m4a",
                                                   "flac", "aiff", "aif", "aac", "caf"};
const std::vector<std::string> kSoundFontExtensions = {"sf2", "dls"};
// The theme packs a pack panel offers by name; folders show beside them.
const std::vector<std::string> kThemePackExtensions = {"nimpack", "zip", "ravadazu"};
const std::vector<std::string> kImageExtensions(kPhotoFileExtensions.begin(), kPhotoFileExtensions.end());

// Example: "Song.MP3" gives "mp3" and "a.tar.gz" gives "gz". A name without an extension, or one
// that is only a leading dot and a word such as ".mid", gives an empty string, which is in none of
// the sets.
std::string lowercaseExtension(const fs::path& path) {
    std::string extension = path.extension().string();
    if (!extension.empty()) {
        extension.erase(0, 1);
    }
    // The `unsigned char` parameter matters: `std::tolower` is undefined for negative values,
    // which bytes outside ASCII can have as plain `char`.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

bool hasExtensionIn(const fs::path& path, const std::vector<std::string>& set) {
    return std::find(set.begin(), set.end(), lowercaseExtension(path)) != set.end();
}

// Both limits are inclusive: 8192 x 8192 passes, 8193 x 10 does not. The lower limit also refuses
// the invalid size, -1 x -1, that Qt's image reader gives when it cannot tell the dimensions.
bool usableSize(const QSize& size) {
    return size.width() >= 1 && size.height() >= 1 && size.width() <= kMaxImportImageSide &&
           size.height() <= kMaxImportImageSide;
}

// Asks the reader for the format and the size instead of decoding the picture, so data that is too
// large is turned away before `importDroppedImageData` decodes it in full.
bool isUsableImageData(const QByteArray& data) {
    if (data.isEmpty()) {
        return false;
    }
    QBuffer buffer;
    // The data must be set before the buffer is opened, since Qt ignores `setData` on an open
    // buffer. The buffer is declared before the reader because the reader only keeps a pointer to
    // it.
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.canRead() && usableSize(reader.size());
}

// URLs that are not local files, such as web addresses, are skipped without a message, so the
// result can be empty for a drop that was not.
std::vector<fs::path> localFiles(const QList<QUrl>& urls) {
    std::vector<fs::path> files;
    for (const QUrl& url : urls) {
        if (url.isLocalFile()) {
            files.emplace_back(url.toLocalFile().toStdString());
        }
    }
    return files;
}

// The first eight characters of a UUID without braces are its first group of hexadecimal digits,
// so they contain no hyphen.
std::string shortUuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toStdString();
}

} // namespace

const AppLocaleStrings StudioHelperAppDelegate::activeStrings() const {
    return AppLocaleStrings::forLanguage(vm.activeLanguage());
}

// Returns the tracks that were sent to the engine. An empty result means that no command went out,
// which `routeDroppedURLs` uses to decide whether to show the mixer.
std::vector<MusicTrackItem> StudioHelperAppDelegate::importMusicFiles(const std::vector<fs::path>& urls) {
    std::vector<fs::path> kept;
    std::copy_if(urls.begin(), urls.end(), std::back_inserter(kept),
                 [](const fs::path& url) { return hasExtensionIn(url, kMusicExtensions); });
    if (kept.empty()) {
        return {};
    }
    std::vector<MusicTrackItem> items;
    // Only the first error is kept, and it stands for all failures in the message. Example: if the
    // second of three files fails, two tracks are sent and the toast reports one failure with its
    // reason.
    std::optional<FileStagingError> firstError;
    std::int64_t failed = 0;
    for (const fs::path& url : kept) {
        StagingResult staged = stageImportedFile(url, kStagedMusicFolder);
        if (const auto* error = std::get_if<FileStagingError>(&staged)) {
            ++failed;
            if (!firstError) {
                firstError = *error;
            }
            continue;
        }
        MusicTrackItem item;
        item.id = "user:" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        // The title comes from the original name, because the staged name starts with the hash of
        // the source path.
        item.title = platform::nfc(url.stem().string());
        const std::string extension = lowercaseExtension(url);
        item.kind =
            extension == "mid" || extension == "midi" ? MusicTrackKind::midiFile : MusicTrackKind::audioFile;
        item.filePath = std::get<fs::path>(staged).string();
        // The audio is not opened here, so no length is known at this point.
        item.durationSeconds = 0;
        items.push_back(std::move(item));
    }
    const AppLocaleStrings strings = activeStrings();
    if (firstError && items.empty()) {
        vm.showToast(platform::qtString(
            strings.system.errImportGeneric(firstError->localizedDescription(vm.activeLanguage()))));
        return {};
    }
    if (firstError) {
        vm.showToast(platform::qtString(strings.system.errImportPartialFailed(
            failed, firstError->localizedDescription(vm.activeLanguage()))));
    }
    linkjson::ordered_json array = linkjson::ordered_json::array();
    for (const MusicTrackItem& item : items) {
        linkjson::ordered_json record;
        // From here the batch goes out whole or not at all: one record that cannot be encoded ends
        // the import before the command is sent.
        if (!encodeRecord(item, record)) {
            return {};
        }
        array.push_back(std::move(record));
    }
    const std::optional<std::string> json = linkjson::dumpText(array);
    if (!json) {
        return {};
    }
    // All tracks travel in a single command, as the text of one JSON array in the order of the
    // chosen files.
    StudioIPCCommand command = makeStudioIPCCommand(StudioIPCAction::addMusicFiles);
    command.stringValue = *json;
    send(command);
    return items;
}

// The model's sound font path is not set here; `applyStateSnapshot` takes it over when a snapshot
// carries a new one. True means the command was handed to `send`.
bool StudioHelperAppDelegate::importSoundFont(const fs::path& url) {
    StagingResult staged = stageImportedFile(url, kStagedSoundFontFolder);
    if (const auto* error = std::get_if<FileStagingError>(&staged)) {
        vm.showToast(platform::qtString(
            activeStrings().system.errImportGeneric(error->localizedDescription(vm.activeLanguage()))));
        return false;
    }
    StudioIPCCommand command = makeStudioIPCCommand(StudioIPCAction::setSoundFont);
    command.stringValue = std::get<fs::path>(staged).string();
    send(command);
    return true;
}

bool StudioHelperAppDelegate::importPhotoForDisplay(const fs::path& url, const std::string& displayKey) {
    StagingResult staged = stageImportedFile(url, kStagedPhotoFolder);
    if (const auto* error = std::get_if<FileStagingError>(&staged)) {
        vm.showToast(platform::qtString(
            activeStrings().system.errImportGeneric(error->localizedDescription(vm.activeLanguage()))));
        return false;
    }
    const fs::path photo = std::get<fs::path>(staged);
    // The check runs on the staged copy, the very file the engine is going to read. A refused copy
    // is deleted, and an error from deleting it is ignored because the user is told about the
    // import anyway.
    if (!validatedImageSource(photo)) {
        std::error_code ignored;
        fs::remove(photo, ignored);
        vm.showToast(platform::qtString(activeStrings().system.errImportUnsupportedImage));
        return false;
    }
    vm.setSelectedMonitorKey(displayKey);
    vm.selectTab(StudioTab::system);
    // `mode` carries the path behind the "photo:" prefix and has to name the same file as
    // `customPhotoPath`. The stored name is that of the staged file, hash prefix included, for
    // example "0f3a91bc_beach.jpg".
    changeBackdrop(displayKey, [&](DisplayBackdropConfig& config) {
        config.mode = "photo:" + photo.string();
        config.customPhotoPath = photo.string();
        config.customPhotoName = photo.filename().string();
    });
    // A photo staged again under the same name must not show the thumbnail of the earlier one.
    vm.imageCaches()->customPhotoCache.remove(QString::fromStdString(photo.string()));
    StudioIPCCommand command = makeStudioIPCCommand(StudioIPCAction::setDisplayCustomPhoto);
    command.key = displayKey;
    command.stringValue = photo.string();
    send(command);
    vm.showToast(platform::qtString(activeStrings().toast.appliedPhotoToMonitor));
    return true;
}

fs::path StudioHelperAppDelegate::droppedImageFolder() {
    return platform::cachesDirectory() / "dropped_images";
}

void StudioHelperAppDelegate::importDroppedImageData(const std::string& displayKey, const QByteArray& data,
                                                     const std::string& extension) {
    if (!isUsableImageData(data)) {
        vm.showToast(platform::qtString(activeStrings().system.errImportUnsupportedImage));
        return;
    }
    // `bytes` and `suffix` must change together. They start as the original data with its own
    // extension, or "png" if none was given, and switch to JPEG only when both decoding and
    // encoding succeed.
    QByteArray bytes = data;
    std::string suffix = extension.empty() ? "png" : extension;
    const QImage image = QImage::fromData(data);
    QByteArray jpeg;
    QBuffer out(&jpeg);
    if (!image.isNull() && out.open(QIODevice::WriteOnly) &&
        image.save(&out, "JPEG", kDroppedImageJpegQuality)) {
        bytes = jpeg;
        suffix = "jpg";
    }
    // A private folder of the studio's own, never the shared temporary folder.
    const fs::path folder = droppedImageFolder();
    // A fresh name gives each drop its own source path. Staging replaces the earlier copy of the
    // same path, so a fixed name would let a new drop overwrite the photo of an earlier one.
    const fs::path file = folder / ("nb_drop_" + shortUuid() + "." + suffix);
    if (!platform::ensurePrivateDirectory(folder) ||
        !platform::writeFileAtomically(
            file, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))) {
        vm.showToast(platform::qtString(activeStrings().system.errDroppedImageUnreadable));
        return;
    }
    importPhotoForDisplay(file, displayKey);
    std::error_code ignored;
    // Staging copies synchronously, so this file is no longer needed once the call returns,
    // whether the import succeeded or not.
    fs::remove(file, ignored);
}

// The engine gets only the id of the installed theme, with the request to reload and activate it.
// On failure no command is sent, and the alert appears only if the environment provides one.
void StudioHelperAppDelegate::importThemePack(const fs::path& url) {
    ThemePackResult<ThemeCartridge> installed = ThemeCartridge::importThemePack(url);
    if (const auto* error = std::get_if<ThemePackError>(&installed)) {
        if (environment.showAlert) {
            environment.showAlert(std::string(activeStrings().system.errCannotInstallThemePackTitle),
                                  error->localizedDescription);
        }
        return;
    }
    const ThemeCartridge& added = std::get<ThemeCartridge>(installed);
    StudioIPCCommand command = makeStudioIPCCommand(StudioIPCAction::reloadAndActivateTheme);
    command.stringValue = added.id;
    send(command);
    // A theme with an empty title is announced by its id.
    vm.showToast(platform::qtString(
        activeStrings().toast.themeAdded(added.displayTitle.empty() ? added.id : added.displayTitle)));
}

// One drop is handled as one kind, tried in the order music, sound font, image, theme pack.
// Example: "a.mp3", "b.sf2" and "c.png" dropped together import only the music. Each branch
// returns even if its import failed, so a broken music file is not tried as something else.
void StudioHelperAppDelegate::routeDroppedURLs(const QList<QUrl>& urls) {
    const std::vector<fs::path> files = localFiles(urls);
    std::vector<fs::path> music;
    std::copy_if(files.begin(), files.end(), std::back_inserter(music),
                 [](const fs::path& file) { return hasExtensionIn(file, kMusicExtensions); });
    if (!music.empty()) {
        if (!importMusicFiles(music).empty()) {
            vm.selectTab(StudioTab::mixer);
        }
        return;
    }
    const auto soundFont = std::find_if(files.begin(), files.end(), [](const fs::path& file) {
        return hasExtensionIn(file, kSoundFontExtensions);
    });
    if (soundFont != files.end()) {
        if (importSoundFont(*soundFont)) {
            vm.selectTab(StudioTab::mixer);
        }
        return;
    }
    const auto image = std::find_if(files.begin(), files.end(), [](const fs::path& file) {
        return hasExtensionIn(file, kImageExtensions);
    });
    if (image != files.end()) {
        // The photo goes to the monitor currently selected in the studio; with no such monitor the
        // drop ends here.
        const std::string display = vm.effectiveSelectedMonitorKey();
        if (!display.empty()) {
            importPhotoForDisplay(*image, display);
        }
        return;
    }
    // Whatever matched no extension, folders included, is offered to the theme importer, and only
    // the first item.
    if (!files.empty()) {
        importThemePack(files.front());
    }
}

// Without a panel hook the result is empty, which the pickers treat as nothing chosen.
std::vector<fs::path> StudioHelperAppDelegate::runOpenPanel(const OpenPanelRequest& request) const {
    return environment.runOpenPanel ? environment.runOpenPanel(request) : std::vector<fs::path>{};
}

void StudioHelperAppDelegate::pickMusicFiles() {
    OpenPanelRequest request;
    request.title = std::string(activeStrings().toast.panelSelectMusicOrMidi);
    request.allowsMultipleSelection = true;
    // Holds the same ten extensions as `kMusicExtensions` in another order. The two must be kept
    // in step, because `importMusicFiles` drops other files without a message.
    request.extensions = {"mp3", "wav", "aiff", "aif", "m4a", "aac", "flac", "caf", "mid", "midi"};
    request.filterName = std::string(activeStrings().toast.panelFilterMusic);
    const std::vector<fs::path> chosen = runOpenPanel(request);
    if (!chosen.empty()) {
        importMusicFiles(chosen);
    }
}

void StudioHelperAppDelegate::pickSoundFont() {
    OpenPanelRequest request;
    request.title = std::string(activeStrings().toast.panelSelectSoundFont);
    request.extensions = kSoundFontExtensions;
    request.filterName = std::string(activeStrings().toast.panelFilterSoundFonts);
    const std::vector<fs::path> chosen = runOpenPanel(request);
    if (!chosen.empty()) {
        importSoundFont(chosen.front());
    }
}

// The display is the caller's choice here, unlike a dropped image, which goes to the selected
// monitor.
void StudioHelperAppDelegate::pickPhoto(const std::string& displayKey) {
    OpenPanelRequest request;
    request.title = std::string(activeStrings().toast.panelSelectPhotoForDisplay);
    request.extensions = kImageExtensions;
    request.filterName = std::string(activeStrings().toast.panelFilterImages);
    const std::vector<fs::path> chosen = runOpenPanel(request);
    if (!chosen.empty()) {
        importPhotoForDisplay(chosen.front(), displayKey);
    }
}

void StudioHelperAppDelegate::pickThemePack() {
    OpenPanelRequest request;
    request.title = std::string(activeStrings().toast.panelSelectThemePack);
    // Lets the user choose a folder as well, so the path handed to `importThemePack` can be a
    // directory.
    request.allowsFolders = true;
    request.extensions = kThemePackExtensions;
    request.filterName = std::string(activeStrings().toast.panelFilterThemePacks);
    const std::vector<fs::path> chosen = runOpenPanel(request);
    if (!chosen.empty()) {
        importThemePack(chosen.front());
    }
}

void StudioHelperAppDelegate::openFolder(const fs::path& folder) const {
    if (environment.openFolder) {
        environment.openFolder(folder);
    }
}
