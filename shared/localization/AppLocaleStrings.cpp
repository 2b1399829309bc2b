/*
 * Joins the twelve text groups into one record and lets a caller walk all of them through a single
 * visitor. forLanguage passes the same language to each group's make function, so a record never
 * mixes languages by its own doing. The two visit methods hand each group a wrapping visitor that
 * puts the group's name before the field's name and forwards to the caller's visitor. A new group
 * must be added in all three methods.
 */
#include "shared/localization/AppLocaleStrings.h"

#include <string>

namespace {

// The returned visitor keeps a view of `group` and a reference to `visit`, so it must not outlive
// either. The calls below meet this: the group is a string literal, and the wrapper is a temporary
// that lives until the group's visitTexts returns.
LocaleTextVisitor prefixedTexts(std::string_view group, const LocaleTextVisitor& visit) {
    return [group, &visit](std::string_view field, std::string_view text) {
        // Group "menu" and field "quitApp" give "menu.quitApp". The joined string is a temporary
        // that ends with this call, so a visitor that keeps names has to copy them.
        visit(std::string(group) + "." + std::string(field), text);
    };
}

// Does for lists what prefixedTexts does for texts, under the same lifetime rule; the list itself
// is passed on untouched.
LocaleListVisitor prefixedLists(std::string_view group, const LocaleListVisitor& visit) {
    return [group, &visit](std::string_view field, LocaleTextList list) {
        visit(std::string(group) + "." + std::string(field), list);
    };
}

} // namespace

AppLocaleStrings AppLocaleStrings::forLanguage(AppLanguage language) {
    // Designated initializers must follow the member order in the header, so moving a member there
    // means moving its line here.
    return AppLocaleStrings{
        .menu = app_locale::makeMenuStrings(language),
        .toolbar = app_locale::makeToolbarAndDropStrings(language),
        .gallery = app_locale::makeGalleryStrings(language),
        .monitor = app_locale::makeMonitorStrings(language),
        .mixer = app_locale::makeMixerAndMusicStrings(language),
        .settings = app_locale::makeSettingsStrings(language),
        .pond = app_locale::makePondStrings(language),
        .toast = app_locale::makeToastAndPanelStrings(language),
        .system = app_locale::makeSystemAndErrorStrings(language),
        .defaultControls = app_locale::makeDefaultThemeControlStrings(language),
        .bundle = app_locale::makeBundleAndValidationStrings(language),
        .desktop = app_locale::makeDesktopNoticeStrings(language),
    };
}

// The app_locale:: qualifier is needed: inside this class the plain name visitTexts finds the
// member itself and hides the group functions. The prefix is typed by hand and should equal the
// member's name, since it becomes the first part of each reported name.
void AppLocaleStrings::visitTexts(const LocaleTextVisitor& visit) const {
    app_locale::visitTexts(menu, prefixedTexts("menu", visit));
    app_locale::visitTexts(toolbar, prefixedTexts("toolbar", visit));
    app_locale::visitTexts(gallery, prefixedTexts("gallery", visit));
    app_locale::visitTexts(monitor, prefixedTexts("monitor", visit));
    app_locale::visitTexts(mixer, prefixedTexts("mixer", visit));
    app_locale::visitTexts(settings, prefixedTexts("settings", visit));
    app_locale::visitTexts(pond, prefixedTexts("pond", visit));
    app_locale::visitTexts(toast, prefixedTexts("toast", visit));
    app_locale::visitTexts(system, prefixedTexts("system", visit));
    app_locale::visitTexts(defaultControls, prefixedTexts("defaultControls", visit));
    app_locale::visitTexts(bundle, prefixedTexts("bundle", visit));
    app_locale::visitTexts(desktop, prefixedTexts("desktop", visit));
}

// Groups without lists are called as well, so a group that gains its first list only needs a
// change in its own visitLists.
void AppLocaleStrings::visitLists(const LocaleListVisitor& visit) const {
    app_locale::visitLists(menu, prefixedLists("menu", visit));
    app_locale::visitLists(toolbar, prefixedLists("toolbar", visit));
    app_locale::visitLists(gallery, prefixedLists("gallery", visit));
    app_locale::visitLists(monitor, prefixedLists("monitor", visit));
    app_locale::visitLists(mixer, prefixedLists("mixer", visit));
    app_locale::visitLists(settings, prefixedLists("settings", visit));
    app_locale::visitLists(pond, prefixedLists("pond", visit));
    app_locale::visitLists(toast, prefixedLists("toast", visit));
    app_locale::visitLists(system, prefixedLists("system", visit));
    app_locale::visitLists(defaultControls, prefixedLists("defaultControls", visit));
    app_locale::visitLists(bundle, prefixedLists("bundle", visit));
    app_locale::visitLists(desktop, prefixedLists("desktop", visit));
}
