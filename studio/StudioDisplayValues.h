/*
 * Wraps the display records in gadget types that QML can read. Each wrapper owns its record, and
 * the read-only properties convert from it at the moment of reading, so no second copy of a field
 * can fall out of step. The backdrop adds two texts that the record lacks, handed in by whoever
 * builds the value. QML gets values, not live objects: a change to a record shows only once a new
 * wrapper is passed on.
 */
#pragma once

#include "shared/link/DisplayBackdropConfig.h"
#include "shared/link/DisplayOptionItem.h"

#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <utility>

// The QML forms of the displays: values whose properties are the records' fields, named as the
// fields; 64-bit integers are numbers.

// One connected screen.
struct StudioDisplayOption {
    Q_GADGET
    QML_VALUE_TYPE(studioDisplayOption)
    Q_PROPERTY(QString key READ key)
    Q_PROPERTY(QString label READ label)

public:
    // The only state; key and label are derived from it at each read.
    DisplayOptionItem item;

    QString key() const { return QString::fromStdString(item.key); }
    QString label() const { return QString::fromStdString(item.label); }

    friend bool operator==(const StudioDisplayOption&, const StudioDisplayOption&) = default;
};

// One display's backdrop settings and geometry. In sortedDisplayBackdrops also the scene it shows
// ("appliedSceneMode", empty for a photo) and its tile picture's image address ("tileSource", empty
// when there is none); both are empty in displayBackdrops.
struct StudioDisplayBackdrop {
    // Q_GADGET leaves the access private, so the `public:` after the properties is needed for C++
    // code to reach the members.
    Q_GADGET
    QML_VALUE_TYPE(studioDisplayBackdrop)
    Q_PROPERTY(QString displayKey READ displayKey)
    Q_PROPERTY(QString displayLabel READ displayLabel)
    Q_PROPERTY(bool isMain READ isMain)
    Q_PROPERTY(QString mode READ mode)
    Q_PROPERTY(QString customPhotoName READ customPhotoName)
    Q_PROPERTY(QString customPhotoPath READ customPhotoPath)
    Q_PROPERTY(bool photoPondEnabled READ photoPondEnabled)
    Q_PROPERTY(bool photoParticlesEnabled READ photoParticlesEnabled)
    Q_PROPERTY(double photoHorizonUv READ photoHorizonUv)
    Q_PROPERTY(double photoFocalX READ photoFocalX)
    Q_PROPERTY(bool flipHorizontal READ flipHorizontal)
    Q_PROPERTY(bool hasConnectedPond READ hasConnectedPond)
    Q_PROPERTY(double fishOnScreenCount READ fishOnScreenCount)
    Q_PROPERTY(double frameOriginX READ frameOriginX)
    Q_PROPERTY(double frameOriginY READ frameOriginY)
    Q_PROPERTY(double pixelWidth READ pixelWidth)
    Q_PROPERTY(double pixelHeight READ pixelHeight)
    Q_PROPERTY(bool isBuiltIn READ isBuiltIn)
    Q_PROPERTY(QString appliedSceneMode MEMBER appliedSceneMode)
    Q_PROPERTY(QString tileSource MEMBER tileSource)

public:
    // Has to be declared because the constructor below suppresses the implicit one;
    // StudioDisplayUnit's default constructor relies on it as well.
    StudioDisplayBackdrop() = default;
    // The two texts default to empty, so a wrapper made from a record alone has neither scene nor
    // tile picture. Explicit, so that a record never turns into a wrapper unnoticed.
    explicit StudioDisplayBackdrop(DisplayBackdropConfig config, QString appliedSceneMode = {},
                                   QString tileSource = {})
        : config(std::move(config)), appliedSceneMode(std::move(appliedSceneMode)),
          tileSource(std::move(tileSource)) {}

    DisplayBackdropConfig config;
    QString appliedSceneMode;
    QString tileSource;

    QString displayKey() const { return text(config.displayKey); }
    QString displayLabel() const { return text(config.displayLabel); }
    bool isMain() const { return config.isMain; }
    QString mode() const { return text(config.mode); }
    QString customPhotoName() const { return text(config.customPhotoName); }
    QString customPhotoPath() const { return text(config.customPhotoPath); }
    bool photoPondEnabled() const { return config.photoPondEnabled; }
    bool photoParticlesEnabled() const { return config.photoParticlesEnabled; }
    double photoHorizonUv() const { return config.photoHorizonUv; }
    double photoFocalX() const { return config.photoFocalX; }
    bool flipHorizontal() const { return config.flipHorizontal; }
    bool hasConnectedPond() const { return config.hasConnectedPond; }
    // QML numbers are doubles, which hold whole numbers exactly up to 2^53 (9007199254740992).
    double fishOnScreenCount() const { return static_cast<double>(config.fishOnScreenCount); }
    double frameOriginX() const { return config.frameOriginX; }
    double frameOriginY() const { return config.frameOriginY; }
    double pixelWidth() const { return static_cast<double>(config.pixelWidth); }
    double pixelHeight() const { return static_cast<double>(config.pixelHeight); }
    bool isBuiltIn() const { return config.isBuiltIn; }

    // Compares the record and both added texts, so the same settings with another tileSource count
    // as a change. The comparisons of the derived StudioDisplayUnit and StudioSelectedDisplay
    // include this one through their base.
    friend bool operator==(const StudioDisplayBackdrop&, const StudioDisplayBackdrop&) = default;

private:
    // Decodes the record's UTF-8 into a new QString at each call.
    static QString text(const std::string& value) { return QString::fromStdString(value); }
};
