#pragma once

#include "shared/kit/OrvantaConfig.h"
#include "shared/kit/OrvantaStrings.h"
#include "shared/localization/AppLanguage.h"

#include <string_view>

struct AppBundle;

// The configuration both applications store (the engine through Orvanta::start, the studio through
// Orvanta::configure), with the kit texts of `language`. Main thread, after the language preference
// has been applied.
OrvantaConfig buildSharedOrvantaConfig(AppLanguage language);
// The same for a given bundle (its identifier decides the extra safe subpaths).
OrvantaConfig buildSharedOrvantaConfig(const AppBundle& bundle, AppLanguage language);

// The kit texts of a language for an application name. English and Korean have their own texts;
// the other languages use the English ones for now.
OrvantaStrings localizedOrvantaStrings(std::string_view appName, AppLanguage language);
