#include "platform/Text.h"

#include <openssl/crypto.h>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <climits>

namespace platform {
namespace {

constexpr std::size_t kLongestIcuText = INT32_MAX;

} // namespace

bool isValidUtf8(std::string_view text) {
    if (text.size() > kLongestIcuText) {
        return false;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            return false;
        }
    }
    return true;
}

std::string repairedUtf8(std::string_view text) {
    if (isValidUtf8(text)) {
        return std::string(text);
    }
    const std::string_view head = text.substr(0, kLongestIcuText);
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(head.data(), static_cast<int32_t>(head.size())))
        .toUTF8String(out);
    return out;
}

std::string hexEncode(std::string_view bytes) {
    if (bytes.empty()) {
        return {};
    }
    std::string out(bytes.size() * 2 + 1, '\0');
    std::size_t length = 0;
    if (OPENSSL_buf2hexstr_ex(out.data(), out.size(), &length,
                              reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                              '\0') != 1) {
        return {};
    }
    out.resize(bytes.size() * 2);
    for (char& c : out) {
        if (c >= 'A' && c <= 'F') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::optional<std::string> hexDecode(std::string_view text) {
    if (text.empty()) {
        return std::string();
    }
    if (text.size() % 2 != 0 || text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string terminated(text);
    std::string out(text.size() / 2, '\0');
    std::size_t length = 0;
    if (OPENSSL_hexstr2buf_ex(reinterpret_cast<unsigned char*>(out.data()), out.size(), &length,
                              terminated.c_str(), '\0') != 1 ||
        length != out.size()) {
        return std::nullopt;
    }
    return out;
}

std::string_view trimmedWhitespace(std::string_view text) {
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::uint64_t fnv1a64(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string nfc(std::string_view text) {
    if (text.size() > kLongestIcuText || !isValidUtf8(text)) {
        return std::string(text);
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    const icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    if (normalizer->isNormalized(source, status) && U_SUCCESS(status)) {
        return std::string(text);
    }
    status = U_ZERO_ERROR;
    const icu::UnicodeString composed = normalizer->normalize(source, status);
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    std::string out;
    composed.toUTF8String(out);
    return out;
}

} // namespace platform
