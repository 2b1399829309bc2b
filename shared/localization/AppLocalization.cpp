/*
 * Keeps track of which interface language the user asked for and which one is in force. A
 * preference is read from the language file or else the defaults, normalized to "system" or a raw
 * value, and then resolved against the system's preferred languages, with English as the last
 * resort. setPreference is the one path for later changes, and reloadFromDisk goes through it too:
 * it resolves, swaps both fields under the lock, optionally persists, then tells the observers.
 * Files, defaults and locale variables are reached through the environment's functions, so another
 * environment can replace them.
 */
#include "shared/localization/AppLocalization.h"

#include "shared/localization/LocaleFormat.h"

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr std::string_view kSystemPreference = "system";
// The file holds one short word; anything far larger is not a language file.
constexpr std::size_t kMaxLanguageFileBytes = 64 * 1024;

// Only the exact value "1" counts; an unset variable or a value such as "true" means normal mode.
bool isTestMode() {
    const char* value = std::getenv("ORVANTA_TEST_MODE");
    return value && std::string_view(value) == "1";
}

// Changes only the bytes A to Z, whatever the C locale is, so the bytes of multi-byte UTF-8
// characters stay intact.
std::string lowercasedAscii(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return result;
}

// Expects text that is already trimmed. "AUTO" and "System" both match, and normalizedPreference
// then stores either as "system".
bool meansSystem(std::string_view trimmed) {
    const std::string lower = lowercasedAscii(trimmed);
    return lower == "system" || lower == "auto";
}

// The file's text when it is a readable regular file of valid UTF-8.
std::optional<std::string> readTextFile(const std::filesystem::path& path) {
    std::optional<std::string> text = platform::readFileBytes(path, kMaxLanguageFileBytes);
    // Unreadable and invalid text look the same to callers: readStoredPreference moves on to the
    // defaults, and reloadFromDisk changes nothing.
    if (!text || !platform::isValidUtf8(*text)) {
        return std::nullopt;
    }
    return text;
}

std::string_view stripCodesetAndModifier(std::string_view locale) {
    // When the character is absent, find returns npos and substr keeps the whole text.
    // "de_DE.UTF-8@euro" becomes "de_DE.UTF-8" here and "de_DE" on the next line.
    locale = locale.substr(0, locale.find('@'));
    return locale.substr(0, locale.find('.'));
}

} // namespace

AppLocalizationEnvironment AppLocalizationEnvironment::system() {
    return {
        .languageFile = [] { return AppLocalization::languageFileURL(); },
        .preferredLanguages = [] { return AppLocalization::systemPreferredLanguages(); },
        .defaults = [] { return platform::UserDefaults::standard(); },
    };
}

// A function-local static is initialized once even when several threads arrive together. The
// system environment uses only static functions, so building the instance does not call back into
// shared().
AppLocalization& AppLocalization::shared() {
    static AppLocalization instance(AppLocalizationEnvironment::system());
    return instance;
}

AppLocalization::AppLocalization(AppLocalizationEnvironment environment)
    : environment_(std::move(environment)) {
    // Takes no lock, since no other thread can know the object yet. environment_ must already be
    // set, because readStoredPreference reads through it.
    storedPreference_ = normalizedPreference(readStoredPreference());
    const std::vector<std::string> preferred =
        environment_.preferredLanguages ? environment_.preferredLanguages() : std::vector<std::string>{};
    activeLanguage_ = resolveLanguage(storedPreference_, preferred);
    app_locale::prepareLanguageRules(activeLanguage_);
}

AppLanguage AppLocalization::activeLanguage() const {
    std::lock_guard guard(lock_);
    return activeLanguage_;
}

std::string AppLocalization::storedPreference() const {
    std::lock_guard guard(lock_);
    return storedPreference_;
}

AppLanguage AppLocalization::setPreference(std::optional<std::string_view> preference, bool persist) {
    const std::string normalized = normalizedPreference(preference);
    // The environment's functions are called before the lock is taken, so a slow or re-entrant one
    // cannot block readers of the active language.
    const std::vector<std::string> preferred =
        environment_.preferredLanguages ? environment_.preferredLanguages() : std::vector<std::string>{};
    const AppLanguage language = resolveLanguage(normalized, preferred);
    // Before the language is in force, so that texts formatted in it never load ICU data.
    app_locale::prepareLanguageRules(language);
    bool changed = false;
    {
        std::lock_guard guard(lock_);
        // Either difference counts. With "system" stored, changed locale variables can alter the
        // language alone; choosing by name the language already in force alters only the
        // preference, and observers are then called with the same language as before.
        changed = storedPreference_ != normalized || activeLanguage_ != language;
        storedPreference_ = normalized;
        activeLanguage_ = language;
    }
    if (persist) {
        if (const auto defaults = currentDefaults()) {
            defaults->set(preferenceDefaultsKey, normalized);
        }
        if (const auto file = environment_.languageFile ? environment_.languageFile() : std::nullopt) {
            platform::writeFileAtomically(*file, normalized);
        }
    }
    // Runs after the lock is released and after the persisting step. An observer may therefore
    // call activeLanguage() or storedPreference(), which would deadlock on the non-recursive mutex
    // if it were still held.
    if (changed) {
        notifyObservers(language);
    }
    return language;
}

bool AppLocalization::reloadFromDisk() {
    const auto file = environment_.languageFile ? environment_.languageFile() : std::nullopt;
    if (!file) {
        return false;
    }
    const std::optional<std::string> text = readTextFile(*file);
    // A blank file is ignored here, because normalizedPreference would turn it into "system" and
    // drop the user's choice. Text that is not blank but unknown does become "system".
    if (!text || trimmedLanguageText(*text).empty()) {
        return false;
    }
    const std::string normalized = normalizedPreference(*text);
    // Compares normalized forms, so a file that says "AUTO" while "system" is stored is neither
    // applied nor rewritten. Once a change is applied and written back, the next reload finds
    // equal values and stops here.
    if (storedPreference() == normalized) {
        return false;
    }
    setPreference(normalized, true);
    return true;
}

// The file takes precedence over the defaults, and a missing, unreadable or blank file falls
// through to them. The defaults value is returned as it is, even if empty, so callers must
// normalize the result as the constructor does.
std::string AppLocalization::readStoredPreference() const {
    if (const auto file = environment_.languageFile ? environment_.languageFile() : std::nullopt) {
        if (const std::optional<std::string> text = readTextFile(*file)) {
            const std::string_view trimmed = trimmedLanguageText(*text);
            if (!trimmed.empty()) {
                return std::string(trimmed);
            }
        }
    }
    if (const auto defaults = currentDefaults()) {
        if (std::optional<std::string> stored = defaults->stringValue(preferenceDefaultsKey)) {
            return *stored;
        }
    }
    return std::string(kSystemPreference);
}

std::shared_ptr<platform::UserDefaults> AppLocalization::currentDefaults() const {
    // Calling an empty std::function would throw, so an environment without this function yields
    // null, which callers test for.
    return environment_.defaults ? environment_.defaults() : nullptr;
}

// Ids start at 1 and count up without reuse, so 0 is never handed out. Registering does not call
// the observer with the current language.
AppLocalization::ObserverId AppLocalization::addLanguageObserver(std::function<void(AppLanguage)> observer) {
    std::lock_guard guard(observersLock_);
    const ObserverId id = nextObserverId_++;
    observers_.emplace_back(id, std::move(observer));
    return id;
}

// An unknown id has no effect. Removal does not wait for a running notification, which may already
// hold a copy of the observer and still call it, so whatever the observer captures has to stay
// valid until then.
void AppLocalization::removeLanguageObserver(ObserverId id) {
    std::lock_guard guard(observersLock_);
    std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

void AppLocalization::notifyObservers(AppLanguage language) {
    // The callbacks are copied under the lock and called without it, so an observer may add or
    // remove observers. Such changes take effect from the next notification. They run in order of
    // registration, and an exception from one leaves the later ones uncalled.
    std::vector<std::function<void(AppLanguage)>> callbacks;
    {
        std::lock_guard guard(observersLock_);
        for (const auto& entry : observers_) {
            callbacks.push_back(entry.second);
        }
    }
    for (const auto& callback : callbacks) {
        if (callback) {
            callback(language);
        }
    }
}

std::optional<std::filesystem::path> AppLocalization::languageFileURL() {
    // Tested before supportDirectory(), so test mode does not even create the folder.
    if (isTestMode()) {
        return std::nullopt;
    }
    // supportDirectory() creates the folder with mode 0700 on every call.
    return platform::supportDirectory() / languageFileName;
}

// Tries the raw values before the looser language codes. Absent, blank and unknown input all end
// as "system", so the stored preference is never an arbitrary string.
std::string AppLocalization::normalizedPreference(std::optional<std::string_view> preference) {
    if (!preference) {
        return std::string(kSystemPreference);
    }
    const std::string_view trimmed = trimmedLanguageText(*preference);
    if (trimmed.empty() || meansSystem(trimmed)) {
        return std::string(kSystemPreference);
    }
    if (const auto language = appLanguageFromRawValue(trimmed)) {
        return std::string(rawValue(*language));
    }
    if (const auto language = appLanguageFromLanguageCode(trimmed)) {
        return std::string(rawValue(*language));
    }
    return std::string(kSystemPreference);
}

AppLanguage AppLocalization::resolveLanguage(std::optional<std::string_view> preference,
                                             std::span<const std::string> preferred) {
    // An unknown preference is not an error: it falls through to the preferred list just as
    // "system" does.
    if (preference) {
        const std::string_view trimmed = trimmedLanguageText(*preference);
        if (!trimmed.empty() && !meansSystem(trimmed)) {
            if (const auto language = appLanguageFromRawValue(trimmed)) {
                return *language;
            }
            if (const auto language = appLanguageFromLanguageCode(trimmed)) {
                return *language;
            }
        }
    }
    // The list's order decides. If the first code maps to no language and the second does, the
    // second wins; an empty list gives English.
    for (const std::string& code : preferred) {
        if (const auto language = appLanguageFromLanguageCode(code)) {
            return *language;
        }
    }
    return AppLanguage::en;
}

// Keeps the first occurrence of each code. LANGUAGE="de_DE:en" with LANG="de_DE.UTF-8" gives
// "de_DE" and "en", since LANG strips down to an entry already present.
std::vector<std::string> AppLocalization::preferredLanguagesFromLocale(
    const std::function<std::optional<std::string>(const char*)>& lookup) {
    std::vector<std::string> codes;
    const auto add = [&codes](std::string_view entry) {
        const std::string_view code = stripCodesetAndModifier(entry);
        // Tested after stripping, so "C.UTF-8" is skipped like "C".
        if (code.empty() || code == "C" || code == "POSIX") {
            return;
        }
        if (std::find(codes.begin(), codes.end(), code) == codes.end()) {
            codes.emplace_back(code);
        }
    };
    if (const auto list = lookup("LANGUAGE")) {
        std::string_view rest = *list;
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            add(rest.substr(0, colon));
            // The npos case needs its own branch: npos + 1 wraps to 0, and substr(0) would return
            // the same text again and loop forever. A trailing colon leaves an empty rest and ends
            // the loop.
            rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        }
    }
    // Each variable that is set contributes; an earlier one does not hide the later ones but only
    // ranks before them.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const auto value = lookup(variable)) {
            add(*value);
        }
    }
    return codes;
}

std::vector<std::string> AppLocalization::systemPreferredLanguages() {
    return preferredLanguagesFromLocale([](const char* name) -> std::optional<std::string> {
        if (const char* value = std::getenv(name)) {
            // Copied into a string because the buffer behind getenv belongs to the environment and
            // may change later.
            return std::string(value);
        }
        return std::nullopt;
    });
}
