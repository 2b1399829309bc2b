#pragma once

#include "shared/themes/ThemeCartridge.h"

#include <QMetaType>

// A theme as a QVariant, so that QML can hand the view model's cartridge to a live preview unchanged.
Q_DECLARE_METATYPE(ThemeCartridge)
