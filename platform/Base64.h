#pragma once

#include <optional>
#include <string>
#include <string_view>

// Base64 for every library, the plain records included; standard C++ only. Pure functions, any thread.
namespace platform {

// Standard base64 with "=" padding, no line breaks.
std::string base64Encode(std::string_view bytes);
// Strict: a length that is a multiple of 4, only the standard alphabet, padding only at the end
// (at most two "="). None otherwise. The empty text is the empty data.
std::optional<std::string> base64Decode(std::string_view text);

} // namespace platform
