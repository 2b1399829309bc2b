#include "platform/Base64.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <vector>

using namespace std::string_literals;

namespace {

TEST(Utf8, ValidationFollowsTheStandard) {
    struct Case {
        std::string text;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"", true},
        {"plain ascii", true},
        {"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x90\x9F", true},
        {"nul\0inside"s, true},
        {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
        {"\xC0\xAF", false},         // overlong "/"
        {"\xE0\x80\xAF", false},     // overlong, three bytes
        {"\xF0\x80\x80\xAF", false}, // overlong, four bytes
        {"\xED\xA0\x80", false},     // a surrogate
        {"\xF4\x90\x80\x80", false}, // above U+10FFFF
        {"\x80", false},             // a lone continuation byte
        {"ab\xE6\x97", false},       // cut short at the end
        {"\xE6\x97x", false},        // cut short in the middle
        {"\xFF", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::isValidUtf8(c.text), c.valid) << testing::PrintToString(c.text);
    }
}

TEST(Utf8, RepairReplacesOnlyIllFormedSequences) {
    EXPECT_EQ(platform::repairedUtf8("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(platform::repairedUtf8("a\xFF"
                                     "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(platform::repairedUtf8("ab\xE6\x97"), "ab\xEF\xBF\xBD");
    EXPECT_TRUE(platform::isValidUtf8(platform::repairedUtf8("\xED\xA0\x80\xC0\xAF")));
}

TEST(Nfc, ComposesValidTextAndLeavesTheRestAlone) {
    EXPECT_EQ(platform::nfc("cafe\xcc\x81"), "caf\xc3\xa9");
    EXPECT_EQ(platform::nfc("caf\xc3\xa9"), "caf\xc3\xa9");
    EXPECT_EQ(platform::nfc("plain"), "plain");
    EXPECT_EQ(platform::nfc("bad \xff byte"), "bad \xff byte");
}

TEST(Base64, EncodesAndDecodesTheStandardForm) {
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xFF\xFE\0"s, "//4A"},
        {"\xFB\xFF"s, "+/8="},
    };
    for (const auto& [bytes, text] : vectors) {
        EXPECT_EQ(platform::base64Encode(bytes), text);
        EXPECT_EQ(platform::base64Decode(text), bytes) << text;
    }
    std::string all;
    for (int i = 0; i < 256; ++i) {
        all.push_back(static_cast<char>(i));
    }
    EXPECT_EQ(platform::base64Decode(platform::base64Encode(all)), all);
}

TEST(Base64, RefusesAnythingButTheStrictForm) {
    for (const char* text : {"Zg=", "Zg", "Z===", "====", "Zm9v\n", " Zm9v", "Zm 9v", "Zg==Zm9v", "Zm=v",
                             "Zm9-", "Zm9_", "=Zm9", "Zm9v====", "Zg\0="}) {
        EXPECT_FALSE(platform::base64Decode(text)) << text;
    }
    EXPECT_FALSE(platform::base64Decode("Zg\0="s));
}

TEST(Hex, EncodesLowercaseAndDecodesEitherCase) {
    EXPECT_EQ(platform::hexEncode(""), "");
    EXPECT_EQ(platform::hexEncode("\x01\xAB\xFF\0"s), "01abff00");
    EXPECT_EQ(platform::hexDecode("01abff00"), "\x01\xAB\xFF\0"s);
    EXPECT_EQ(platform::hexDecode("01ABFF"), "\x01\xAB\xFF");
    EXPECT_EQ(platform::hexDecode(""), "");
    for (std::string text : {"0"s, "abc"s, "zz"s, "0x"s, "a b0"s, "ab\0c"s, "ab:cd"s, "+1"s}) {
        EXPECT_FALSE(platform::hexDecode(text)) << text;
    }
}

TEST(Fnv1a, MatchesTheReferenceValues) {
    EXPECT_EQ(platform::fnv1a64(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(platform::fnv1a64("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(platform::fnv1a64("foobar"), 0x85944171f73967e8ull);
}

} // namespace
