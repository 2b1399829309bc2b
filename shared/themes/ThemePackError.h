#pragma once

#include <string>
#include <string_view>
#include <variant>

// Why a theme pack was refused or could not be installed: an HTTP-like code in one of the two theme
// domains with the text the user is shown, or an error of the operating system passed up unchanged
// (the domain "POSIX" with the errno value as its code).
struct ThemePackError {
    static constexpr std::string_view zipSecurityDomain = "Nimbrel.ZipSecurity";
    static constexpr std::string_view themeDomain = "Nimbrel";
    static constexpr std::string_view posixDomain = "POSIX";

    std::string domain;
    int code = 0;
    std::string localizedDescription;

    // An error of the domain "Nimbrel".
    static ThemePackError theme(std::string_view text, int code);
    // The operating system's error `errnoValue` with its own description.
    static ThemePackError posix(int errnoValue);

    bool operator==(const ThemePackError&) const = default;
};

// An error of the domain "Nimbrel.ZipSecurity".
ThemePackError zipSecurityError(std::string_view text, int code);

// What a pack step gives: its value, or the error that stopped it.
template <typename T> using ThemePackResult = std::variant<T, ThemePackError>;
