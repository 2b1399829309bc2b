// The built-in themes in resources/themes: reproducible from their generator, and within the
// limits a theme folder must keep.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shared/themes/ThemeCartridge.h"

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

const char* const kThemes[] = {"01-velmora", "04-pixel-campfire-cabin"};
const char* const kLanguages[] = {"en", "ko", "ja", "zh-Hans", "zh-Hant", "de", "fr", "es", "pt-BR", "it"};
constexpr int kPixelLimit = 8192;

QString themeDir(const char* id) {
    return QString(NIMBREL_SOURCE_DIR "/resources/themes/") + id;
}

bool isPicture(const QString& name) {
    return name.endsWith(".png") || name.endsWith(".jpg");
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

json manifest(const char* id) {
    QByteArray text = readAll(themeDir(id) + "/theme.json");
    return json::parse(text.toStdString(), nullptr, false);
}

// Qt's raster engine picks its SIMD paths by CPU, and their rounding differs: the same generator
// gives pictures a level apart in a few pixels on another machine. A real change of the art (a
// moved shape, another colour) moves channels by far more, or shifts every pixel of an area.
constexpr int kChannelTolerance = 2;
constexpr double kShareOffLimit = 0.005;

struct PictureDifference {
    bool sameSize = false;
    int largestChannelStep = 0;
    qint64 pixelsOff = 0;
    qint64 pixels = 0;
};

PictureDifference compare(const QImage& fresh, const QImage& kept) {
    PictureDifference d;
    QImage a = fresh.convertToFormat(QImage::Format_ARGB32);
    QImage b = kept.convertToFormat(QImage::Format_ARGB32);
    d.sameSize = !a.isNull() && a.size() == b.size();
    if (!d.sameSize)
        return d;
    d.pixels = qint64(a.width()) * a.height();
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (ra[x] == rb[x])
                continue;
            ++d.pixelsOff;
            int step =
                std::max({std::abs(qRed(ra[x]) - qRed(rb[x])), std::abs(qGreen(ra[x]) - qGreen(rb[x])),
                          std::abs(qBlue(ra[x]) - qBlue(rb[x])), std::abs(qAlpha(ra[x]) - qAlpha(rb[x]))});
            d.largestChannelStep = std::max(d.largestChannelStep, step);
        }
    }
    return d;
}

bool sameArt(const PictureDifference& d) {
    return d.sameSize && d.largestChannelStep <= kChannelTolerance &&
           double(d.pixelsOff) <= kShareOffLimit * double(d.pixels);
}

std::string describe(const PictureDifference& d) {
    if (!d.sameSize)
        return "sizes differ";
    return std::to_string(d.pixelsOff) + " of " + std::to_string(d.pixels) + " pixels differ, by up to " +
           std::to_string(d.largestChannelStep) + " levels";
}

class BuiltinArt : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "theme_art_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            app_ = new QCoreApplication(argc, argv);
    }
    static inline QCoreApplication* app_ = nullptr;
};

TEST_F(BuiltinArt, GeneratorReproducesTheCommittedPictures) {
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    QProcess tool;
    tool.start(THEME_ART_TOOL, {"--seed", THEME_ART_SEED, "--out", out.path()});
    ASSERT_TRUE(tool.waitForFinished(500000));
    ASSERT_EQ(tool.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    for (const char* id : kThemes) {
        QDir generated(out.path() + "/" + id);
        QStringList made = generated.entryList(QDir::Files, QDir::Name);
        QStringList committed =
            QDir(themeDir(id)).entryList(QDir::Files, QDir::Name).filter(QRegularExpression("\\.(png|jpg)$"));
        EXPECT_EQ(made, committed) << id
                                   << ": the committed pictures and the generator's output differ in names";
        for (const QString& file : made) {
            QByteArray fresh = readAll(generated.filePath(file));
            QByteArray kept = readAll(themeDir(id) + "/" + file);
            if (fresh == kept)
                continue;
            // Another encoder version or another CPU's rounding may write other bytes; the art must
            // still agree within what machines differ by.
            QImage a = QImage::fromData(fresh);
            EXPECT_FALSE(a.isNull()) << id << "/" << file.toStdString();
            PictureDifference d = compare(a, QImage::fromData(kept));
            EXPECT_TRUE(sameArt(d)) << id << "/" << file.toStdString()
                                    << " no longer matches its generator: " << describe(d);
        }
    }
}

TEST_F(BuiltinArt, TheComparisonToleratesRoundingButNotAChangedPicture) {
    QImage kept(themeDir("01-velmora") + "/koi_atlas.png");
    ASSERT_FALSE(kept.isNull());
    kept = kept.convertToFormat(QImage::Format_ARGB32);
    EXPECT_TRUE(sameArt(compare(kept, kept)));

    // Another CPU's rounding: one channel a level or two off in a few hundred pixels.
    QImage rounded = kept.copy();
    for (int i = 0; i < 500; ++i) {
        int x = (i * 97) % rounded.width(), y = (i * 53) % rounded.height();
        QRgb p = rounded.pixel(x, y);
        int step = i % 2 ? 1 : -2;
        rounded.setPixel(x, y, qRgba(std::clamp(qRed(p) + step, 0, 255), qGreen(p), qBlue(p), qAlpha(p)));
    }
    PictureDifference d = compare(rounded, kept);
    EXPECT_GT(d.pixelsOff, 0);
    EXPECT_TRUE(sameArt(d)) << describe(d);

    // A shape moved by one pixel.
    QImage moved(kept.size(), QImage::Format_ARGB32);
    moved.fill(Qt::transparent);
    for (int y = 0; y < kept.height(); ++y)
        for (int x = 1; x < kept.width(); ++x)
            moved.setPixel(x, y, kept.pixel(x - 1, y));
    d = compare(moved, kept);
    EXPECT_FALSE(sameArt(d)) << describe(d);

    // A changed colour: every drawn pixel a little redder.
    QImage recoloured = kept.copy();
    for (int y = 0; y < recoloured.height(); ++y)
        for (int x = 0; x < recoloured.width(); ++x) {
            QRgb p = recoloured.pixel(x, y);
            if (qAlpha(p) > 0)
                recoloured.setPixel(x, y, qRgba(std::min(qRed(p) + 2, 255), qGreen(p), qBlue(p), qAlpha(p)));
        }
    d = compare(recoloured, kept);
    EXPECT_FALSE(sameArt(d)) << describe(d);

    // A single spot repainted.
    QImage spotted = kept.copy();
    for (int y = 100; y < 104; ++y)
        for (int x = 100; x < 104; ++x)
            spotted.setPixel(x, y, qRgba(255, 0, 255, 255));
    d = compare(spotted, kept);
    EXPECT_FALSE(sameArt(d)) << describe(d);
}

TEST_F(BuiltinArt, EveryPictureIsWithinThePixelLimit) {
    for (const char* id : kThemes) {
        for (const QString& file : QDir(themeDir(id)).entryList(QDir::Files)) {
            if (!isPicture(file))
                continue;
            QString path = themeDir(id) + "/" + file;
            SCOPED_TRACE(path.toStdString());
            QImageReader reader(path);
            QSize size = reader.size();
            EXPECT_GT(size.width(), 0);
            EXPECT_GT(size.height(), 0);
            EXPECT_LE(size.width(), kPixelLimit);
            EXPECT_LE(size.height(), kPixelLimit);
            EXPECT_FALSE(QImage(path).isNull());
            if (file.endsWith(".png")) {
                // The header test reads the size straight from IHDR.
                QByteArray head = readAll(path).left(24);
                ASSERT_EQ(head.size(), 24);
                EXPECT_EQ(head.left(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
                EXPECT_EQ(head.mid(12, 4), QByteArray("IHDR"));
                auto be32 = [&](int at) {
                    return (uint32_t(uint8_t(head[at])) << 24) | (uint32_t(uint8_t(head[at + 1])) << 16) |
                           (uint32_t(uint8_t(head[at + 2])) << 8) | uint32_t(uint8_t(head[at + 3]));
                };
                EXPECT_EQ(be32(16), uint32_t(size.width()));
                EXPECT_EQ(be32(20), uint32_t(size.height()));
            }
        }
    }
}

TEST_F(BuiltinArt, PicturesHaveTheLayoutsTheSceneExpects) {
    for (const char* id : kThemes) {
        SCOPED_TRACE(id);
        json m = manifest(id);
        ASSERT_TRUE(m.is_object());
        const json& bg = m["background"];
        QString dir = themeDir(id) + "/";
        QSize backdrop = QImageReader(dir + QString::fromStdString(bg["file"].get<std::string>())).size();
        EXPECT_EQ(backdrop, QSize(bg["width"].get<int>(), bg["height"].get<int>()));
        EXPECT_GE(backdrop.width(), 3840);
        if (bg.contains("secondaryFile")) {
            // The panorama scene keeps the declared size, so its picture must have it too.
            EXPECT_EQ(
                QImageReader(dir + QString::fromStdString(bg["secondaryFile"].get<std::string>())).size(),
                backdrop);
        }
        QSize preview =
            QImageReader(dir + QString::fromStdString(bg["previewFile"].get<std::string>())).size();
        EXPECT_EQ(preview.width() * backdrop.height(), preview.height() * backdrop.width())
            << "preview keeps the aspect";
        for (const std::string& atlas :
             {m["particles"]["skyAtlas"].get<std::string>(), m["particles"]["waterAtlas"].get<std::string>(),
              m["water"]["underwaterAtlas"].get<std::string>()}) {
            QImage image(dir + QString::fromStdString(atlas));
            ASSERT_FALSE(image.isNull()) << atlas;
            EXPECT_EQ(image.size(), QSize(1536, 768)) << atlas << ": four by two square cells";
            EXPECT_TRUE(image.hasAlphaChannel()) << atlas;
            // Every cell holds a sprite, and the border the scene cuts away stays clear.
            for (int cell = 0; cell < 8; ++cell) {
                int x0 = (cell % 4) * 384, y0 = (cell / 4) * 384;
                int inside = 0, border = 0;
                for (int y = 0; y < 384; ++y)
                    for (int x = 0; x < 384; ++x) {
                        if (qAlpha(image.pixel(x0 + x, y0 + y)) == 0)
                            continue;
                        bool edge = x < 8 || y < 8 || x >= 376 || y >= 376;
                        (edge ? border : inside)++;
                    }
                EXPECT_GT(inside, 400) << atlas << " cell " << cell;
                EXPECT_EQ(border, 0) << atlas << " cell " << cell;
            }
        }
    }
}

TEST_F(BuiltinArt, ManifestsCarryTextsInEveryLanguage) {
    const std::regex idPattern("^[A-Za-z0-9][A-Za-z0-9._-]{0,79}$");
    const std::regex colour("^#[0-9a-fA-F]{6}$");
    for (const char* id : kThemes) {
        SCOPED_TRACE(id);
        json m = manifest(id);
        ASSERT_TRUE(m.is_object());
        EXPECT_EQ(m["id"], id);
        EXPECT_TRUE(std::regex_match(std::string(id), idPattern));
        const json& presets = m["presets"];
        ASSERT_TRUE(presets.is_array());
        EXPECT_GE(presets.size(), 3u);
        for (const json& p : presets) {
            for (const char* key : {"glow", "accent", "petalTint"}) {
                EXPECT_TRUE(std::regex_match(p[key].get<std::string>(), colour)) << key;
            }
        }
        std::set<std::string> descriptions;
        for (const char* lang : kLanguages) {
            SCOPED_TRACE(lang);
            const json& loc = m["locales"][lang];
            ASSERT_TRUE(loc.is_object());
            for (const char* key : {"displayName", "eyebrow", "description", "primarySceneLabel"}) {
                ASSERT_TRUE(loc[key].is_string()) << key;
                EXPECT_FALSE(loc[key].get<std::string>().empty()) << key;
            }
            ASSERT_TRUE(loc["tags"].is_array());
            EXPECT_FALSE(loc["tags"].empty());
            ASSERT_TRUE(loc["presets"].is_array());
            ASSERT_EQ(loc["presets"].size(), presets.size());
            for (const json& name : loc["presets"])
                EXPECT_FALSE(name.get<std::string>().empty());
            if (m["background"].contains("secondaryFile")) {
                EXPECT_TRUE(loc["secondarySceneLabel"].is_string());
            }
            descriptions.insert(loc["description"].get<std::string>());
        }
        // Each language has its own words (none left in English by mistake).
        EXPECT_EQ(descriptions.size(), std::size(kLanguages));
        // Every named file lies in the folder.
        for (const json* name :
             {&m["background"]["file"], &m["background"]["previewFile"], &m["particles"]["skyAtlas"],
              &m["particles"]["waterAtlas"], &m["water"]["underwaterAtlas"]}) {
            EXPECT_TRUE(QFile::exists(themeDir(id) + "/" + QString::fromStdString(name->get<std::string>())));
        }
    }
    json velmora = manifest("01-velmora");
    EXPECT_EQ(velmora["background"]["secondaryFile"], "bg_4k_ext.jpg");
    EXPECT_GE(velmora["presets"].size(), 3u);
    EXPECT_TRUE(velmora["water"]["koiCount"].get<int>() >= 1 &&
                velmora["water"]["koiCount"].get<int>() <= 28);
}

TEST_F(BuiltinArt, TheParserAcceptsBothThemesInEveryLanguage) {
    const AppLanguage languages[] = {
        AppLanguage::en, AppLanguage::ko, AppLanguage::ja, AppLanguage::zhHans, AppLanguage::zhHant,
        AppLanguage::de, AppLanguage::fr, AppLanguage::es, AppLanguage::ptBR,   AppLanguage::it};
    for (const char* id : kThemes) {
        json m = manifest(id);
        for (size_t i = 0; i < std::size(languages); ++i) {
            SCOPED_TRACE(std::string(id) + " " + kLanguages[i]);
            auto cartridge = ThemeCartridge::load(themeDir(id).toStdString(), languages[i]);
            ASSERT_TRUE(cartridge.has_value());
            const json& loc = m["locales"][kLanguages[i]];
            EXPECT_EQ(cartridge->id, id);
            EXPECT_EQ(cartridge->displayTitle, loc["displayName"].get<std::string>());
            EXPECT_EQ(cartridge->localizedEyebrow, loc["eyebrow"].get<std::string>());
            EXPECT_EQ(cartridge->subtitle, loc["description"].get<std::string>());
            ASSERT_EQ(cartridge->presets.size(), loc["presets"].size());
            for (size_t k = 0; k < cartridge->presets.size(); ++k) {
                EXPECT_EQ(cartridge->presets[k].name, loc["presets"][k].get<std::string>());
            }
            EXPECT_TRUE(cartridge->skyAtlasURL && cartridge->waterAtlasURL && cartridge->underwaterAtlasURL);
            EXPECT_TRUE(cartridge->previewImageURL.has_value());
            EXPECT_EQ(cartridge->texWidth, 3840.0f);
            EXPECT_EQ(cartridge->texHeight, 2160.0f);
        }
    }
    auto velmora = ThemeCartridge::load(themeDir("01-velmora").toStdString(), AppLanguage::en);
    ASSERT_TRUE(velmora.has_value());
    EXPECT_TRUE(velmora->waterEnabled);
    EXPECT_GT(velmora->koiCount, 0);
    EXPECT_TRUE(velmora->celestialEnabled);
    ThemeCartridge panorama = velmora->panoramaVariant();
    EXPECT_EQ(panorama.id, "01-velmora#panorama");
    EXPECT_EQ(panorama.bgImageURL.filename(), "bg_4k_ext.jpg");
    EXPECT_EQ(panorama.displayTitle, "Velmora \u00b7 Cherry Shore");
    auto cabin = ThemeCartridge::load(themeDir("04-pixel-campfire-cabin").toStdString(), AppLanguage::en);
    ASSERT_TRUE(cabin.has_value());
    EXPECT_FALSE(cabin->waterEnabled);
    EXPECT_FALSE(cabin->celestialEnabled);
    EXPECT_EQ(cabin->weatherType, "rain");
    EXPECT_TRUE(cabin->weatherDefaultEnabled);
    EXPECT_EQ(cabin->particleMode, "embers");
}

} // namespace
