#include "shared/kit/PrivacySanitizer.h"

#include "platform/Text.h"

#include "platform/Folders.h"
#include "shared/kit/Orvanta.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <pwd.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>
#include <unistd.h>
#include <vector>

namespace PrivacySanitizer {
namespace {

constexpr std::string_view truncationMarker = "...[TRUNCATED]";
constexpr std::string_view pathTerminators = " \t\n\r\"'`<>|()[]{},;";
// Where removable media and other volumes are mounted. "/run/media/" is listed before the
// "/media/" it contains.
constexpr std::array<std::string_view, 3> mountPrefixes{"/run/media/", "/media/", "/mnt/"};

bool isTerminator(char c) {
    return pathTerminators.find(c) != std::string_view::npos;
}
bool isAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

struct Patterns {
    std::unique_ptr<icu::RegexPattern> quotedCredential;
    std::unique_ptr<icu::RegexPattern> urlCredential;
    std::vector<std::unique_ptr<icu::RegexPattern>> credentials;
    std::unique_ptr<icu::RegexPattern> secretKey;
    std::unique_ptr<icu::RegexPattern> webToken;
    std::unique_ptr<icu::RegexPattern> email;
    std::unique_ptr<icu::RegexPattern> percentEncodedEmail;
    std::unique_ptr<icu::RegexPattern> ipv4;
    std::unique_ptr<icu::RegexPattern> ipv6WithIPv4;
    std::unique_ptr<icu::RegexPattern> ipv6;
    std::unique_ptr<icu::RegexPattern> otherUsersHome;
    std::unique_ptr<icu::RegexPattern> hexAddress;
    std::unique_ptr<icu::RegexPattern> authorization;
    std::unique_ptr<icu::RegexPattern> cookie;
    std::unique_ptr<icu::RegexPattern> queryParameter;
    std::unique_ptr<icu::RegexPattern> namedSecret;
    std::unique_ptr<icu::RegexPattern> urlHost;
    std::unique_ptr<icu::RegexPattern> hostAfterKeyword;
    std::unique_ptr<icu::RegexPattern> uncPath;
    std::unique_ptr<icu::RegexPattern> phone;
    std::unique_ptr<icu::RegexPattern> mac;
    std::unique_ptr<icu::RegexPattern> versionBefore;
};

std::unique_ptr<icu::RegexPattern> compiled(const char* source) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> pattern(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(source), 0, parseError, status));
    if (U_FAILURE(status) || !pattern) {
        std::abort(); // the patterns are fixed: a failure is a programming error
    }
    return pattern;
}

const Patterns& patterns() {
    // Never destroyed, so that logging from exit-time code still finds them.
    static const Patterns* const all = [] {
        auto* p = new Patterns;
        // A JSON member whose name holds a credential keyword (a header's name too): its whole
        // string value.
        p->quotedCredential = compiled(
            R"((?i)("[a-z0-9_\-]*(?:token|password|api[_-]?key|authorization|cookie|secret|signature|)"
            R"(session[_-]?(?:key|id))[a-z0-9_\-]*+"\s*+:\s*+")(?:[^"\\]|\\.)*+)");
        // The user part and password of a URL, percent-encoded or not; the host stays.
        p->urlCredential = compiled(R"((?i)\b([a-z][a-z0-9+.\-]*+://)[^\s/?#@"'`<>|()\[\]{},;]++@)");
        p->credentials.push_back(compiled(R"((?i)(bearer\s++)[a-zA-Z0-9_\-\.~+/]{8,}+=*+)"));
        p->credentials.push_back(compiled(R"((?i)(api[_-]?key\s*+[:=]\s*+)[a-zA-Z0-9_\-]{8,}+)"));
        // A token's value whole: a web token's dots and base64's characters belong to it.
        p->credentials.push_back(compiled(R"((?i)(token\s*+[:=]\s*+)[a-zA-Z0-9_\-.~+/]{8,}+=*+)"));
        p->credentials.push_back(compiled(R"((?i)(password\s*+[:=]\s*+)\S++)"));
        p->secretKey = compiled(R"((?<![a-zA-Z0-9_-])sk-[a-zA-Z0-9_\-]{12,}+)");
        p->webToken =
            compiled(R"((?<![a-zA-Z0-9_-])eyJ[a-zA-Z0-9_-]{10,}+\.[a-zA-Z0-9_-]{10,}+\.[a-zA-Z0-9_-]{10,}+)");
        // Letters of any script count (an internationalised address: "jörg@exämple.de").
        p->email = compiled(
            R"((?<![\p{L}\p{M}\p{N}_.+-])[\p{L}\p{M}\p{N}_.+-]++@[\p{L}\p{M}\p{N}-]++\.[\p{L}\p{M}\p{N}\-.]++)");
        // The same percent-encoded, as in a query or a file URL: "alice%40example.com".
        p->percentEncodedEmail =
            compiled(R"((?i)(?<![\p{L}\p{M}\p{N}_.+%-])(?:[\p{L}\p{M}\p{N}_.+-]|%(?!40)[0-9a-f]{2})++%40)"
                     R"((?:[\p{L}\p{M}\p{N}-]|%[0-9a-f]{2})++\.(?:[\p{L}\p{M}\p{N}\-.]|%[0-9a-f]{2})++)");
        p->ipv4 = compiled(R"(\b(?!127\.0\.0\.1\b|0\.0\.0\.0\b)(?:[0-9]{1,3}\.){3}[0-9]{1,3}\b)");
        // Eight groups, or fewer around one "::", with an optional zone ("%eth0", "%25eth0"). The
        // loopback "::1" and a bare "::" stay; a name such as "std::map" is no address.
        p->ipv6 = compiled(R"((?<![0-9A-Za-z_:.%])(?!::1?(?![0-9A-Za-z_:%])))"
                           R"((?:(?:[0-9A-Fa-f]{1,4}:){7}[0-9A-Fa-f]{1,4})"
                           R"(|(?:[0-9A-Fa-f]{1,4}:){1,7}:(?:[0-9A-Fa-f]{1,4}(?::[0-9A-Fa-f]{1,4}){0,5})?)"
                           R"(|::[0-9A-Fa-f]{1,4}(?::[0-9A-Fa-f]{1,4}){0,6}))"
                           R"((?:%[0-9A-Za-z._~\-]++)?(?![0-9A-Za-z_:]))");
        // An IPv4 address written inside IPv6 ("::ffff:192.168.1.1", NAT64's "64:ff9b::192.0.2.33"):
        // whole, before the IPv6 pattern could take its first octet for a group.
        p->ipv6WithIPv4 =
            compiled(R"((?i)(?<![0-9a-z_:.%])(?:[0-9a-f]{0,4}:){2,6}(?:[0-9]{1,3}\.){3}[0-9]{1,3})"
                     R"((?:%[0-9a-z._~\-]++)?(?![0-9a-z_:]|\.[0-9]))");
        // The name ends at a separator, a terminator (a space, a line break) or the text's end; sentence
        // dots after it stay.
        p->otherUsersHome = compiled(
            R"((?<![a-zA-Z0-9_])(?:/var)?/home/[^/\s"'`<>|()\[\],;]+?(?=\.*+(?:[/\s"'`<>|()\[\],;]|$)))");
        p->hexAddress = compiled(R"(\b0x[0-9a-fA-F]+\b)");
        // An HTTP authorization or cookie header: its scheme stays, the rest of the line goes (a JSON
        // member of that name is a quoted credential above).
        p->authorization = compiled(
            R"((?i)\b((?:proxy-)?authorization\s*+[:=]\s*+(?:(?:basic|bearer|digest|negotiate|ntlm|token)\s++)?))"
            R"(\S[^\r\n]*+)");
        p->cookie = compiled(R"((?i)\b((?:set-)?cookie2?\s*+[:=]\s*+)\S[^\r\n]*+)");
        // Query parameters that carry a secret: OAuth codes and tokens, keys, signatures, presigned
        // URLs' credentials.
        p->queryParameter = compiled(
            R"((?i)([?&;](?:code|key|sig|signature|state|session|sid|auth|access_token|refresh_token|id_token|)"
            R"(client_secret|secret|password|pwd|x-amz-signature|x-amz-credential|x-amz-security-token|)"
            R"(x-goog-signature|x-goog-credential)=)[^&\s#"'<>]++)");
        // The same names outside a query, and session keys in prose ("session key=...").
        p->namedSecret = compiled(
            R"((?i)(?<![a-z0-9_-])((?:x-amz-(?:signature|credential|security-token)|x-goog-(?:signature|credential))"
            R"(|session[ _-]?(?:key|id|token)|sessionid|client[_-]?secret)\s*+[:=]\s*+|signature=))"
            R"([^&\s#"'<>,;]++)");
        // The host of a URL, except this machine's own names; an address already redacted stays.
        p->urlHost = compiled(R"((?i)\b([a-z][a-z0-9+.\-]*+://(?:[^\s/?#@"'`<>]*+@)?))"
                              R"((?!(?:localhost|127\.0\.0\.1)(?![a-z0-9.\-]))[a-z0-9][a-z0-9\-._~%]*+)");
        // A bare host name where a message names a host ("resolve host: ...", "server=...").
        p->hostAfterKeyword = compiled(
            R"((?i)\b((?:host(?:name)?|server|peer|domain)\s*+[:=]\s*+'?)(?!localhost\b|127\.0\.0\.1\b))"
            R"([a-z0-9][a-z0-9\-]*+(?:\.[a-z0-9\-]++)++)");
        // A network path: "\\host\share\...".
        p->uncPath = compiled(R"((?<![\\\w:])\\\\[^\\\s"'`<>|]++\\[^\s"'`<>|]*+)");
        // A phone number in international form ("+44 20 7946 0958", "+1-555-123-4567"), with an area
        // code in brackets ("(555) 123-4567"), or after a telephone word ("tel:", "phone ...").
        p->phone = compiled(
            R"((?i)(?:(?<![\w+])\+(?=(?:[ .\-()]*+[0-9]){8})[0-9]{1,3}(?:[ .\-]?\(?[0-9]{1,5}\)?){2,6}(?![\w]))"
            R"(|(?<![\w)])\([0-9]{2,5}\)[ .\-]?[0-9]{2,5}(?:[ .\-][0-9]{2,5}){1,3}(?![\w]))"
            R"(|\b((?:tel|phone|mobile|fax)\s*+[:=]?\s*+)\+?[0-9][0-9 .\-()]{5,}[0-9]))");
        // Six pairs of hex digits, each separator the same.
        p->mac = compiled(R"((?<![0-9A-Fa-f:.\-])[0-9A-Fa-f]{2}([:\-])[0-9A-Fa-f]{2}(?:\1[0-9A-Fa-f]{2}){4})"
                          R"((?![0-9A-Fa-f:.\-]|\w))");
        // The words a version number follows ("Update 1.2.3.4", "version 1.2.3.4", "v1.2.3.4").
        p->versionBefore = compiled(R"((?i)\b(?:version|ver|update|release|build|v)\.?\s{0,3}[:=]?\s{0,3}$)");
        return p;
    }();
    return *all;
}

// Replaces every match of `pattern` in `text`; leaves the text alone when nothing matches.
void replaceAll(icu::UnicodeString& text, const icu::RegexPattern& pattern,
                const icu::UnicodeString& replacement) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(text, status));
    if (U_FAILURE(status) || !matcher->find()) {
        return;
    }
    matcher->reset();
    icu::UnicodeString result = matcher->replaceAll(replacement, status);
    if (U_SUCCESS(status)) {
        text = std::move(result);
    }
}

// IPv4 addresses, except a dotted version number: four numbers right after a version word
// ("Update 1.2.3.4", "version 1.2.3.4", "v1.2.3.4") are a version, not an address.
void redactIPv4(icu::UnicodeString& text) {
    const Patterns& p = patterns();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(p.ipv4->matcher(text, status));
    if (U_FAILURE(status)) {
        return;
    }
    icu::UnicodeString out;
    int32_t copied = 0;
    while (matcher->find(status) && U_SUCCESS(status)) {
        const int32_t start = matcher->start(status);
        const int32_t end = matcher->end(status);
        constexpr int32_t lookBack = 16;
        const int32_t from = std::max<int32_t>(0, start - lookBack);
        const icu::UnicodeString before(text, from, start - from);
        UErrorCode beforeStatus = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> version(p.versionBefore->matcher(before, beforeStatus));
        const bool isVersion =
            U_SUCCESS(beforeStatus) && version->find(beforeStatus) && U_SUCCESS(beforeStatus);
        out.append(text, copied, start - copied);
        if (isVersion) {
            out.append(text, start, end - start);
        } else {
            out.append(u"[IP_REDACTED]");
        }
        copied = end;
    }
    if (U_SUCCESS(status) && copied > 0) {
        out.append(text, copied, text.length() - copied);
        text = std::move(out);
    }
}

// The keyword each credential pattern begins with, in the patterns' order.
constexpr std::array<std::string_view, 4> credentialKeywords{"bearer", "api", "token", "password"};

bool containsCaseless(std::string_view text, std::string_view lowerKeyword) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i + lowerKeyword.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < lowerKeyword.size() && lower(text[i + k]) == lowerKeyword[k]) {
            ++k;
        }
        if (k == lowerKeyword.size()) {
            return true;
        }
    }
    return false;
}

// How many times `c` occurs in `text`, counted no further than `limit`.
std::size_t countUpTo(std::string_view text, char c, std::size_t limit) {
    std::size_t n = 0;
    for (std::size_t at = text.find(c); at != std::string_view::npos && n < limit;
         at = text.find(c, at + 1)) {
        ++n;
    }
    return n;
}

// True when `c` occurs right before a digit somewhere in `text`.
bool precedesDigit(std::string_view text, char c) {
    for (std::size_t at = text.find(c); at != std::string_view::npos; at = text.find(c, at + 1)) {
        if (at + 1 < text.size() && text[at + 1] >= '0' && text[at + 1] <= '9') {
            return true;
        }
    }
    return false;
}

bool contains(const icu::UnicodeString& text, const char16_t* piece) {
    return text.indexOf(piece) >= 0;
}

bool containsAny(const icu::UnicodeString& text, const char16_t* characters) {
    for (const char16_t* c = characters; *c; ++c) {
        if (text.indexOf(*c) >= 0) {
            return true;
        }
    }
    return false;
}

// True when a path component that ends at `pos` ends there as a whole: the text ends, a separator
// or terminator follows, a location suffix (":42") follows, or only sentence dots do.
bool endsComponent(std::string_view text, std::size_t pos) {
    while (pos < text.size() && text[pos] == '.') {
        ++pos;
        if (pos == text.size() || isTerminator(text[pos])) {
            return true;
        }
        if (text[pos] != '.') {
            return false;
        }
    }
    return pos == text.size() || text[pos] == '/' || text[pos] == '\\' || text[pos] == ':' ||
           isTerminator(text[pos]);
}

// Replaces every occurrence of `from` that ends a path component with `to`.
std::string replacedComponents(const std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t pos = 0;
    while (true) {
        const std::size_t found = text.find(from, pos);
        if (found == std::string::npos) {
            out.append(text, pos);
            return out;
        }
        out.append(text, pos, found - pos);
        if (endsComponent(text, found + from.size())) {
            out += to;
        } else {
            out += from;
        }
        pos = found + from.size();
    }
}

std::string replacedPlain(const std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t pos = 0;
    while (true) {
        const std::size_t found = text.find(from, pos);
        if (found == std::string::npos) {
            out.append(text, pos);
            return out;
        }
        out.append(text, pos, found - pos);
        out += to;
        pos = found + from.size();
    }
}

// Folders of temporary files, where a file or folder named after its owner ("/tmp/name.lock",
// "/run/name-1000") gives the login name away even as part of a component.
constexpr std::array<std::string_view, 4> temporaryFolders{"/tmp/", "/var/tmp/", "/run/", "/dev/shm/"};

// The login name inside paths: at the start of a component directly inside a temporary folder,
// "/name/", "/name" as a whole component, and "\name\".
std::string redactedUserName(const std::string& text, const std::string& name) {
    std::string out = text;
    for (std::string_view folder : temporaryFolders) {
        if (out.find(folder) != std::string::npos) {
            out = replacedPlain(out, std::string(folder) + name, std::string(folder) + "<user>");
        }
    }
    out = replacedPlain(out, "/" + name + "/", "/<user>/");
    out = replacedComponents(out, "/" + name, "/<user>");
    return replacedPlain(out, "\\" + name + "\\", "\\<user>\\");
}

std::string_view::size_type findMount(std::string_view text, std::size_t from, std::string_view& prefix) {
    auto best = std::string_view::npos;
    for (auto candidate : mountPrefixes) {
        const auto at = text.find(candidate, from);
        if (at < best) {
            best = at;
            prefix = candidate;
        }
    }
    return best;
}

std::string_view mountPrefixOf(std::string_view path) {
    for (auto candidate : mountPrefixes) {
        if (path.starts_with(candidate)) {
            return candidate;
        }
    }
    return {};
}

// The first occurrence of a piece (or of either of two) at or after a position that only grows.
class NextOccurrence {
public:
    NextOccurrence(std::string_view text, std::string_view piece, std::string_view other = {})
        : text_(text), piece_(piece), other_(other) {}
    std::size_t from(std::size_t pos) {
        if (!searched_ || (found_ != std::string_view::npos && found_ < pos)) {
            found_ = text_.find(piece_, pos);
            if (!other_.empty()) {
                found_ = std::min(found_, text_.find(other_, pos));
            }
            searched_ = true;
        }
        return found_;
    }

private:
    std::string_view text_;
    std::string_view piece_;
    std::string_view other_;
    std::size_t found_ = std::string_view::npos;
    bool searched_ = false;
};

// True for the words after the space at `space` that still belong to an unquoted path: the next word
// when the path's component before the space ends with a bracket group ("[2019] Name", "(2019) Live"),
// or the next words up to one that holds a "/" inside it ("My Big Folder/x"), at most three words on.
// A word that starts a path or a URL of its own ends the path. What follows an unquoted path's last
// component after a space can't be told from prose: it stays as it is.
bool pathContinuesAfterSpace(std::string_view text, std::size_t start, std::size_t space) {
    const std::string_view before = text.substr(start, space - start);
    const bool afterBracketGroup = before.ends_with(']') || before.ends_with(')') || before.ends_with('}');
    std::size_t at = space;
    for (int word = 0; word < 3 && at < text.size() && text[at] == ' '; ++word) {
        const std::size_t wordStart = at + 1;
        std::size_t wordEnd = wordStart;
        while (wordEnd < text.size() && !isTerminator(text[wordEnd])) {
            ++wordEnd;
        }
        const std::string_view w = text.substr(wordStart, wordEnd - wordStart);
        if (w.empty() || w.front() == '/' || w.front() == '~' || w.find("://") != std::string_view::npos) {
            return false;
        }
        if ((word == 0 && afterBracketGroup) || w.find('/') != std::string_view::npos) {
            return true;
        }
        at = wordEnd;
    }
    return false;
}

std::size_t pathEndIndex(std::string_view text, std::size_t start, std::optional<char> quote) {
    std::size_t end = start;
    if (quote) {
        while (end < text.size() && text[end] != *quote && text[end] != '\n' && text[end] != '\r') {
            ++end;
        }
        return end;
    }
    // Brackets opened inside the path belong to it ("~/Music/[2019] Name/a.mp3"); a closing one that
    // matches none ends it ("(~/a/b.c)").
    int depth = 0;
    while (end < text.size()) {
        const char c = text[end];
        if (c == '[' || c == '(' || c == '{') {
            ++depth;
        } else if ((c == ']' || c == ')' || c == '}') && depth > 0) {
            --depth;
        } else if (c == ' ' && pathContinuesAfterSpace(text, start, end)) {
            // part of the path
        } else if (isTerminator(c)) {
            break;
        }
        ++end;
    }
    while (end > start && text[end - 1] == '.') {
        --end;
    }
    return end;
}

std::vector<std::string_view> splitComponents(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto slash = path.find('/', start);
        if (slash == std::string_view::npos) {
            parts.push_back(path.substr(start));
            return parts;
        }
        parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
}

// True when a path holds a ".." component, which may climb out of the folder it starts in.
bool climbsOut(std::string_view path) {
    for (const std::string_view part : splitComponents(path)) {
        if (part == "..") {
            return true;
        }
    }
    return false;
}

// The file-name stand-in of a path's last non-empty component: "[file]." + extension, or "[item]".
std::string lastPartOf(std::string_view path) {
    std::string_view last;
    for (auto part : splitComponents(path)) {
        if (!part.empty()) {
            last = part;
        }
    }
    const auto dot = last.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == last.size()) {
        return "[item]";
    }
    return "[file]." + std::string(last.substr(dot + 1));
}

std::size_t nonEmptyComponents(std::string_view path) {
    std::size_t n = 0;
    for (auto part : splitComponents(path)) {
        n += part.empty() ? 0 : 1;
    }
    return n;
}

std::string redactedFolders(std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += i == 0 ? "<redacted>" : "/<redacted>";
    }
    return out;
}

std::string redactedFileName(std::string_view component) {
    if (component == "<redacted>" || component == "[REDACTED]" || component == "[file]" ||
        component == "[item]") {
        return std::string(component);
    }
    std::string_view base = component;
    std::string_view suffix;
    if (const auto colon = component.find(':'); colon != std::string_view::npos) {
        const auto tail = component.substr(colon + 1);
        if (tail.find_first_not_of("0123456789:") == std::string_view::npos) {
            base = component.substr(0, colon);
            suffix = component.substr(colon);
        }
    }
    if (base.empty() || base.starts_with("[file].")) {
        return std::string(component);
    }
    std::string newBase = "<redacted>";
    if (const auto dot = base.rfind('.'); dot != std::string_view::npos && dot != 0) {
        const auto extension = base.substr(dot + 1);
        const bool plain = !extension.empty() && extension.size() <= 12 &&
                           std::all_of(extension.begin(), extension.end(), isAsciiAlnum);
        if (plain) {
            newBase = "<redacted>." + std::string(extension);
        }
    }
    return newBase + std::string(suffix);
}

} // namespace

const Identity& processIdentity() {
    static const Identity* const identity = [] {
        auto* id = new Identity;
        std::string home = platform::homeDirectory().string();
        while (home.size() > 1 && home.back() == '/') {
            home.pop_back();
        }
        // A home folder of "/" would turn every slash into "~".
        id->homeDirectoryPath = home == "/" ? "" : home;
        std::vector<char> buffer(16384);
        passwd entry{};
        passwd* found = nullptr;
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
            found->pw_name) {
            id->userName = found->pw_name;
        } else if (const char* user = std::getenv("USER")) {
            id->userName = user;
        }
        return id;
    }();
    return *identity;
}

const icu::RegexPattern& hexAddressPattern() {
    return *patterns().hexAddress;
}

std::string truncateForSanitize(std::string_view text) {
    if (text.size() <= maxSanitizeUTF8Bytes) {
        return std::string(text);
    }
    std::size_t cut = maxSanitizeUTF8Bytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    std::string out(text.substr(0, cut));
    out += truncationMarker;
    return out;
}

namespace {

// "%2F" (or "%2f") as the slash it stands for, so that a percent-encoded path ("%2Fhome%2Falice%2F…")
// meets the same rules as a plain one.
std::string decodedSlashes(std::string text) {
    if (text.find("%2F") == std::string::npos && text.find("%2f") == std::string::npos) {
        return text;
    }
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && text[i + 1] == '2' &&
            (text[i + 2] == 'F' || text[i + 2] == 'f')) {
            out += '/';
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The capped text, valid UTF-8. Only the first bytes of the input can reach the cap (a replaced
// invalid byte only grows), so the rest is never copied or checked.
std::string cappedValidUtf8(std::string_view text) {
    constexpr std::size_t longestScalar = 4;
    return truncateForSanitize(platform::repairedUtf8(text.substr(0, maxSanitizeUTF8Bytes + longestScalar)));
}

} // namespace

std::string sanitize(std::string_view text, bool preserveEmails) {
    return sanitize(text, preserveEmails, processIdentity());
}

namespace {

// The user's home folder (also percent-encoded) and other users' homes become "~".
std::string redactedHomes(std::string text, const Identity& identity) {
    const std::string& home = identity.homeDirectoryPath;
    if (!home.empty() && text.find(home) != std::string::npos) {
        text = replacedComponents(text, home, "~");
    }
    if (!home.empty()) {
        const std::string encodedHome = percentEncodedURLPath(home);
        if (encodedHome != home && text.find(encodedHome) != std::string::npos) {
            text = replacedComponents(text, encodedHome, "~");
        }
    }
    if (text.find("/home/") != std::string::npos) {
        icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
        replaceAll(unicode, *patterns().otherUsersHome, u"~");
        text.clear();
        unicode.toUTF8String(text);
    }
    return text;
}

std::string redactedLoginName(std::string text, const Identity& identity) {
    const std::string& name = identity.userName;
    if (!name.empty() && name != "root" && name != "mobile" && text.find(name) != std::string::npos) {
        text = redactedUserName(text, name);
    }
    return text;
}

// E-mail addresses, credentials, secret keys, web tokens and IP addresses.
std::string redactedSecrets(std::string text, bool preserveEmails) {
    const Patterns& p = patterns();
    // The pattern steps run only when their cheap containment test passes, all on one UTF-16 copy.
    const bool mayHaveEmail =
        !preserveEmails && text.find('@') != std::string::npos && text.find('.') != std::string::npos;
    const bool mayHaveEncodedEmail =
        !preserveEmails && text.find('.') != std::string::npos && (text.find("%40") != std::string::npos);
    const bool mayHaveURLCredential =
        text.find("://") != std::string::npos && text.find('@') != std::string::npos;
    // Each credential pattern needs its keyword; case-insensitive matching can also meet non-ASCII
    // case variants, and \s also matches non-ASCII spaces, so a text with non-ASCII characters
    // always runs the patterns.
    const bool nonAscii = std::any_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; });
    std::array<bool, 4> credentialKeyword{};
    for (std::size_t k = 0; k < credentialKeywords.size(); ++k) {
        credentialKeyword[k] = nonAscii || containsCaseless(text, credentialKeywords[k]);
    }
    const bool anyKeyword =
        std::find(credentialKeyword.begin(), credentialKeyword.end(), true) != credentialKeyword.end();
    const bool mayHaveSeparator = nonAscii || text.find_first_of(" :=\t\n\r\f\v") != std::string::npos;
    const bool mayHaveCredential = mayHaveSeparator && anyKeyword;
    const bool mayHaveSecretWord = nonAscii || containsCaseless(text, "amz") ||
                                   containsCaseless(text, "goog") || containsCaseless(text, "session") ||
                                   containsCaseless(text, "secret") || containsCaseless(text, "signature");
    const bool mayHaveHeader =
        nonAscii || containsCaseless(text, "authorization") || containsCaseless(text, "cookie");
    const bool mayHaveQuotedCredential = text.find('"') != std::string::npos &&
                                         text.find(':') != std::string::npos &&
                                         (anyKeyword || mayHaveHeader || mayHaveSecretWord);
    const bool mayHaveToken = text.find("eyJ") != std::string::npos || text.find("sk-") != std::string::npos;
    // An IPv4 address needs three dots and a digit; no earlier step adds either.
    const bool mayHaveIPv4 =
        countUpTo(text, '.', 3) == 3 && text.find_first_of("0123456789") != std::string::npos;
    const bool mayHaveIPv6 =
        text.find("::") != std::string::npos || std::count(text.begin(), text.end(), ':') >= 7;
    const bool mayHaveIPv6WithIPv4 = mayHaveIPv4 && countUpTo(text, ':', 2) == 2;
    const bool mayHaveURL = text.find("://") != std::string::npos;
    const bool mayHaveNamedValue = text.find_first_of(":=") != std::string::npos;
    const bool mayHaveQuery =
        text.find('=') != std::string::npos && text.find_first_of("?&;") != std::string::npos;
    const bool mayHaveNamedSecret = mayHaveNamedValue && mayHaveSecretWord;
    const bool mayHaveHostKeyword =
        mayHaveNamedValue && text.find('.') != std::string::npos &&
        (nonAscii || containsCaseless(text, "host") || containsCaseless(text, "server") ||
         containsCaseless(text, "peer") || containsCaseless(text, "domain"));
    const bool mayHaveUNC = text.find("\\\\") != std::string::npos;
    const bool mayHavePhone = precedesDigit(text, '+') || precedesDigit(text, '(') ||
                              containsCaseless(text, "tel") || containsCaseless(text, "phone") ||
                              containsCaseless(text, "mobile") || containsCaseless(text, "fax");
    const bool mayHaveMAC = countUpTo(text, ':', 5) == 5 || countUpTo(text, '-', 5) == 5;
    if (!mayHaveEmail && !mayHaveEncodedEmail && !mayHaveURLCredential && !mayHaveCredential &&
        !mayHaveQuotedCredential && !mayHaveToken && !mayHaveIPv4 && !mayHaveIPv6 && !mayHaveURL &&
        !mayHaveHeader && !mayHaveQuery && !mayHaveNamedSecret && !mayHaveHostKeyword && !mayHaveUNC &&
        !mayHavePhone && !mayHaveMAC) {
        return text;
    }
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    // Whole header values and query values first: the patterns below then meet only their stand-in.
    if (mayHaveHeader) {
        replaceAll(unicode, *p.authorization, u"$1[REDACTED]");
        replaceAll(unicode, *p.cookie, u"$1[REDACTED]");
    }
    if (mayHaveQuery) {
        replaceAll(unicode, *p.queryParameter, u"$1[REDACTED]");
    }
    if (mayHaveNamedSecret) {
        replaceAll(unicode, *p.namedSecret, u"$1[REDACTED]");
    }
    if (mayHaveUNC) {
        replaceAll(unicode, *p.uncPath, u"\\\\\\\\[HOST_REDACTED]\\\\[REDACTED]");
    }
    if (mayHavePhone) {
        replaceAll(unicode, *p.phone, u"$1[PHONE_REDACTED]");
    }
    // Before IPv6, which would take no six-pair address but must not meet one half redacted.
    if (mayHaveMAC) {
        replaceAll(unicode, *p.mac, u"[MAC_REDACTED]");
    }
    // Before e-mail addresses: "user:password@host" must not lose only its last part.
    if (mayHaveURLCredential) {
        replaceAll(unicode, *p.urlCredential, u"$1[REDACTED]@");
    }
    if (mayHaveEmail) {
        replaceAll(unicode, *p.email, u"[EMAIL_REDACTED]");
    }
    if (mayHaveEncodedEmail) {
        replaceAll(unicode, *p.percentEncodedEmail, u"[EMAIL_REDACTED]");
    }
    if (mayHaveQuotedCredential) {
        replaceAll(unicode, *p.quotedCredential, u"$1[REDACTED]");
    }
    if (mayHaveCredential) {
        for (std::size_t k = 0; k < p.credentials.size(); ++k) {
            if (credentialKeyword[k]) {
                replaceAll(unicode, *p.credentials[k], u"$1[REDACTED]");
            }
        }
    }
    if (contains(unicode, u"eyJ") && containsAny(unicode, u".")) {
        replaceAll(unicode, *p.webToken, u"[REDACTED]");
    }
    if (contains(unicode, u"sk-")) {
        replaceAll(unicode, *p.secretKey, u"[REDACTED]");
    }
    if (mayHaveIPv6WithIPv4) {
        replaceAll(unicode, *p.ipv6WithIPv4, u"[IP_REDACTED]");
    }
    if (mayHaveIPv6) {
        replaceAll(unicode, *p.ipv6, u"[IP_REDACTED]");
    }
    if (mayHaveIPv4) {
        redactIPv4(unicode);
    }
    // Host names after the addresses: a URL whose host was an address keeps its "[IP_REDACTED]".
    if (mayHaveURL) {
        replaceAll(unicode, *p.urlHost, u"$1[HOST_REDACTED]");
    }
    if (mayHaveHostKeyword) {
        replaceAll(unicode, *p.hostAfterKeyword, u"$1[HOST_REDACTED]");
    }
    text.clear();
    unicode.toUTF8String(text);
    return text;
}

} // namespace

std::string sanitize(std::string_view input, bool preserveEmails, const Identity& identity) {
    if (input.empty()) {
        return {};
    }
    return redactedLoginName(
        redactedSecrets(redactedHomes(decodedSlashes(cappedValidUtf8(input)), identity), preserveEmails),
        identity);
}

std::string sanitizeCrashAndLogs(std::string_view text, bool preserveEmails) {
    return sanitizeCrashAndLogs(text, preserveEmails, processIdentity());
}

// The login name is replaced last: its "<user>" would end a path early, leaving the rest of a path
// such as "/media/name/label/file" or "~/name/file" readable, or hide a URL's user part.
std::string sanitizeCrashAndLogs(std::string_view text, bool preserveEmails, const Identity& identity) {
    if (text.empty()) {
        return {};
    }
    std::string cleaned =
        redactedSecrets(redactedHomes(decodedSlashes(cappedValidUtf8(text)), identity), preserveEmails);
    std::string_view prefix;
    if (cleaned.find("~/") != std::string::npos || findMount(cleaned, 0, prefix) != std::string::npos) {
        cleaned = redactPathsInText(cleaned, Orvanta::config());
    }
    return redactedLoginName(std::move(cleaned), identity);
}

std::string redactPathComponents(std::string_view path) {
    if (path.empty()) {
        return {};
    }
    auto parts = splitComponents(path);
    if (std::all_of(parts.begin(), parts.end(), [](std::string_view part) { return part.empty(); })) {
        return std::string(path);
    }
    const bool endsWithSlash = path.back() == '/';
    std::string out;
    out.reserve(path.size() + 16);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            out += '/';
        }
        if (parts[i].empty()) {
            continue;
        }
        const bool isFileName = !endsWithSlash && i + 1 == parts.size();
        out += isFileName ? redactedFileName(parts[i]) : "<redacted>";
    }
    return out;
}

std::string redactPathsInText(std::string_view text, const OrvantaConfig& config) {
    std::string_view prefix;
    if (text.find("~/") == std::string_view::npos && findMount(text, 0, prefix) == std::string_view::npos) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    // The next occurrence of each marker, found again only once the scan has passed it, so that the
    // whole scan stays one forward pass.
    NextOccurrence home{text, "~/"};
    std::array<NextOccurrence, mountPrefixes.size()> mounts{NextOccurrence{text, mountPrefixes[0]},
                                                            NextOccurrence{text, mountPrefixes[1]},
                                                            NextOccurrence{text, mountPrefixes[2]}};
    NextOccurrence lineBreak{text, "\n", "\r"};
    NextOccurrence doubleQuote{text, "\""};
    NextOccurrence singleQuote{text, "'"};
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t homeAt = home.from(pos);
        std::string_view mount;
        std::size_t mountAt = std::string_view::npos;
        for (std::size_t k = 0; k < mounts.size(); ++k) {
            if (const auto at = mounts[k].from(pos); at < mountAt) {
                mountAt = at;
                mount = mountPrefixes[k];
            }
        }
        const std::size_t home = homeAt;
        if (home == std::string_view::npos && mountAt == std::string_view::npos) {
            out.append(text.substr(pos));
            break;
        }
        const bool isHome = home < mountAt;
        const std::size_t start = isHome ? home : mountAt;
        if (isHome && start > 0) {
            const char before = text[start - 1];
            if (isAsciiAlnum(before) || before == '_' || before == '-') {
                out.append(text.substr(pos, start + 1 - pos));
                pos = start + 1;
                continue;
            }
        }
        out.append(text.substr(pos, start - pos));

        std::size_t lookBefore = start;
        if (text.substr(0, start).ends_with("file://")) {
            lookBefore = start - 7;
        }
        std::optional<char> quote;
        if (lookBefore > 0 && (text[lookBefore - 1] == '"' || text[lookBefore - 1] == '\'')) {
            const char q = text[lookBefore - 1];
            const auto closing = (q == '"' ? doubleQuote : singleQuote).from(start);
            if (closing != std::string_view::npos && closing < lineBreak.from(start)) {
                quote = q;
            }
        }

        if (!isHome) {
            const std::size_t body = start + mount.size();
            const std::size_t end = pathEndIndex(text, body, quote);
            const std::string_view volumePath = text.substr(body, end - body);
            out += mount;
            if (const auto system = volumePath.find("/System/"); system != std::string_view::npos) {
                out += "<redacted>";
                out += volumePath.substr(system);
            } else {
                out += redactPathComponents(volumePath);
            }
            pos = end;
            continue;
        }

        const std::size_t body = start + 2;
        const std::string_view rest = text.substr(body);
        const std::string* safe = nullptr;
        for (const auto& entry : config.safeAppSubpaths) {
            if (!entry.empty() && rest.starts_with(entry) &&
                (rest.size() == entry.size() || rest[entry.size()] == '/' ||
                 isTerminator(rest[entry.size()]))) {
                safe = &entry;
                break;
            }
        }
        if (!safe) {
            const std::size_t end = pathEndIndex(text, body, quote);
            out += "~/";
            out += redactPathComponents(text.substr(body, end - body));
            pos = end;
            continue;
        }
        out += "~/";
        out += *safe;
        pos = body + safe->size();
        if (pos == text.size() || text[pos] != '/') {
            continue;
        }
        const std::size_t remainderStart = pos + 1;
        const std::size_t end = pathEndIndex(text, remainderStart, quote);
        const std::string_view remainder = text.substr(remainderStart, end - remainderStart);
        const auto slash = remainder.find('/');
        const std::string first(remainder.substr(0, slash));
        out += '/';
        if (climbsOut(remainder)) {
            out += redactPathComponents(remainder); // ".." leaves the application's folder
        } else if (!config.redactedUserSubfolders.contains(first)) {
            out += remainder;
        } else {
            out += first;
            if (slash != std::string_view::npos) {
                out += '/';
                out += redactPathComponents(remainder.substr(slash + 1));
            }
        }
        pos = end;
    }
    return out;
}

std::string sanitizePath(std::string_view path, bool preserveFileName) {
    return sanitizePath(path, preserveFileName, processIdentity());
}

std::string sanitizePath(std::string_view path, bool preserveFileName, const Identity& identity) {
    if (path.empty()) {
        return {};
    }
    const OrvantaConfig config = Orvanta::config();
    std::string p = decodedSlashes(cappedValidUtf8(path));
    const std::string& home = identity.homeDirectoryPath;
    if (!home.empty() && p.starts_with(home) && (p.size() == home.size() || p[home.size()] == '/')) {
        p = "~" + p.substr(home.size());
    } else if (const std::size_t homes = p.starts_with("/home/") ? 6 : p.starts_with("/var/home/") ? 10 : 0) {
        const auto slash = p.find('/', homes);
        p = slash == std::string::npos ? "~" : "~" + p.substr(slash);
    }
    if (preserveFileName) {
        return sanitize(p, true, identity);
    }
    if (p == "~") {
        return p; // a home folder alone
    }
    if (p.starts_with("~/")) {
        const std::string_view rel = std::string_view(p).substr(2);
        // A path that climbs out with ".." is no path of the application's folders.
        for (const auto& entry : climbsOut(rel) ? std::vector<std::string>{} : config.safeAppSubpaths) {
            if (rel == entry) {
                return p;
            }
            if (rel.starts_with(entry + "/")) {
                const auto after = rel.substr(entry.size() + 1);
                const std::string component(after.substr(0, after.find('/')));
                if (!config.redactedUserSubfolders.contains(component)) {
                    return p;
                }
            }
        }
        const std::size_t n = nonEmptyComponents(rel);
        return n > 1 ? "~/" + redactedFolders(n - 1) + "/" + lastPartOf(rel) : "~/" + lastPartOf(rel);
    }
    if (const auto mount = mountPrefixOf(p); !mount.empty()) {
        const std::string_view rest = std::string_view(p).substr(mount.size());
        if (const auto system = rest.find("/System/"); system != std::string_view::npos) {
            return std::string(mount) + "<redacted>" + std::string(rest.substr(system));
        }
        const std::size_t n = nonEmptyComponents(rest);
        return n > 1 ? std::string(mount) + redactedFolders(n - 1) + "/" + lastPartOf(rest)
                     : std::string(mount) + "<redacted>";
    }
    std::string s = sanitize(p, true, identity);
    while (s.size() > 1 && s.back() == '/') {
        s.pop_back();
    }
    const auto slash = s.rfind('/');
    std::string folder = slash == std::string::npos ? "." : s.substr(0, slash);
    if (folder.empty() || folder == "/") {
        folder.clear(); // the root folder: "/[item]", not "//[item]"
    }
    return folder + "/" + lastPartOf(s);
}

} // namespace PrivacySanitizer
