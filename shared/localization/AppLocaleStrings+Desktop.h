#pragma once

#include "shared/localization/AppLanguage.h"
#include "shared/localization/LocaleTypes.h"

namespace app_locale {

// The studio's one-time notice where another program draws the desktop over the live scene: what the
// screen shows there instead (the still, or black), and the setting of that desktop that lets it show.
struct DesktopNoticeStrings {
    LocaleText coveredTitle;
    LocaleText coveredXfce;
    LocaleText coveredMate;
    LocaleText coveredLxde;
    // LXQt's pcmanfm-qt, which shows the still in the user's own mode and keeps a plain colour.
    LocaleText coveredLxqt;
    LocaleText coveredCinnamon;
    // KDE Plasma, where our wallpaper plugin shows the scene as Plasma's own wallpaper.
    LocaleText plasmaTitle;
    LocaleText plasmaWallpaper;
    // Any other desktop that draws its own icons.
    LocaleText coveredOther;
    // A desktop whose icon window lets the scene through only with a compositor, while none runs:
    // the screen behind the icons is black (coveredCinnamon says so for Cinnamon's nemo).
    LocaleText coveredBlack;
    // Wayland desktops where no program can draw below the desktop: GNOME (where our shell
    // extension can) and any other, where the desktop shows the still (waylandOther) or, where
    // Nimbrel can't set the desktop's picture (weston), nothing of the scene (waylandNoPicture).
    LocaleText waylandTitle;
    LocaleText waylandGnome;
    LocaleText waylandOther;
    LocaleText waylandNoPicture;
};

DesktopNoticeStrings makeDesktopNoticeStrings(AppLanguage language);
void visitTexts(const DesktopNoticeStrings& strings, const LocaleTextVisitor& visit);
void visitLists(const DesktopNoticeStrings& strings, const LocaleListVisitor& visit);

} // namespace app_locale
