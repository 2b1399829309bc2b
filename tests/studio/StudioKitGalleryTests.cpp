/*
 * Draws the gallery of kit controls in a real window, once per language, and checks that the
 * grabbed picture is not blank. The QML source is first read as plain text, so that a key missing
 * from the English table is reported by name. Each language then gets its own engine, component,
 * item and window, so no QML state carries over from one round to the next.
 */
#include "studio/NimbrelStudioWindowController.h"
#include "studio/StudioSymbolProvider.h"
#include "tests/studio/StudioTestSupport.h"

#include "shared/localization/AppLocaleStrings.h"

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

const QString kGalleryFile = QStringLiteral(NIMBREL_SOURCE_DIR "/tests/studio/KitGallery.qml");

// The keys are the field names visitTexts reports, which the test compares with the keys in the
// gallery's source. Lengths are passed because a string_view need not end in a null.
QVariantMap textsOf(AppLanguage language) {
    QVariantMap texts;
    AppLocaleStrings::forLanguage(language).visitTexts([&](std::string_view field, std::string_view text) {
        texts.insert(QString::fromUtf8(field.data(), static_cast<qsizetype>(field.size())),
                     QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    });
    return texts;
}

// The gallery of every kit control, drawn with the texts of English, Korean and Japanese. With
// NIMBREL_KIT_GALLERY_DIR set, the pictures are kept there as kit-gallery-<language>.png.
TEST(StudioKitGallery, DrawsEveryControlInEnglishKoreanAndJapanese) {
    QFile source(kGalleryFile);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QString qml = QString::fromUtf8(source.readAll());
    // Every text the gallery names exists in the tables.
    const QVariantMap english = textsOf(AppLanguage::en);
    // Only literal keys match: gallery.t("a.b") yields a.b, while a key put together at run time
    // is not seen here.
    static const QRegularExpression textKey(R"re(gallery\.t\("([A-Za-z0-9.]+)"\))re");
    for (auto match = textKey.globalMatch(qml); match.hasNext();) {
        const QString key = match.next().captured(1);
        EXPECT_TRUE(english.contains(key)) << key.toStdString();
    }

    const QString keepIn = qEnvironmentVariable("NIMBREL_KIT_GALLERY_DIR");
    for (AppLanguage language : {AppLanguage::en, AppLanguage::ko, AppLanguage::ja}) {
        QQmlEngine engine;
        engine.addImportPath("qrc:/qt/qml");
        engine.addImageProvider("symbol", new StudioSymbolProvider);
        QQmlComponent component(&engine, QUrl::fromLocalFile(kGalleryFile));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // The texts go in as initial properties so that bindings see them from their first
        // evaluation. The pointer owns the item: setParentItem below only places it in the scene,
        // and the window, declared later, is destroyed first.
        std::unique_ptr<QQuickItem> gallery(
            qobject_cast<QQuickItem*>(component.createWithInitialProperties({{"texts", textsOf(language)}})));
        ASSERT_NE(gallery, nullptr) << component.errorString().toStdString();
        QQuickWindow window;
        window.resize(qRound(gallery->width()), qRound(gallery->height()));
        gallery->setParentItem(window.contentItem());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QImage picture = window.grabWindow();
        ASSERT_FALSE(picture.isNull());
        // Something is drawn beyond the background all over the picture.
        const QColor background = picture.pixelColor(2, 2);
        // Every seventh pixel in both directions is compared, and more than a tenth must differ: a
        // 700 by 700 picture gives 100 * 100 samples, so over 1000.
        int differing = 0;
        for (int y = 0; y < picture.height(); y += 7) {
            for (int x = 0; x < picture.width(); x += 7) {
                differing += picture.pixelColor(x, y) != background;
            }
        }
        EXPECT_GT(differing, (picture.width() / 7) * (picture.height() / 7) / 10);
        if (!keepIn.isEmpty()) {
            QDir().mkpath(keepIn);
            picture.save(keepIn + "/kit-gallery-" + QString::fromUtf8(rawValue(language).data()) + ".png");
        }
    }
}

} // namespace
