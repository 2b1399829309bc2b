/*
 * Converts a catalogue record's tags and per-language texts to the Qt containers QML reads,
 * building them anew at each call.
 */
#include "studio/StudioCatalogEntry.h"

#include "platform/QtText.h"

QStringList StudioCatalogEntry::tags() const {
    return platform::qtStringList(entry.tags);
}

QVariantMap StudioCatalogEntry::locales() const {
    QVariantMap locales;
    // value_or returns a map by value, which the loop keeps alive until it ends.
    for (const auto& [language, text] :
         entry.locales.value_or(std::map<std::string, RemoteCatalogLocaleText>{})) {
        locales.insert(QString::fromStdString(language),
                       QVariant::fromValue(StudioCatalogLocaleText{QString::fromStdString(text.title),
                                                                   QString::fromStdString(text.subtitle)}));
    }
    return locales;
}
