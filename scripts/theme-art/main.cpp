// Generates the pictures of the built-in themes into <out>/<theme id>/.
//   nimbrel_theme_art --seed N --out DIR [--only THEME_ID]
// The same seed always gives the same files.
#include <QDir>
#include <QGuiApplication>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "scripts/theme-art/Art.h"
#include "scripts/theme-art/Themes.h"

namespace {

// Command-line tool that walks a table of theme, file name and paint function, and writes one
// picture per entry into the theme's folder. Entries run in table order with the same seed. That
// order matters: a backdrop entry stores its result in a variable shared with the preview entry
// after it, which scales that picture instead of painting it anew. The first folder or file that
// fails ends the run.
struct Output {
    const char* theme;
    const char* file;
    std::function<QImage(uint64_t)> paint;
};

// The file name's ending chooses the format; whatever is not .jpg is written as PNG.
bool save(const QImage& image, const QString& path) {
    if (path.endsWith(".jpg"))
        return art::writeJpeg(image, path, 90);
    return art::writePng(image, path);
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication::setAttribute(Qt::AA_Use96Dpi);
    // Set before the application object exists, because Qt picks its platform plugin there. With
    // offscreen no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    uint64_t seed = 0;
    bool haveSeed = false;
    QString outDir, only;
    // An option without a following value falls through to the usage message and exit code 2, as
    // does an unknown one.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--seed" && i + 1 < argc) {
            seed = std::strtoull(argv[++i], nullptr, 10);
            haveSeed = true;
        } else if (a == "--out" && i + 1 < argc) {
            outDir = QString::fromLocal8Bit(argv[++i]);
        } else if (a == "--only" && i + 1 < argc) {
            only = QString::fromLocal8Bit(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s --seed N --out DIR [--only THEME_ID]\n", argv[0]);
            return 2;
        }
    }
    if (!haveSeed || outDir.isEmpty()) {
        std::fprintf(stderr, "usage: %s --seed N --out DIR [--only THEME_ID]\n", argv[0]);
        return 2;
    }
    const art::VelmoraLayout lake;
    QImage backdrop; // the last backdrop painted, the source of its preview
    // The lambdas capture backdrop by reference, so a preview has to stay behind its own backdrop
    // and ahead of the next one.
    const std::vector<Output> outputs = {
        {"01-velmora", "bg_4k.jpg", [&](uint64_t s) { return backdrop = art::paintVelmora(s, lake, false); }},
        {"01-velmora", "preview.jpg", [&](uint64_t) { return art::downscale(backdrop, 1280, 720); }},
        {"01-velmora", "bg_4k_ext.jpg", [&](uint64_t s) { return art::paintVelmora(s, lake, true); }},
        {"01-velmora", "sky_atlas.png", [](uint64_t s) { return art::paintPetalSkyAtlas(s); }},
        {"01-velmora", "water_atlas.png", [](uint64_t s) { return art::paintPetalWaterAtlas(s); }},
        {"01-velmora", "koi_atlas.png", [](uint64_t s) { return art::paintKoiAtlas(s, false); }},
        {"04-pixel-campfire-cabin", "bg_4k.png", [&](uint64_t s) { return backdrop = art::paintCabin(s); }},
        {"04-pixel-campfire-cabin", "preview.png",
         [&](uint64_t) { return backdrop.scaled(960, 540, Qt::IgnoreAspectRatio, Qt::FastTransformation); }},
        {"04-pixel-campfire-cabin", "sky_atlas.png", [](uint64_t s) { return art::paintEmberSkyAtlas(s); }},
        {"04-pixel-campfire-cabin", "water_atlas.png",
         [](uint64_t s) { return art::paintEmberWaterAtlas(s); }},
        {"04-pixel-campfire-cabin", "koi_atlas.png", [](uint64_t s) { return art::paintKoiAtlas(s, true); }},
    };
    for (const Output& o : outputs) {
        // Filters by whole theme, which keeps backdrop and preview together. An id that matches
        // nothing writes no files and still returns 0.
        if (!only.isEmpty() && only != o.theme)
            continue;
        QDir dir(outDir + "/" + o.theme);
        if (!dir.mkpath(".")) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(dir.path()));
            return 1;
        }
        QString path = dir.filePath(o.file);
        if (!save(o.paint(seed), path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        // Printed after a successful write, so the output lists finished files.
        std::printf("%s\n", qPrintable(path));
    }
    return 0;
}
