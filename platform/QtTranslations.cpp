#include "platform/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QString>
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

} // namespace platform
