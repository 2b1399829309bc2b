#pragma once

#include "shared/localization/AppLanguage.h"

#include "platform/UserDefaults.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What the language state reads from the outside world. The system form uses the language
// file in the support folder, the Linux locale variables and the process's standard defaults.
struct AppLocalizationEnvironment {
    // Where the shared language file lives; none means there is no file (test mode).
    std::function<std::optional<std::filesystem::path>()> languageFile;
    // The system's preferred language codes, most preferred first; read at every resolution.
    std::function<std::vector<std::string>()> preferredLanguages;
    // The application's own defaults, asked for at every use; null means none.
    std::function<std::shared_ptr<platform::UserDefaults>()> defaults;

    static AppLocalizationEnvironment system();
};

// The process-wide language state: which language the user asked for (the stored preference,
// "system" or a raw value) and which language is in force. Both are replaced together under one
// lock; the lock is never held across file or defaults access or an observer call.
class AppLocalization {
public:
    static constexpr std::string_view languageDidChangeNotification = "NimbrelAppLanguageDidChange";
    static constexpr std::string_view preferenceDefaultsKey = "AppLanguagePref";
    static constexpr std::string_view languageFileName = "app_language.txt";

    // The process's instance, created on first use from the system environment. First use reads the
    // stored preference and resolves it; it writes nothing and announces nothing.
    static AppLocalization& shared();

    explicit AppLocalization(AppLocalizationEnvironment environment);
    AppLocalization(const AppLocalization&) = delete;
    AppLocalization& operator=(const AppLocalization&) = delete;

    // Locked reads of the two fields; safe from any thread.
    AppLanguage activeLanguage() const;
    std::string storedPreference() const;

    // Normalizes and resolves `preference`, stores both, and with `persist` writes the defaults key
    // and then the language file (also when nothing changed). When the preference or the language
    // changed, observers are called synchronously on this thread. Returns the new active language.
    AppLanguage setPreference(std::optional<std::string_view> preference, bool persist);

    // Applies the language file when its normalized text differs from the stored preference
    // (persisting, so the file is rewritten in normalized form). True when something was applied.
    bool reloadFromDisk();

    // The preference as stored, before normalization: the language file's trimmed text, else the
    // defaults value, else "system".
    std::string readStoredPreference() const;

    // Change observers: the local form of "NimbrelAppLanguageDidChange", whose object is the new
    // active language. Called on the thread that changed the preference.
    using ObserverId = std::uint64_t;
    ObserverId addLanguageObserver(std::function<void(AppLanguage)> observer);
    void removeLanguageObserver(ObserverId id);

    // The language file in the support folder, creating the folder (mode 0700) on every call;
    // none in test mode ("ORVANTA_TEST_MODE" equal to "1").
    static std::optional<std::filesystem::path> languageFileURL();

    // "system" or one of the ten raw values.
    static std::string normalizedPreference(std::optional<std::string_view> preference);

    // A concrete preference (a raw value or a language code) wins; otherwise the first preferred
    // code that maps to a language; otherwise English.
    static AppLanguage resolveLanguage(std::optional<std::string_view> preference,
                                       std::span<const std::string> preferred);

    // The preferred language codes from the locale variables LANGUAGE (a colon list), LC_ALL,
    // LC_MESSAGES and LANG, in that order, with codeset and modifier removed ("de_DE.UTF-8@euro" is
    // "de_DE"); "C", "POSIX" and empty entries are skipped. `lookup` returns a variable's value.
    static std::vector<std::string>
    preferredLanguagesFromLocale(const std::function<std::optional<std::string>(const char*)>& lookup);
    static std::vector<std::string> systemPreferredLanguages();

private:
    void notifyObservers(AppLanguage language);
    std::shared_ptr<platform::UserDefaults> currentDefaults() const;

    AppLocalizationEnvironment environment_;

    mutable std::mutex lock_;
    std::string storedPreference_;
    AppLanguage activeLanguage_ = AppLanguage::en;

    std::mutex observersLock_;
    ObserverId nextObserverId_ = 1;
    std::vector<std::pair<ObserverId, std::function<void(AppLanguage)>>> observers_;
};
