#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The text helpers every library uses: UTF-8 checks and repair (ICU), hexadecimal (OpenSSL), FNV-1a
// (base64 is in Base64.h). Pure functions, any thread.
namespace platform {

// True when `text` is well-formed UTF-8: no stray or missing continuation bytes, no overlong forms,
// no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);

// `text` with every ill-formed sequence replaced by U+FFFD; valid text comes back unchanged.
std::string repairedUtf8(std::string_view text);

// Canonical composition (NFC); text that is not valid UTF-8 comes back unchanged.
std::string nfc(std::string_view text);

// Lowercase hexadecimal, two digits per byte.
std::string hexEncode(std::string_view bytes);
// An even number of hexadecimal digits of either case; none for anything else.
std::optional<std::string> hexDecode(std::string_view text);

// `text` without ASCII white space (space, tab, line feed, carriage return, vertical tab, form feed) at
// either end.
std::string_view trimmedWhitespace(std::string_view text);

// 64-bit FNV-1a of the bytes.
std::uint64_t fnv1a64(std::string_view bytes);

} // namespace platform
