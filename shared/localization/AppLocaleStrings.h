#pragma once

// The record of every user-visible text of both applications in one language, built with
// AppLocaleStrings::forLanguage wherever text is shown and dropped after use.
//
// Adding a group:
//  1. Create AppLocaleStrings+<Name>.h/.cpp. In namespace app_locale define the group struct with
//     its fields in declared order: texts as LocaleText, lists as LocaleTextList (backed by a
//     constant array per language), formatters as plain function pointers taking std::int64_t
//     (std::int32_t for error codes), bool and std::string_view and returning std::string.
//     LocaleFormat.h has the pieces formatters join (concat, Decimal, plural rules).
//  2. Define `<Type> make<Type>(AppLanguage)`: one constexpr table per language (designated
//     initializers keep the field order) and one exhaustive switch, English included; no language
//     falls back to another. Define visitTexts/visitLists covering every text and list field.
//  3. Here: include the header, add `using <Type> = app_locale::<Type>;` and the member in its
//     place in the order below; fill it in forLanguage, visitTexts and visitLists in the .cpp.
//  4. Add the .cpp to shared/localization/CMakeLists.txt and the group's tests to
//     tests/localization (the invariants test then covers its texts in all ten languages).

#include "shared/localization/AppLanguage.h"
#include "shared/localization/LocaleTypes.h"

#include "shared/localization/AppLocaleStrings+Bundle.h"
#include "shared/localization/AppLocaleStrings+DefaultControls.h"
#include "shared/localization/AppLocaleStrings+Desktop.h"
#include "shared/localization/AppLocaleStrings+Gallery.h"
#include "shared/localization/AppLocaleStrings+Menu.h"
#include "shared/localization/AppLocaleStrings+Mixer.h"
#include "shared/localization/AppLocaleStrings+Monitor.h"
#include "shared/localization/AppLocaleStrings+Pond.h"
#include "shared/localization/AppLocaleStrings+Settings.h"
#include "shared/localization/AppLocaleStrings+System.h"
#include "shared/localization/AppLocaleStrings+Toast.h"
#include "shared/localization/AppLocaleStrings+Toolbar.h"

struct AppLocaleStrings {
    using MenuStrings = app_locale::MenuStrings;
    using ToolbarAndDropStrings = app_locale::ToolbarAndDropStrings;
    using GalleryStrings = app_locale::GalleryStrings;
    using MonitorStrings = app_locale::MonitorStrings;
    using MixerAndMusicStrings = app_locale::MixerAndMusicStrings;
    using SettingsStrings = app_locale::SettingsStrings;
    using PondStrings = app_locale::PondStrings;
    using ToastAndPanelStrings = app_locale::ToastAndPanelStrings;
    using SystemAndErrorStrings = app_locale::SystemAndErrorStrings;
    using DefaultThemeControlStrings = app_locale::DefaultThemeControlStrings;
    using BundleAndValidationStrings = app_locale::BundleAndValidationStrings;
    using DesktopNoticeStrings = app_locale::DesktopNoticeStrings;

    MenuStrings menu;
    ToolbarAndDropStrings toolbar;
    GalleryStrings gallery;
    MonitorStrings monitor;
    MixerAndMusicStrings mixer;
    SettingsStrings settings;
    PondStrings pond;
    ToastAndPanelStrings toast;
    SystemAndErrorStrings system;
    DefaultThemeControlStrings defaultControls;
    BundleAndValidationStrings bundle;
    DesktopNoticeStrings desktop;

    // The complete record for `language`. Reads nothing else and allocates nothing; any thread.
    static AppLocaleStrings forLanguage(AppLanguage language);

    // Every text and every list of every group, named "group.field" (e.g. "menu.quitApp").
    void visitTexts(const LocaleTextVisitor& visit) const;
    void visitLists(const LocaleListVisitor& visit) const;
};
