/*
 * Normalizes paths and text for the theme code by handing the work to the standard library, the
 * platform layer and ICU.
 */
#include "shared/themes/ThemeText.h"

#include "platform/Text.h"

#include <filesystem>

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace ThemeText {

std::string standardizedPath(std::string_view path) {
    std::string text = std::filesystem::path(path).lexically_normal().native();
    // lexically_normal keeps a final slash: "a/./b/../c//" becomes "a/c/" there and "a/c" here. A
    // lone "/" stays.
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

std::string nfc(std::string_view text) {
    return platform::nfc(text);
}

std::string trimmed(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t begin = 0;
    while (begin < length) {
        int32_t next = begin;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        // A malformed sequence gives a negative c and ends the trimming, so its bytes are kept.
        if (c < 0 || !u_isUWhiteSpace(c)) {
            break;
        }
        begin = next;
    }
    int32_t end = length;
    // Text of white space only has begin at its end by now, so the loop is skipped and the result
    // is empty.
    while (end > begin) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(s, begin, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) {
            break;
        }
        end = previous;
    }
    return std::string(text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin)));
}

} // namespace ThemeText
