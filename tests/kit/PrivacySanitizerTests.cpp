#include "shared/kit/AppBundle.h"
#include "shared/kit/Orvanta.h"
#include "shared/kit/PrivacySanitizer.h"
#include "shared/kit/SharedOrvantaConfig.h"

#include <gtest/gtest.h>

#include <unicode/regex.h>

using PrivacySanitizer::Identity;

namespace {

const Identity alice{"/home/alice", "alice"};

class Sanitizer : public ::testing::Test {
protected:
    void SetUp() override {
        Orvanta::configure(buildSharedOrvantaConfig(AppBundle::main(), AppLanguage::en));
    }
};

struct Case {
    std::string input;
    std::string expected;
};

void expectAll(const std::vector<Case>& cases, std::string (*run)(std::string_view)) {
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.input), c.expected) << "input: " << c.input;
    }
}

std::string plain(std::string_view text) {
    return PrivacySanitizer::sanitize(text, false, alice);
}
std::string forLogs(std::string_view text) {
    return PrivacySanitizer::sanitizeCrashAndLogs(text, false, alice);
}
std::string path(std::string_view text) {
    return PrivacySanitizer::sanitizePath(text, false, alice);
}

} // namespace

TEST_F(Sanitizer, TruncatesAtTheByteCapOnACharacterBoundary) {
    const std::string exact(PrivacySanitizer::maxSanitizeUTF8Bytes, 'a');
    EXPECT_EQ(PrivacySanitizer::truncateForSanitize(exact), exact);
    EXPECT_EQ(PrivacySanitizer::truncateForSanitize(exact + "b"), exact + "...[TRUNCATED]");
    // "é" (two bytes) straddles the cap: the cut moves back to its first byte.
    const std::string straddle = std::string(PrivacySanitizer::maxSanitizeUTF8Bytes - 1, 'a') + "é tail";
    EXPECT_EQ(PrivacySanitizer::truncateForSanitize(straddle),
              std::string(PrivacySanitizer::maxSanitizeUTF8Bytes - 1, 'a') + "...[TRUNCATED]");
    // The same in a long text, and with invalid bytes (each becomes U+FFFD) before the cap.
    const std::string fish = "\xF0\x9F\x90\x9F";
    const std::string longStraddle = std::string(PrivacySanitizer::maxSanitizeUTF8Bytes - 2, 'a') + fish;
    EXPECT_EQ(plain(longStraddle + std::string(100000, 'z')),
              std::string(PrivacySanitizer::maxSanitizeUTF8Bytes - 2, 'a') + "...[TRUNCATED]");
    std::string replaced;
    for (std::size_t i = 0; i < PrivacySanitizer::maxSanitizeUTF8Bytes / 3; ++i) {
        replaced += "\xEF\xBF\xBD";
    }
    EXPECT_EQ(plain(std::string(100000, '\x80')), replaced + "...[TRUNCATED]");
    const std::string huge(200000, 'x');
    EXPECT_EQ(plain(huge).size(), PrivacySanitizer::maxSanitizeUTF8Bytes + 14);
    EXPECT_LE(forLogs("~/" + huge).size(), PrivacySanitizer::maxSanitizeUTF8Bytes + 14);
}

TEST_F(Sanitizer, RedactsPersonalDataInFreeText) {
    expectAll(
        {
            {"", ""},
            {"nothing to hide", "nothing to hide"},
            // Home folder, also percent-encoded, and other users' homes.
            {"open /home/alice/notes.txt now", "open ~/notes.txt now"},
            {"home is /home/alice", "home is ~"},
            {"/home/alicebob/x", "~/x"},
            {"/home/bob/.config/x", "~/.config/x"},
            {"/home/bob and more", "~ and more"},
            {"x/home/bob/y", "x/home/bob/y"},
            // The login name only as a whole path component.
            {"/tmp/alice/x", "/tmp/<user>/x"},
            {"/srv/alice", "/srv/<user>"},
            {"/srv/alice.", "/srv/<user>."},
            {"/srv/alice:12", "/srv/<user>:12"},
            {"/srv/alice_old/x", "/srv/alice_old/x"},
            {"/srv/alice.bak", "/srv/alice.bak"},
            {"C:\\Users\\alice\\x", "C:\\Users\\<user>\\x"},
            {"alice said hi", "alice said hi"},
            // E-mail addresses.
            {"mail bob.smith+tag@example.co.uk today", "mail [EMAIL_REDACTED] today"},
            {"at @ sign alone", "at @ sign alone"},
            // Credentials after a keyword keep the keyword and separator.
            {"Authorization: Bearer abcdefgh", "Authorization: Bearer [REDACTED]"},
            {"Bearer abcdefg", "Bearer abcdefg"},
            {"api_key=ABCDEFGH12", "api_key=[REDACTED]"},
            {"API-KEY: abcdefgh", "API-KEY: [REDACTED]"},
            {"token:  abcdefgh-123 end", "token:  [REDACTED] end"},
            {"token=short", "token=short"},
            {"password=hunter2! next", "password=[REDACTED] next"},
            // Secret keys and web tokens.
            {"key sk-abcdefghijkl", "key [REDACTED]"},
            {"key sk-abcdefghijk", "key sk-abcdefghijk"},
            {"task-abcdefghijklmnop", "task-abcdefghijklmnop"},
            {"jwt eyJhbGciOiJIUzI1.eyJzdWIiOiIxMjM0.SflKxwRJSMeKKF2QT4", "jwt [REDACTED]"},
            // IPv4 addresses, but not loopback or all-zero.
            {"from 192.168.1.20:8080", "from [IP_REDACTED]:8080"},
            {"127.0.0.1 and 0.0.0.0 stay", "127.0.0.1 and 0.0.0.0 stay"},
            {"version 1.2.3.4", "version 1.2.3.4"},
            {"version 1.2.3", "version 1.2.3"},
        },
        plain);
    EXPECT_EQ(PrivacySanitizer::sanitize("write to a@b.com", true, alice), "write to a@b.com");
    EXPECT_EQ(PrivacySanitizer::sanitize("/usr/lib64 and /usr/lib/x", false, {"/home/lib", "lib"}),
              "/usr/lib64 and /usr/<user>/x");
    EXPECT_EQ(PrivacySanitizer::sanitize("/srv/root/x", false, {"", "root"}), "/srv/root/x");
    EXPECT_EQ(PrivacySanitizer::sanitize("/home/al%20ice/x and /home/al ice/y", false, {"/home/al ice", ""}),
              "~/x and ~/y");
    EXPECT_EQ(PrivacySanitizer::sanitize("bad \xff byte", false, alice), "bad \xEF\xBF\xBD byte");
}

TEST_F(Sanitizer, RedactsPathsInsideText) {
    expectAll(
        {
            {"see ~/Documents/Reports/q3.pdf.", "see ~/<redacted>/<redacted>/<redacted>.pdf."},
            {"~/work/notes/plan.md:42:7", "~/<redacted>/<redacted>/<redacted>.md:42:7"},
            {"at /home/alice/src/main.cpp:10", "at ~/<redacted>/<redacted>.cpp:10"},
            {"open \"~/My Files/a b.txt\" now", "open \"~/<redacted>/<redacted>.txt\" now"},
            {"open '~/My Files/a b.txt'", "open '~/<redacted>/<redacted>.txt'"},
            {"open \"~/My Files/a b.txt\nnext\"", "open \"~/<redacted>/<redacted> b.txt\nnext\""},
            {"abc~/x", "abc~/x"},
            {"file://~/x/y.txt", "file://~/<redacted>/<redacted>.txt"},
            {"\"file://~/x y/z.txt\"", "\"file://~/<redacted>/<redacted>.txt\""},
            {"~/a.verylongextension1", "~/<redacted>"},
            {"~/a/b/", "~/<redacted>/<redacted>/"},
            {"~/.bashrc", "~/<redacted>"},
            {"(~/a/b.c)", "(~/<redacted>/<redacted>.c)"},
            {"~//x", "~//<redacted>"},
            // Removable media and other mounts.
            {"/media/bob/Backup/Photos/x.heic", "/media/<redacted>/<redacted>/<redacted>/<redacted>.heic"},
            {"/run/media/bob/USB/a.txt", "/run/media/<redacted>/<redacted>/<redacted>.txt"},
            {"/mnt/Data/System/Library/Fonts/a.ttf", "/mnt/<redacted>/System/Library/Fonts/a.ttf"},
            // The application's own folders stay readable, except the user's own files below them.
            {"~/.local/share/Nimbrel/themes/aurora/theme.json",
             "~/.local/share/Nimbrel/themes/aurora/theme.json"},
            {"/home/alice/.local/share/Nimbrel/CustomBackdrops/beach.jpg",
             "~/.local/share/Nimbrel/CustomBackdrops/<redacted>.jpg"},
            {"~/.local/share/Nimbrel/CustomBackdrops", "~/.local/share/Nimbrel/CustomBackdrops"},
            {"~/.local/share/Nimbrel", "~/.local/share/Nimbrel"},
            {"~/.local/share/NimbrelOther/x", "~/<redacted>/<redacted>/<redacted>/<redacted>"},
            {"~/Library/Application Support/VelmoraStudio/themes/a.json",
             "~/Library/Application Support/VelmoraStudio/themes/a.json"},
            {"~/.cache/com.nimbrel.studio/ipc_spill/x.json", "~/.cache/com.nimbrel.studio/ipc_spill/x.json"},
        },
        forLogs);
}

TEST_F(Sanitizer, RedactsTheUsersOwnMediaAndTemporaryPathsWhole) {
    // The login name's replacement must not end a path early and leave the rest readable.
    expectAll(
        {
            {"/media/alice/Backup/Photos/x.heic", "/media/<redacted>/<redacted>/<redacted>/<redacted>.heic"},
            {"/run/media/alice/USB/a.txt", "/run/media/<redacted>/<redacted>/<redacted>.txt"},
            {"open /home/alice/alice/diary.txt", "open ~/<redacted>/<redacted>.txt"},
            {"~/alice/diary.txt", "~/<redacted>/<redacted>.txt"},
            // Temporary files named after their owner.
            {"/tmp/alice.lock", "/tmp/<user>.lock"},
            {"/var/tmp/alice_cache/x", "/var/tmp/<user>_cache/x"},
            {"/run/alice-1000/socket", "/run/<user>-1000/socket"},
            {"/dev/shm/alice.shm", "/dev/shm/<user>.shm"},
            {"/tmp/alice/x", "/tmp/<user>/x"},
            // Outside temporary folders the name counts only as a whole component.
            {"/srv/alice_old/x", "/srv/alice_old/x"},
            {"~/.local/share/Nimbrel/themes/alice/theme.json",
             "~/.local/share/Nimbrel/themes/<user>/theme.json"},
        },
        forLogs);
    EXPECT_EQ(plain("/tmp/alice.lock and /srv/alice.bak"), "/tmp/<user>.lock and /srv/alice.bak");
    EXPECT_EQ(path("/tmp/alice.lock"), "/tmp/[file].lock");
    EXPECT_EQ(path("/media/alice/USB/a.txt"), "/media/<redacted>/<redacted>/[file].txt");
}

TEST_F(Sanitizer, RedactsQuotedAndURLCredentialsSpacedTokensIPv6AndVarHomes) {
    const std::string nbsp = "\u00a0";
    expectAll(
        {
            // Credentials as JSON members keep the name and quotes.
            {R"({"token": "abcdefgh12", "n": 1})", R"({"token": "[REDACTED]", "n": 1})"},
            {R"({"password":"hunter 2 \" x","a":2})", R"({"password":"[REDACTED]","a":2})"},
            {R"({"access_token":"short"})", R"({"access_token":"[REDACTED]"})"},
            {R"({"apiKey" : "k"})", R"({"apiKey" : "[REDACTED]"})"},
            {R"({"tokenCount": 5})", R"({"tokenCount": 5})"},
            // The user part and password of a URL, percent-encoded or not, and its host.
            {"get https://alice:hunter2@example.com/x", "get https://[REDACTED]@[HOST_REDACTED]/x"},
            {"get https://bob:p%40ss%3Aw@example.com", "get https://[REDACTED]@[HOST_REDACTED]"},
            {"ftp://bob@files.example.org/a", "ftp://[REDACTED]@[HOST_REDACTED]/a"},
            {"https://example.com/a@b", "https://[HOST_REDACTED]/a@b"},
            // Bearer tokens after any white space, base64 characters included.
            {"Bearer" + nbsp + "abcdefgh12", "Bearer" + nbsp + "[REDACTED]"},
            {"Bearer\nabcdefgh12", "Bearer\n[REDACTED]"},
            {"Bearer\r\nabc+def/ghi==", "Bearer\r\n[REDACTED]"},
            // IPv6 addresses: full, compressed, with a zone; loopback and names stay.
            {"from 2001:0db8:85a3:0000:0000:8a2e:0370:7334 on", "from [IP_REDACTED] on"},
            {"peer [2001:db8::1]:443", "peer [[IP_REDACTED]]:443"},
            {"via fe80::1ff:fe23:4567:890a%eth0 up", "via [IP_REDACTED] up"},
            {"http://[fe80::1%25wlan0]/", "http://[[IP_REDACTED]]/"},
            {"::ffff:c000:0280 and 2001:db8::", "[IP_REDACTED] and [IP_REDACTED]"},
            {"::1 and :: stay", "::1 and :: stay"},
            {"std::map and 10:20:30 stay", "std::map and 10:20:30 stay"},
            {"aa:bb:cc:dd:ee:ff goes", "[MAC_REDACTED] goes"},
            // Homes under /var/home.
            {"/var/home/bob/notes.txt", "~/notes.txt"},
        },
        plain);
    EXPECT_EQ(PrivacySanitizer::sanitize("https://bob:pw@example.com", true, alice),
              "https://[REDACTED]@[HOST_REDACTED]");
    EXPECT_EQ(path("/var/home/bob/Documents/a.pdf"), "~/<redacted>/[file].pdf");
    EXPECT_EQ(forLogs("/var/home/bob/Documents/a.pdf"), "~/<redacted>/<redacted>.pdf");
}

TEST_F(Sanitizer, RedactsOnePath) {
    expectAll(
        {
            {"~/Documents/Taxes/return.pdf", "~/<redacted>/<redacted>/[file].pdf"},
            {"/home/alice/Documents/Taxes/return.pdf", "~/<redacted>/<redacted>/[file].pdf"},
            {"/home/bob/notes", "~/[item]"},
            {"~/notes", "~/[item]"},
            {"/home/bob", "~"},
            {"/media/Disk", "/media/<redacted>"},
            {"/run/media/bob/Disk/a/b.png", "/run/media/<redacted>/<redacted>/<redacted>/[file].png"},
            {"/mnt/x/System/y", "/mnt/<redacted>/System/y"},
            {"/usr/share/Tool/Contents/Info.plist", "/usr/share/Tool/Contents/[file].plist"},
            {"/notes", "/[item]"},
            {"relative/file.txt", "relative/[file].txt"},
            {"~/.local/share/Nimbrel/themes/a.json", "~/.local/share/Nimbrel/themes/a.json"},
            {"~/.local/share/Nimbrel", "~/.local/share/Nimbrel"},
            {"~/.local/share/Nimbrel/SoundFonts/piano.sf2",
             "~/<redacted>/<redacted>/<redacted>/<redacted>/[file].sf2"},
        },
        path);
    EXPECT_EQ(PrivacySanitizer::sanitizePath("/home/alice/Docs/me@x.org.txt", true, alice),
              "~/Docs/me@x.org.txt");
}

TEST_F(Sanitizer, ComponentRedactionKeepsMarkersAndLocations) {
    const std::vector<Case> cases{
        {"", ""},
        {"/", "/"},
        {"a/<redacted>", "<redacted>/<redacted>"},
        {"a/[file]", "<redacted>/[file]"},
        {"a/[file].txt", "<redacted>/[file].txt"},
        {"a/b.c:", "<redacted>/<redacted>.c:"},
        {"a/:12", "<redacted>/:12"},
        {"a/b.c:x", "<redacted>/<redacted>"},
        {"a/b.tar.gz", "<redacted>/<redacted>.gz"},
        {"a/b.r-s", "<redacted>/<redacted>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PrivacySanitizer::redactPathComponents(c.input), c.expected) << c.input;
    }
}

TEST_F(Sanitizer, HexAddressPatternFindsInstructionAddresses) {
    const auto text = icu::UnicodeString::fromUTF8("3 Nimbrel 0x00007ff8a1b2c3d4 main + 12");
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(PrivacySanitizer::hexAddressPattern().matcher(text, status));
    ASSERT_TRUE(matcher->find());
    std::string found;
    matcher->group(status).toUTF8String(found);
    EXPECT_EQ(found, "0x00007ff8a1b2c3d4");
}

// The misses of the second hostile-input round, one row each.
TEST_F(Sanitizer, RedactsWhatTheSecondRoundFoundInFreeTextAndLogs) {
    expectAll(
        {
            // An IPv4 address written inside IPv6, and NAT64's prefix: all four octets go.
            {"peer ::ffff:192.168.1.1 up", "peer [IP_REDACTED] up"},
            {"peer [::ffff:192.168.1.1]:80", "peer [[IP_REDACTED]]:80"},
            {"via 64:ff9b::192.0.2.33.", "via [IP_REDACTED]."},
            {"via 64:ff9b:0:0:0:0:192.0.2.33 now", "via [IP_REDACTED] now"},
            {"::ffff:10.0.0.1%eth0", "[IP_REDACTED]"},
            {"std::map and 10:20:30 stay", "std::map and 10:20:30 stay"},
            // Percent-encoded and internationalised e-mail addresses.
            {"?to=alice%40example.com&x=1", "?to=[EMAIL_REDACTED]&x=1"},
            {"mailto:bob.smith%2Btag%40example.co.uk", "mailto:[EMAIL_REDACTED]"},
            {"jörg@exämple.de wrote", "[EMAIL_REDACTED] wrote"},
            {"用户@例子.中国 wrote", "[EMAIL_REDACTED] wrote"},
            {"100%40 done", "100%40 done"},
            // Paths with their slashes percent-encoded.
            {"open %2Fhome%2Falice%2Fnotes.txt", "open ~/notes.txt"},
            {"open %2fhome%2fbob%2fnotes.txt", "open ~/notes.txt"},
            // Another user's home followed by a space or a line break.
            {"/home/bob\nnext", "~\nnext"},
            {"/home/bob\tx", "~\tx"},
            {"/var/home/bob now", "~ now"},
            {"/home/bob.", "~."},
            {"/home/bob.smith/x", "~/x"},
        },
        plain);
    expectAll(
        {
            // ".." after a folder of the application climbs out of it.
            {"~/.local/share/Nimbrel/../../../Documents/taxes.pdf",
             "~/.local/share/Nimbrel/<redacted>/<redacted>/<redacted>/<redacted>/<redacted>.pdf"},
            {"~/.local/share/Nimbrel/themes/../../x/secret.txt",
             "~/.local/share/Nimbrel/<redacted>/<redacted>/<redacted>/<redacted>/<redacted>.txt"},
            {"~/.local/share/Nimbrel/themes/aurora/theme.json",
             "~/.local/share/Nimbrel/themes/aurora/theme.json"},
            // A name after a bracketed year, and folders whose names hold spaces before a slash.
            {"~/Music/[2019] Alice Cooper/track.mp3 played", "~/<redacted>/<redacted>/<redacted>.mp3 played"},
            {"~/Photos/(2019) Holiday.jpg saved", "~/<redacted>/<redacted>.jpg saved"},
            {"~/My Big Folder/x.txt and more", "~/<redacted>/<redacted>.txt and more"},
            {"/media/bob/My Disk/a.txt", "/media/<redacted>/<redacted>/<redacted>.txt"},
            {"(~/a/b.c) and [~/d.e]", "(~/<redacted>/<redacted>.c) and [~/<redacted>.e]"},
            {"copy ~/a/b.txt to ~/c/d.txt",
             "copy ~/<redacted>/<redacted>.txt to ~/<redacted>/<redacted>.txt"},
            {"copy ~/a/b.txt to /tmp/x", "copy ~/<redacted>/<redacted>.txt to /tmp/x"},
            {"open %2Fhome%2Falice%2FDocuments%2Fplan.md", "open ~/<redacted>/<redacted>.md"},
            // The known limit: an unquoted last component with a space and no bracket group before it
            // can't be told from a path followed by prose.
            {"~/Music/My Song.mp3", "~/<redacted>/<redacted> Song.mp3"},
        },
        forLogs);
    EXPECT_EQ(path("~/.local/share/Nimbrel/../../Documents/taxes.pdf"),
              "~/<redacted>/<redacted>/<redacted>/<redacted>/<redacted>/<redacted>/[file].pdf");
    EXPECT_EQ(path("%2Fhome%2Falice%2FDocuments%2Fplan.md"), "~/<redacted>/[file].md");
}

// Each secret goes with its value whole; what only looks like one (a version, a file name, the
// product's own names) stays.
TEST_F(Sanitizer, RedactsHeadersQuerySecretsHostsNetworkPathsPhonesAndMacsButKeepsVersions) {
    const std::string jwt = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.SflKxwRJSMeKKF2QT4fwpMeJf36P";
    expectAll(
        {
            // Authorization and cookie headers, their scheme kept.
            {"Authorization: Basic dXNlcjpwYXNzd29yZA==", "Authorization: Basic [REDACTED]"},
            {"authorization=Digest username=\"a\", response=\"b\"\nnext",
             "authorization=Digest [REDACTED]\nnext"},
            {"Proxy-Authorization: Negotiate YIIabc\nnext",
             "Proxy-Authorization: Negotiate [REDACTED]\nnext"},
            {R"({"Authorization": "Basic dXNlcjpw", "n": 1})", R"({"Authorization": "[REDACTED]", "n": 1})"},
            {R"({"Cookie":"sessionid=abc"})", R"({"Cookie":"[REDACTED]"})"},
            {"Cookie: sessionid=abc123; csrftoken=xyz", "Cookie: [REDACTED]"},
            {"Set-Cookie: sid=31d4d96e407aad42; Path=/; Secure\nok", "Set-Cookie: [REDACTED]\nok"},
            // Query values that are secrets, and the same names in prose.
            {"GET /callback?code=4%2F0AX4XfWh&state=af0ifjsldkj",
             "GET /callback?code=[REDACTED]&state=[REDACTED]"},
            {"/v1/maps?key=AIzaSyA1b2c3&lang=en", "/v1/maps?key=[REDACTED]&lang=en"},
            {"session key=9f8e7d6c5b", "session key=[REDACTED]"},
            {"session_id: 123e4567 then", "session_id: [REDACTED] then"},
            {"a.bin?X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Credential=AKIA%2F20261227%2Fus&"
             "X-Amz-Security-Token=IQoJb3JpZ2lu&X-Amz-Signature=fe5f80f77d5fa3be",
             "a.bin?X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Credential=[REDACTED]&"
             "X-Amz-Security-Token=[REDACTED]&X-Amz-Signature=[REDACTED]"},
            {"x.png?Expires=1700000000&Signature=Zm9vYmFy~x&Key-Pair-Id=K2",
             "x.png?Expires=1700000000&Signature=[REDACTED]&Key-Pair-Id=K2"},
            {"X-Amz-Signature: fe5f80f77d5f", "X-Amz-Signature: [REDACTED]"},
            // A web token after "token=" goes whole, signature included.
            {"token=" + jwt + " end", "token=[REDACTED] end"},
            {"?access_token=abc.defghij.klm&x=1", "?access_token=[REDACTED]&x=1"},
            // Host names: in URLs and where a message names a host; this machine's names stay.
            {"GET https://updates.example.net/app/manifest.json failed",
             "GET https://[HOST_REDACTED]/app/manifest.json failed"},
            {"smb://nas.home.lan/photos", "smb://[HOST_REDACTED]/photos"},
            {"http://localhost:8080/x and http://127.0.0.1:9/y",
             "http://localhost:8080/x and http://127.0.0.1:9/y"},
            {"http://192.168.1.9:8080/x", "http://[IP_REDACTED]:8080/x"},
            {"Could not resolve host: mail.example.org", "Could not resolve host: [HOST_REDACTED]"},
            {"server=db1.corp.internal port=5432", "server=[HOST_REDACTED] port=5432"},
            // Network paths.
            {"open \\\\fileserver\\share\\Taxes 2026.pdf", "open \\\\[HOST_REDACTED]\\[REDACTED] 2026.pdf"},
            {"C:\\Users\\x and a\\\\b", "C:\\Users\\x and a\\\\b"},
            // Phone numbers.
            {"call +44 20 7946 0958 now", "call [PHONE_REDACTED] now"},
            {"call +1-555-123-4567.", "call [PHONE_REDACTED]."},
            {"call (555) 123-4567 now", "call [PHONE_REDACTED] now"},
            {"tel:+33142685300", "tel:[PHONE_REDACTED]"},
            {"phone 030 1234 5678", "phone [PHONE_REDACTED]"},
            // MAC addresses, with either separator.
            {"wlan0 00:1A:2b:3C:4d:5E up", "wlan0 [MAC_REDACTED] up"},
            {"eth 00-1a-2b-3c-4d-5e", "eth [MAC_REDACTED]"},
            // What stays: versions, file names, the product's names, times, dates, counts, a gain.
            {"Update 1.2.3.4 available", "Update 1.2.3.4 available"},
            {"Nimbrel v1.2.3.4 started", "Nimbrel v1.2.3.4 started"},
            {"version: 10.0.19045.1", "version: 10.0.19045.1"},
            {"release 2.0.0.1 and build 4.5.6.7", "release 2.0.0.1 and build 4.5.6.7"},
            {"peer 10.0.0.7 after version 1.2.3", "peer [IP_REDACTED] after version 1.2.3"},
            {"loaded theme.json and koi_pond_lake.json", "loaded theme.json and koi_pond_lake.json"},
            {"com.nimbrel.studio on org.freedesktop.Notifications",
             "com.nimbrel.studio on org.freedesktop.Notifications"},
            {"at 2026-12-27 20:07:50, 1024 frames (2019) Live",
             "at 2026-12-27 20:07:50, 1024 frames (2019) Live"},
            {"gain +3.5 dB, +12 items", "gain +3.5 dB, +12 items"},
            {"std::map and 10:20:30 stay", "std::map and 10:20:30 stay"},
        },
        plain);
}
