#include "platform/QtTranslations.h"

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTranslator>

namespace platform {
namespace {

constexpr const char* kTranslatorName = "nimbrelQtTranslations";

} // namespace

bool useQtTranslations(std::string_view name) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        return false;
    }
    // The translator lives as a child of the application, so a switch finds and replaces it.
    if (auto* previous = application->findChild<QTranslator*>(QString::fromLatin1(kTranslatorName),
                                                              Qt::FindDirectChildrenOnly)) {
        QCoreApplication::removeTranslator(previous);
        delete previous;
    }
    if (name.empty()) {
        return true;
    }
    auto* translator = new QTranslator(application);
    translator->setObjectName(QString::fromLatin1(kTranslatorName));
    const QString file =
        QStringLiteral("qtbase_") + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    if (!translator->load(file, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

bool useQtLanguage(std::string_view translationName, std::string_view localeName,
                   std::span<const std::string_view> fontFamilies) {
    QLocale::setDefault(
        QLocale(QString::fromUtf8(localeName.data(), static_cast<qsizetype>(localeName.size()))));
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && !fontFamilies.empty()) {
        QStringList families;
        for (std::string_view family : fontFamilies) {
            families << QString::fromUtf8(family.data(), static_cast<qsizetype>(family.size()));
        }
        QFont font = QGuiApplication::font();
        font.setFamilies(families);
        QGuiApplication::setFont(font);
    }
    return useQtTranslations(translationName);
}

} // namespace platform
