/*
 * Builds pack errors by pairing a domain with a code and an owned copy of the text, so callers may
 * pass temporary views.
 */
#include "shared/themes/ThemePackError.h"

#include <system_error>

ThemePackError ThemePackError::theme(std::string_view text, int code) {
    return {std::string(themeDomain), code, std::string(text)};
}

ThemePackError ThemePackError::posix(int errnoValue) {
    return {std::string(posixDomain), errnoValue, std::generic_category().message(errnoValue)};
}

ThemePackError zipSecurityError(std::string_view text, int code) {
    return {std::string(ThemePackError::zipSecurityDomain), code, std::string(text)};
}
