#include "shared/localization/AppLocaleStrings+Bundle.h"
#include "tests/localization/LocaleTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>

namespace {

using locale_test::grouped;
using locale_test::occurrences;
using locale_test::replaced;

using app_locale::makeBundleAndValidationStrings;

std::map<std::string, std::string> groupTexts(AppLanguage language) {
    return locale_test::textsOf(makeBundleAndValidationStrings(language));
}

TEST(BundleAndValidationStrings, ArchiveLimitsAreCountsInOrder) {
    EXPECT_EQ(makeBundleAndValidationStrings(AppLanguage::en).errArchiveTooLarge(180),
              "Archive size exceeds the 180 MB limit.");
    EXPECT_EQ(makeBundleAndValidationStrings(AppLanguage::fr).errArchiveTooLarge(180),
              "La taille de l’archive dépasse la limite autorisée (180 Mo).");
    EXPECT_EQ(makeBundleAndValidationStrings(AppLanguage::ko).errArchiveTooLarge(180),
              "아카이브 용량이 허용 한도(180MB)를 초과합니다.");
    EXPECT_EQ(makeBundleAndValidationStrings(AppLanguage::zhHant).errArchiveTooLarge(0),
              "封存檔大小超過 0 MB 上限。");
    EXPECT_EQ(makeBundleAndValidationStrings(AppLanguage::en).errArchiveTooManyFiles(501, 500),
              "Archive file count (501) exceeds the maximum limit (500).");
    EXPECT_EQ(makeBundleAndValidationStrings(AppLanguage::ja).errArchiveTooManyFiles(501, 500),
              "アーカイブ内のファイル数 (501 個) が上限 (500 個) を超えています。");
    EXPECT_EQ(makeBundleAndValidationStrings(AppLanguage::zhHans).errArchiveTooManyFiles(501, 500),
              "归档内文件数量（501 个）超出上限（500 个）。");
    EXPECT_EQ(makeBundleAndValidationStrings(AppLanguage::ko).errArchiveTooManyFiles(501, 500),
              "아카이브 내부 파일 개수(501개)가 허용 한도(500개)를 초과합니다.");

    const std::int64_t values[] = {0, -1, std::numeric_limits<std::int64_t>::min(),
                                   std::numeric_limits<std::int64_t>::max()};
    for (AppLanguage language : kAllAppLanguages) {
        const auto bundle = makeBundleAndValidationStrings(language);
        const std::string many = bundle.errArchiveTooManyFiles(12001, 12000);
        const std::string limit = grouped(language, 12000);
        EXPECT_LT(many.find(grouped(language, 12001)), many.find(limit)) << many;
        for (std::int64_t value : values) {
            const std::string digits = grouped(language, value);
            EXPECT_EQ(bundle.errArchiveTooLarge(value),
                      replaced(bundle.errArchiveTooLarge(12000), limit, digits));
            EXPECT_EQ(bundle.errArchiveTooManyFiles(value, 3),
                      replaced(bundle.errArchiveTooManyFiles(12000, 3), limit, digits));
            EXPECT_EQ(bundle.errArchiveTooManyFiles(4, value),
                      replaced(bundle.errArchiveTooManyFiles(4, 12000), limit, digits));
        }
        EXPECT_EQ(occurrences(bundle.errArchiveTooLarge(5), language == AppLanguage::fr ? "Mo" : "MB"), 1u);
    }
}

TEST(BundleAndValidationStrings, TextsKeepFileNamesAndUseThisDesktopsWording) {
    for (AppLanguage language : kAllAppLanguages) {
        auto texts = groupTexts(language);
        EXPECT_EQ(texts["builtInRetinaDisplay"], texts["builtInDisplay"]);
        EXPECT_EQ(occurrences(texts["errInvalidArchive"], ".nimpack"), 1u);
        EXPECT_EQ(occurrences(texts["errInvalidNimpackFormat"], "Nimbrel"), 1u);
        EXPECT_EQ(occurrences(texts["errInvalidNimpackFormat"], ".nimpack / theme.json"), 1u);
        EXPECT_EQ(occurrences(texts["errThemeManifestValidationFailed"], "theme.json"), 1u);
        EXPECT_EQ(occurrences(texts["errMissingThemeJson"], "theme.json"), 1u);
        const std::string& exitHint = texts["saverExitOnMoveToast"];
        const std::string joiner = language == AppLanguage::ja ? "（M" : " · ";
        ASSERT_EQ(occurrences(exitHint, joiner), 1u) << exitHint;
        EXPECT_EQ(occurrences(exitHint.substr(exitHint.find(joiner)), "M"), 1u) << exitHint;
        for (const auto& [field, text] : texts) {
            EXPECT_EQ(text.find("Retina"), std::string::npos) << text;
            EXPECT_EQ(text.find("App Store"), std::string::npos) << text;
            EXPECT_EQ(text.find('\''), std::string::npos) << text;
        }
    }
}

TEST(BundleAndValidationStrings, EachLanguageHasItsOwnTexts) {
    const auto english = groupTexts(AppLanguage::en);
    for (AppLanguage language : kAllAppLanguages) {
        if (language == AppLanguage::en) {
            continue;
        }
        const auto texts = groupTexts(language);
        ASSERT_EQ(texts.size(), english.size());
        for (const auto& [field, text] : texts) {
            EXPECT_NE(text, english.at(field)) << field << " in " << rawValue(language);
        }
    }
}

} // namespace
