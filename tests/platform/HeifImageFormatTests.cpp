#include "platform/HeifImageFormat.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QColorSpace>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// HEIF photos (made with libheif's HEVC encoder, quality 90): 64 x 32, the left half red, the top
// right quarter blue and the bottom right green; the turned one stores the same pixels with the file's
// instruction to turn them 90° clockwise; the Display P3 one carries that ICC profile; the 10-bit one
// stores ten bits a channel.

namespace {

QByteArray photoBytes(const char* name) {
    QFile file(QStringLiteral(NIMBREL_SOURCE_DIR "/tests/platform/photos/") + QString::fromLatin1(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

QString written(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes) {
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// Colours within the encoder's loss on flat areas.
bool near(QColor shown, QColor expected) {
    return std::abs(shown.red() - expected.red()) <= 16 && std::abs(shown.green() - expected.green()) <= 16 &&
           std::abs(shown.blue() - expected.blue()) <= 16;
}

const QColor kRed(220, 30, 30), kBlue(30, 40, 220), kGreen(30, 200, 40);

} // namespace

// A HEIF photo opens by its name or by its content alone (another name, no name, a buffer), upright,
// in the size its reader tells before it decodes.
TEST(HeifImageFormat, PhotosOpenUprightByTheirNameOrContent) {
    platform::useHeifImageFormat();
    platform::useHeifImageFormat();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const struct {
        const char* photo;
        const char* savedAs; // nullptr: read from a buffer
        QSize size;
        QPoint redAt, blueAt, greenAt;
    } cases[] = {
        {"three-colours.heic", "photo.heic", {64, 32}, {8, 16}, {56, 8}, {56, 24}},
        {"three-colours.heic", "PHOTO.HEIF", {64, 32}, {8, 16}, {56, 8}, {56, 24}},
        {"three-colours.heic", "photo.jpg", {64, 32}, {8, 16}, {56, 8}, {56, 24}},
        {"three-colours.heic", "photo", {64, 32}, {8, 16}, {56, 8}, {56, 24}},
        {"three-colours.heic", nullptr, {64, 32}, {8, 16}, {56, 8}, {56, 24}},
        // Ten bits a channel, as phones take their photos.
        {"three-colours-10-bit.heic", "deep.heic", {64, 32}, {8, 16}, {56, 8}, {56, 24}},
        // Turned clockwise: the left half comes on top, the blue top right goes to the bottom right.
        {"three-colours-turned.heic", "turned.heic", {32, 64}, {16, 8}, {24, 56}, {8, 56}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.photo) + " as " + (c.savedAs ? c.savedAs : "a buffer"));
        const QByteArray bytes = photoBytes(c.photo);
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader;
        if (c.savedAs) {
            reader.setFileName(written(folder, QString::fromLatin1(c.savedAs), bytes));
        } else {
            reader.setDevice(&buffer);
        }
        reader.setAutoTransform(true);
        EXPECT_TRUE(reader.canRead());
        EXPECT_EQ(reader.size(), c.size);
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(image.size(), c.size);
        EXPECT_TRUE(near(image.pixelColor(c.redAt), kRed)) << image.pixelColor(c.redAt).name().toStdString();
        EXPECT_TRUE(near(image.pixelColor(c.blueAt), kBlue))
            << image.pixelColor(c.blueAt).name().toStdString();
        EXPECT_TRUE(near(image.pixelColor(c.greenAt), kGreen))
            << image.pixelColor(c.greenAt).name().toStdString();
    }
    // The photo's colours are known, so that the programs turn them into sRGB.
    QImageReader wide(
        written(folder, QStringLiteral("wide.heic"), photoBytes("three-colours-display-p3.heic")));
    const QImage p3 = wide.read();
    ASSERT_FALSE(p3.isNull());
    EXPECT_EQ(p3.colorSpace().primaries(), QColorSpace::Primaries::DciP3D65);
    EXPECT_EQ(p3.colorSpace().transferFunction(), QColorSpace::TransferFunction::SRgb);
    EXPECT_FALSE(QImageReader(written(folder, QStringLiteral("plain.heic"), photoBytes("three-colours.heic")))
                     .read()
                     .colorSpace()
                     .isValid());

    // Scaled on the way, as the programs read large photos.
    QImageReader scaled(written(folder, QStringLiteral("scaled.heic"), photoBytes("three-colours.heic")));
    scaled.setScaledSize(QSize(16, 8));
    const QImage small = scaled.read();
    EXPECT_EQ(small.size(), QSize(16, 8));
    EXPECT_TRUE(near(small.pixelColor(2, 4), kRed));
}

// A file that only starts like a HEIF photo, or that is cut short, is no picture: the reader says so,
// never crashes.
TEST(HeifImageFormat, BrokenPhotosAreNoPictures) {
    platform::useHeifImageFormat();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray photo = photoBytes("three-colours.heic");
    QByteArray scrambled = photo;
    for (qsizetype i = 40; i < scrambled.size(); ++i) {
        scrambled[i] = static_cast<char>(scrambled[i] ^ 0x5a);
    }
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"the file type box alone", photo.left(32)},
        {"cut in the middle", photo.left(photo.size() / 2)},
        {"scrambled after its head", scrambled},
        {"empty", QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QImageReader reader(written(folder, QStringLiteral("broken.heic"), c.bytes));
        EXPECT_TRUE(reader.read().isNull());
        EXPECT_FALSE(reader.errorString().isEmpty());
    }
}
