#pragma once

#include "shared/kit/OrvantaConfig.h"

#include <cstddef>
#include <string>
#include <string_view>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

// Removes personal data from texts before the kit writes them to disk or sends them: the home
// folder and login name, other users' home folders, e-mail addresses, credentials after a keyword,
// authorization and cookie headers, secret query values (OAuth codes, keys, presigned URLs' fields),
// session keys, secret keys, web tokens, IP addresses (a dotted version after a version word such as
// "Update 1.2.3.4" stays), the hosts of URLs and of "host:"/"server=" names (localhost and
// 127.0.0.1 stay), network paths ("\\host\share"), phone numbers (international, with a bracketed
// area code, or after "tel"/"phone"), MAC addresses, and the folder and file names of paths inside free text
// (below the home folder and on removable media under /media, /run/media and /mnt), while paths
// under the application's own folders (the configuration's safe subpaths) stay readable.
//
// Every function is pure apart from the configuration copied at each call and may be called from
// any thread. Invalid UTF-8 in the input comes back as U+FFFD.
namespace PrivacySanitizer {

// Inputs longer than this (in UTF-8 bytes) are cut and end in "...[TRUNCATED]".
inline constexpr std::size_t maxSanitizeUTF8Bytes = 65536;

// Who the user is; taken once per process from the environment and the password database.
struct Identity {
    std::string homeDirectoryPath;
    std::string userName;
};
const Identity& processIdentity();

std::string sanitize(std::string_view text, bool preserveEmails);
std::string sanitize(std::string_view text, bool preserveEmails, const Identity& identity);

// sanitize, then the paths inside the text are redacted. The form for every log line and report.
std::string sanitizeCrashAndLogs(std::string_view text, bool preserveEmails);
std::string sanitizeCrashAndLogs(std::string_view text, bool preserveEmails, const Identity& identity);

// One file path: the home folder becomes "~", folders become "<redacted>" and the file name
// "[file]." + extension or "[item]", unless `preserveFileName` or the path is below a safe subpath.
std::string sanitizePath(std::string_view path, bool preserveFileName);
std::string sanitizePath(std::string_view path, bool preserveFileName, const Identity& identity);

// Finds instruction addresses ("0x" and hex digits). Compiled once; shared and read-only.
const icu::RegexPattern& hexAddressPattern();

// The steps, for the functions above and their tests.
std::string truncateForSanitize(std::string_view text);
std::string redactPathsInText(std::string_view text, const OrvantaConfig& config);
std::string redactPathComponents(std::string_view path);

} // namespace PrivacySanitizer
