#include "shared/localization/AppLocaleStrings+System.h"
#include "tests/localization/LocaleTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

using locale_test::grouped;
using locale_test::occurrences;

using app_locale::makeSystemAndErrorStrings;
using app_locale::SystemAndErrorStrings;

std::map<std::string, std::string> groupTexts(AppLanguage language) {
    return locale_test::textsOf(makeSystemAndErrorStrings(language));
}

// Every formatter called with recognisable arguments, paired with the arguments it must show.
std::vector<std::pair<std::string, std::vector<std::string>>> formatterCalls(AppLanguage language) {
    const SystemAndErrorStrings s = makeSystemAndErrorStrings(language);
    return {
        {s.updateVersionMAS("9.8.7"), {"v9.8.7"}},
        {s.updateUpToDate("9.8.7"), {"v9.8.7"}},
        {s.updateVerifiedUpToDate("9.8.7"), {"v9.8.7"}},
        {s.updateCurrentVersion("9.8.7"), {"v9.8.7"}},
        {s.updateAvailableFound("9.8.7"), {"v9.8.7"}},
        {s.updateDownloadHost("downloads.example.net"), {"downloads.example.net"}},
        {s.orvantaMoveTitle("<app>"), {"<app>"}},
        {s.orvantaMoveFailedMessage("<app>"), {"<app>"}},
        {s.errImportGeneric("<detail>"), {"<detail>"}},
        {s.errImportPartialFailed(9876543210, "<detail>"), {grouped(language, 9876543210), "<detail>"}},
        {s.errSourceUnreadable("<detail>"), {"<detail>"}},
        {s.errDirectoryCreationFailed("<detail>"), {"<detail>"}},
        {s.errSoundFontLoadFailed(-2147483647), {"-2147483647"}},
        {s.errMusicFileUnreadable("<title>"), {"<title>"}},
        {s.errAudioPlaybackFailed("<detail>"), {"<detail>"}},
        {s.errMidiPlaybackFailed("<detail>"), {"<detail>"}},
        {s.errMidiResumeFailed("<detail>"), {"<detail>"}},
    };
}

TEST(SystemAndErrorStrings, EveryFormatterInsertsEachArgumentOnce) {
    for (AppLanguage language : kAllAppLanguages) {
        for (const auto& [text, arguments] : formatterCalls(language)) {
            for (const auto& argument : arguments) {
                EXPECT_EQ(occurrences(text, argument), 1u) << text;
            }
        }
    }
}

TEST(SystemAndErrorStrings, UpdateStatusTexts) {
    const auto en = makeSystemAndErrorStrings(AppLanguage::en);
    EXPECT_EQ(en.updateVersionMAS("2.1.0"), "Version v2.1.0");
    EXPECT_EQ(en.updateUpToDate("2.1.0"), "Up to date (v2.1.0)");
    EXPECT_EQ(en.updateCurrentVersion("2.1.0"), "Current version (v2.1.0)");
    EXPECT_EQ(en.updateAvailableFound("2.1.0"), "Update available: v2.1.0");
    EXPECT_EQ(makeSystemAndErrorStrings(AppLanguage::fr).updateAvailableFound("2.1.0"),
              "Mise à jour disponible : v2.1.0");
    EXPECT_EQ(makeSystemAndErrorStrings(AppLanguage::zhHans).updateUpToDate("2.1.0"),
              "已是最新版本（v2.1.0）");

    for (AppLanguage language : kAllAppLanguages) {
        const auto s = makeSystemAndErrorStrings(language);
        const bool sameWording =
            language == AppLanguage::en || language == AppLanguage::fr || language == AppLanguage::ptBR;
        EXPECT_EQ(s.updateVerifiedUpToDate("2.1.0") == s.updateUpToDate("2.1.0"), sameWording)
            << rawValue(language);
        EXPECT_EQ(s.updateCheckingCatalog == s.updateCheckingShort, language == AppLanguage::en);
        for (std::string_view checking : {s.updateCheckingCatalog, s.updateCheckingShort}) {
            EXPECT_TRUE(checking.ends_with("…")) << checking;
            EXPECT_EQ(occurrences(checking, "..."), 0u) << checking;
        }
    }
    EXPECT_EQ(makeSystemAndErrorStrings(AppLanguage::zhHans).updateVersionMAS("1"),
              makeSystemAndErrorStrings(AppLanguage::zhHant).updateVersionMAS("1"));
}

TEST(SystemAndErrorStrings, PartialImportChoosesItsFormByLanguage) {
    struct Case {
        AppLanguage language;
        std::int64_t count;
        const char* expected;
    };
    const Case cases[] = {
        {AppLanguage::en, 1, "Could not import 1 file: a.png"},
        {AppLanguage::en, 0, "Could not import 0 files: a.png"},
        {AppLanguage::en, -1, "Could not import -1 file: a.png"},
        {AppLanguage::en, 12000, "Could not import 12,000 files: a.png"},
        {AppLanguage::fr, 0, "Impossible d’importer 0 fichier : a.png"},
        {AppLanguage::fr, 1, "Impossible d’importer 1 fichier : a.png"},
        {AppLanguage::fr, -3, "Impossible d’importer -3 fichiers : a.png"},
        {AppLanguage::fr, 2, "Impossible d’importer 2 fichiers : a.png"},
        {AppLanguage::es, 1, "No se pudo importar 1 archivo: a.png"},
        {AppLanguage::es, 3, "No se pudieron importar 3 archivos: a.png"},
        {AppLanguage::es, 0, "No se pudieron importar 0 archivos: a.png"},
        {AppLanguage::de, 1, "1 Datei konnte nicht importiert werden: a.png"},
        {AppLanguage::de, 0, "0 Dateien konnten nicht importiert werden: a.png"},
        {AppLanguage::ptBR, 1, "Não foi possível importar 1 arquivo: a.png"},
        {AppLanguage::ptBR, -1, "Não foi possível importar -1 arquivo: a.png"},
        {AppLanguage::ko, 2, "파일 2개를 가져오지 못했습니다: a.png"},
        {AppLanguage::ja, 1, "1 件のファイルを読み込めませんでした：a.png"},
        {AppLanguage::zhHans, 12000, "有 12,000 个文件无法导入：a.png"},
        {AppLanguage::zhHant, 0, "有 0 個檔案無法匯入：a.png"},
        {AppLanguage::it, 1, "Impossibile importare 1 file: a.png"},
        {AppLanguage::it, 7, "Impossibile importare 7 file: a.png"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(makeSystemAndErrorStrings(c.language).errImportPartialFailed(c.count, "a.png"), c.expected);
    }
    const auto extreme = std::numeric_limits<std::int64_t>::min();
    for (AppLanguage language : kAllAppLanguages) {
        EXPECT_EQ(occurrences(makeSystemAndErrorStrings(language).errImportPartialFailed(extreme, ""),
                              grouped(language, extreme)),
                  1u);
    }
}

TEST(SystemAndErrorStrings, SoundFontCodeIsWrittenInFull) {
    const auto en = makeSystemAndErrorStrings(AppLanguage::en);
    EXPECT_EQ(en.errSoundFontLoadFailed(-43), "Failed to load SoundFont (code -43)");
    EXPECT_EQ(en.errSoundFontLoadFailed(0), "Failed to load SoundFont (code 0)");
    EXPECT_EQ(makeSystemAndErrorStrings(AppLanguage::zhHans).errSoundFontLoadFailed(-43),
              "加载音色库失败（错误代码 -43）");
    for (AppLanguage language : kAllAppLanguages) {
        const auto s = makeSystemAndErrorStrings(language);
        for (std::int32_t code :
             {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()}) {
            EXPECT_EQ(occurrences(s.errSoundFontLoadFailed(code), std::to_string(code)), 1u);
        }
    }
}

TEST(SystemAndErrorStrings, TextArgumentsAreInsertedUnchanged) {
    const auto en = makeSystemAndErrorStrings(AppLanguage::en);
    EXPECT_EQ(en.errImportGeneric(""), "Could not import file: ");
    EXPECT_EQ(en.errSourceUnreadable(" x "), "The source file could not be read or does not exist ( x ).");
    EXPECT_EQ(makeSystemAndErrorStrings(AppLanguage::ja).errDirectoryCreationFailed("EACCES"),
              "保存用フォルダを準備できませんでした (EACCES)。");
    EXPECT_EQ(makeSystemAndErrorStrings(AppLanguage::fr).errMusicFileUnreadable("Nuit"),
              "Fichier audio introuvable ou accès refusé : Nuit");
}

TEST(SystemAndErrorStrings, MoveTextsNameTheApplicationAndNoApplicationsFolder) {
    EXPECT_EQ(makeSystemAndErrorStrings(AppLanguage::en).orvantaMoveTitle("Nimbrel"),
              "Move Nimbrel to its installed location?");
    EXPECT_EQ(makeSystemAndErrorStrings(AppLanguage::ko).orvantaMoveTitle("Nimbrel"),
              "Nimbrel을(를) 설치 위치로 이동할까요?");
    EXPECT_EQ(makeSystemAndErrorStrings(AppLanguage::es).orvantaMoveTitle("Nimbrel"),
              "¿Mover Nimbrel a su ubicación de instalación?");
    EXPECT_EQ(makeSystemAndErrorStrings(AppLanguage::fr).orvantaMoveTitle(""),
              "Déplacer  vers son emplacement d’installation ?");
    // A Linux desktop has no applications folder to move a program into.
    const char* folders[] = {
        "pplications",    "Programmordner", "applications",       "aplicaciones",
        "plicativos",     "applicazioni",   "응용 프로그램 폴더", "アプリケーションフォルダ",
        "应用程序文件夹", "應用程式資料夾"};
    for (AppLanguage language : kAllAppLanguages) {
        const auto s = makeSystemAndErrorStrings(language);
        const bool nameFirst =
            language == AppLanguage::ko || language == AppLanguage::ja || language == AppLanguage::de;
        EXPECT_EQ(s.orvantaMoveTitle("Nimbrel").starts_with("Nimbrel"), nameFirst);
        EXPECT_EQ(occurrences(s.orvantaMoveFailedMessage("Nimbrel"), "Nimbrel"), 1u);
        for (const std::string& text :
             {s.orvantaMoveTitle("Nimbrel"), std::string(s.orvantaMoveMessage),
              std::string(s.orvantaMoveNowButton), std::string(s.orvantaMoveFailedTitle),
              s.orvantaMoveFailedMessage("Nimbrel")}) {
            for (const char* folder : folders) {
                EXPECT_EQ(text.find(folder), std::string::npos) << rawValue(language) << ": " << text;
            }
        }
    }
}

TEST(SystemAndErrorStrings, TextsUseThisDesktopsWording) {
    const char* foreign[] = {"Finder", "/Applications", "App Store", "Application Support",
                             ".app",   "访达",          "'"};
    for (AppLanguage language : kAllAppLanguages) {
        const auto s = makeSystemAndErrorStrings(language);
        std::vector<std::string> shown;
        for (const auto& [field, text] : groupTexts(language)) {
            shown.push_back(text);
        }
        for (const auto& [text, arguments] : formatterCalls(language)) {
            shown.push_back(text);
        }
        for (const auto& text : shown) {
            for (const char* word : foreign) {
                EXPECT_EQ(text.find(word), std::string::npos) << text;
            }
        }
        EXPECT_EQ(occurrences(s.orvantaNoUpdaterDev, "(ReleaseChannelURL)") +
                      occurrences(s.orvantaNoUpdaterDev, "（ReleaseChannelURL）"),
                  1u);
        EXPECT_EQ(occurrences(s.errImportUnsupportedImage, "8192"), 1u);
        EXPECT_EQ(occurrences(s.errMissingThemeJsonInFolder, "theme.json"), 1u);
        for (const char* extension : {".jpg", ".png", ".heic", ".mp3", ".m4a", ".mid"}) {
            EXPECT_EQ(occurrences(s.errMASDropRestricted, extension), 1u);
        }
    }
}

TEST(SystemAndErrorStrings, EachLanguageHasItsOwnTexts) {
    const auto english = groupTexts(AppLanguage::en);
    for (AppLanguage language : kAllAppLanguages) {
        if (language == AppLanguage::en) {
            continue;
        }
        const auto texts = groupTexts(language);
        ASSERT_EQ(texts.size(), english.size());
        for (const auto& [field, text] : texts) {
            if (field != "orvantaOkButton") {
                EXPECT_NE(text, english.at(field)) << field << " in " << rawValue(language);
            }
        }
    }
    EXPECT_EQ(makeSystemAndErrorStrings(AppLanguage::ko).orvantaOkButton, "확인");
    EXPECT_EQ(makeSystemAndErrorStrings(AppLanguage::zhHant).orvantaOkButton, "確定");
    EXPECT_EQ(makeSystemAndErrorStrings(AppLanguage::es).orvantaOkButton, "Aceptar");
}

} // namespace
