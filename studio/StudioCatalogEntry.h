#pragma once

#include "shared/records/RemoteCatalogEntry.h"

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <utility>

// The QML forms of the remote catalogue's records: values whose properties are the records' fields,
// named as the fields.

// An entry's title and subtitle in one language.
struct StudioCatalogLocaleText {
    Q_GADGET
    QML_VALUE_TYPE(studioCatalogLocaleText)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString subtitle MEMBER subtitle)

public:
    QString title;
    QString subtitle;

    friend bool operator==(const StudioCatalogLocaleText&, const StudioCatalogLocaleText&) = default;
};

// One upcoming theme of the catalogue. An absent download address is empty; `locales` maps the raw
// values of AppLanguage to StudioCatalogLocaleText values (empty when the entry has none).
struct StudioCatalogEntry {
    Q_GADGET
    QML_VALUE_TYPE(studioCatalogEntry)
    Q_PROPERTY(QString id READ id)
    Q_PROPERTY(QString title READ title)
    Q_PROPERTY(QString subtitle READ subtitle)
    Q_PROPERTY(QString status READ status)
    Q_PROPERTY(QStringList tags READ tags)
    Q_PROPERTY(QString accentHex READ accentHex)
    Q_PROPERTY(QString downloadURL READ downloadURL)
    Q_PROPERTY(QVariantMap locales READ locales)

public:
    StudioCatalogEntry() = default;
    explicit StudioCatalogEntry(RemoteCatalogEntry entry) : entry(std::move(entry)) {}

    RemoteCatalogEntry entry;

    QString id() const { return QString::fromStdString(entry.id); }
    QString title() const { return QString::fromStdString(entry.title); }
    QString subtitle() const { return QString::fromStdString(entry.subtitle); }
    QString status() const { return QString::fromStdString(entry.status); }
    QStringList tags() const;
    QString accentHex() const { return QString::fromStdString(entry.accentHex); }
    QString downloadURL() const { return QString::fromStdString(entry.downloadURL.value_or("")); }
    QVariantMap locales() const;

    friend bool operator==(const StudioCatalogEntry&, const StudioCatalogEntry&) = default;
};
