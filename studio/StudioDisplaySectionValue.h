#pragma once

#include "studio/StudioDisplayValues.h"
#include "studio/StudioThemeValue.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <utility>

// Everything the settings tab's display section shows, as QML reads it; texts in the active language.

// One unit of the arrangement: the display with its screen's size in points and its badges.
struct StudioDisplayUnit : StudioDisplayBackdrop {
    Q_GADGET
    QML_VALUE_TYPE(studioDisplayUnit)
    Q_PROPERTY(double tileWidth MEMBER tileWidth)
    Q_PROPERTY(double tileHeight MEMBER tileHeight)
    Q_PROPERTY(QString modeCaption MEMBER modeCaption)
    Q_PROPERTY(bool isSelected MEMBER isSelected)
    Q_PROPERTY(bool isPhoto MEMBER isPhoto)
    Q_PROPERTY(QString roleBadge MEMBER roleBadge)
    // The photo badge, else the fish count of a display with the pond, else empty.
    Q_PROPERTY(QString trailingBadge MEMBER trailingBadge)
    // It and its left neighbour both have the pond.
    Q_PROPERTY(bool pondLinkedToPrevious MEMBER pondLinkedToPrevious)

public:
    StudioDisplayUnit() = default;
    explicit StudioDisplayUnit(const StudioDisplayBackdrop& backdrop) : StudioDisplayBackdrop(backdrop) {}

    double tileWidth = 0;
    double tileHeight = 0;
    QString modeCaption;
    bool isSelected = false;
    bool isPhoto = false;
    QString roleBadge;
    QString trailingBadge;
    bool pondLinkedToPrevious = false;

    friend bool operator==(const StudioDisplayUnit&, const StudioDisplayUnit&) = default;
};

// The selected display's unit with what its row and photo options show.
struct StudioSelectedDisplay : StudioDisplayUnit {
    Q_GADGET
    QML_VALUE_TYPE(studioSelectedDisplay)
    Q_PROPERTY(QString headingBadge MEMBER headingBadge)
    Q_PROPERTY(QString fishText MEMBER fishText)
    Q_PROPERTY(QString photoPath MEMBER photoPath)
    // 0 the photo alone, 1 particles, 2 water and koi.
    Q_PROPERTY(int photoEffectIndex MEMBER photoEffectIndex)
    Q_PROPERTY(bool showApplyAll MEMBER showApplyAll)
    Q_PROPERTY(QString focalPercent MEMBER focalPercent)
    Q_PROPERTY(QString horizonPercent MEMBER horizonPercent)

public:
    StudioSelectedDisplay() = default;
    explicit StudioSelectedDisplay(const StudioDisplayUnit& unit) : StudioDisplayUnit(unit) {}

    QString headingBadge;
    QString fishText;
    QString photoPath;
    int photoEffectIndex = 0;
    bool showApplyAll = false;
    QString focalPercent;
    QString horizonPercent;

    friend bool operator==(const StudioSelectedDisplay&, const StudioSelectedDisplay&) = default;
};

// A chip of the scene palette: one installed theme.
struct StudioPaletteChip {
    Q_GADGET
    QML_VALUE_TYPE(studioPaletteChip)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(bool selected MEMBER selected)

public:
    QString id;
    QString title;
    bool selected = false;

    friend bool operator==(const StudioPaletteChip&, const StudioPaletteChip&) = default;
};

// A scene card of the palette's theme: the scene with the badges of the displays that show it and
// the hint for the selected display.
struct StudioSceneCard : StudioSceneChoice {
    Q_GADGET
    QML_VALUE_TYPE(studioSceneCard)
    Q_PROPERTY(QStringList appliedLabels MEMBER appliedLabels)
    Q_PROPERTY(QString hoverHint MEMBER hoverHint)

public:
    StudioSceneCard() = default;
    StudioSceneCard(const StudioSceneChoice& choice, QStringList appliedLabels, QString hoverHint)
        : StudioSceneChoice(choice), appliedLabels(std::move(appliedLabels)),
          hoverHint(std::move(hoverHint)) {}

    QStringList appliedLabels;
    QString hoverHint;

    friend bool operator==(const StudioSceneCard&, const StudioSceneCard&) = default;
};

// An entry of the selected display's mode menu.
struct StudioBackdropMenuItem {
    Q_GADGET
    QML_VALUE_TYPE(studioBackdropMenuItem)
    // "mode" (sets `mode`), "photo" (opens the photo panel) or "divider".
    Q_PROPERTY(QString kind MEMBER kind)
    Q_PROPERTY(bool divider MEMBER divider)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString mode MEMBER mode)

public:
    QString kind;
    bool divider = false;
    QString title;
    QString mode;

    friend bool operator==(const StudioBackdropMenuItem&, const StudioBackdropMenuItem&) = default;
};

// The whole section.
struct StudioDisplaySectionValue {
    Q_GADGET
    QML_VALUE_TYPE(studioDisplaySection)
    // The units left to right, and their keys.
    Q_PROPERTY(QList<StudioDisplayUnit> displays MEMBER displays)
    Q_PROPERTY(QStringList keys MEMBER keys)
    Q_PROPERTY(QString selectedKey MEMBER selectedKey)
    // Two or more displays are not the main one.
    Q_PROPERTY(bool severalSecondary MEMBER severalSecondary)
    Q_PROPERTY(QList<StudioPaletteChip> chips MEMBER chips)
    Q_PROPERTY(bool hasPaletteTheme MEMBER hasPaletteTheme)
    Q_PROPERTY(QList<StudioSceneCard> cards MEMBER cards)
    Q_PROPERTY(bool hasSelected MEMBER hasSelected)
    // The selected display and its mode menu; a default value and no entries without one.
    Q_PROPERTY(StudioSelectedDisplay selected MEMBER selected)
    Q_PROPERTY(QList<StudioBackdropMenuItem> menu MEMBER menu)

public:
    QList<StudioDisplayUnit> displays;
    QStringList keys;
    QString selectedKey;
    bool severalSecondary = false;
    QList<StudioPaletteChip> chips;
    bool hasPaletteTheme = false;
    QList<StudioSceneCard> cards;
    bool hasSelected = false;
    StudioSelectedDisplay selected;
    QList<StudioBackdropMenuItem> menu;

    friend bool operator==(const StudioDisplaySectionValue&, const StudioDisplaySectionValue&) = default;
};
