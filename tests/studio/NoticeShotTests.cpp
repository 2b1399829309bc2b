// The studio's desktop notices in every language, each in the alert the studio shows it in: the
// pictures go to "screenshots" in the test's home for a person to look at, and no text may be cut short.
#include "platform/Folders.h"
#include "platform/QtTranslations.h"
#include "shared/localization/AppLocaleStrings.h"
#include "studio/StudioHelperAppDelegate.h"
#include "tests/support/WidgetTextFit.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Runs `look` on the alert that `show` opens, once it is on screen, then closes it.
void lookAtTheAlert(const std::function<void()>& show, const std::function<void(QMessageBox&)>& look) {
    bool seen = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (seen || box == nullptr || !box->isVisible() || box->windowHandle() == nullptr ||
            !box->windowHandle()->isExposed()) {
            return;
        }
        seen = true;
        look(*box);
        box->accept();
    });
    poll.start();
    show();
    EXPECT_TRUE(seen) << "the alert was never shown";
}

std::string joined(const std::vector<std::string>& findings) {
    std::string text;
    for (const std::string& finding : findings) {
        text += finding + "\n";
    }
    return text;
}

TEST(DesktopNoticeShots, EveryNoticeShowsWholeInEveryLanguage) {
    const std::filesystem::path shots = platform::homeDirectory() / "screenshots";
    const StudioEnvironment environment = StudioEnvironment::desktop(nullptr, {});
    for (AppLanguage language : kAllAppLanguages) {
        const std::string code(rawValue(language));
        SCOPED_TRACE(code);
        const auto families = interfaceFontFamilies(language);
        platform::useQtLanguage(qtTranslationName(language), qtLocaleName(language), families);
        const app_locale::DesktopNoticeStrings& d = AppLocaleStrings::forLanguage(language).desktop;
        const std::vector<std::tuple<std::string, LocaleText, LocaleText>> notices{
            {"xfce", d.coveredTitle, d.coveredXfce},         {"mate", d.coveredTitle, d.coveredMate},
            {"lxde", d.coveredTitle, d.coveredLxde},         {"lxqt", d.coveredTitle, d.coveredLxqt},
            {"cinnamon", d.coveredTitle, d.coveredCinnamon}, {"kde", d.plasmaTitle, d.plasmaWallpaper},
            {"other", d.coveredTitle, d.coveredOther},       {"black", d.coveredTitle, d.coveredBlack},
            {"gnome", d.waylandTitle, d.waylandGnome},       {"wayland", d.waylandTitle, d.waylandOther},
            {"weston", d.waylandTitle, d.waylandNoPicture},
        };
        for (const auto& [name, title, body] : notices) {
            SCOPED_TRACE(name);
            lookAtTheAlert([&] { environment.showAlert(std::string(title), std::string(body)); },
                           [&](QMessageBox& box) {
                               text_fit::saveShot(box, shots, code + "-notice-" + name);
                               EXPECT_EQ(joined(text_fit::cutTexts(box)), "");
                               EXPECT_EQ(box.text().toStdString(), std::string(title));
                           });
        }
    }
    platform::useQtLanguage(qtTranslationName(AppLanguage::en), qtLocaleName(AppLanguage::en),
                            interfaceFontFamilies(AppLanguage::en));
}

} // namespace
