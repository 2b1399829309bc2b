/*
 * Names the link's files and wraps the platform, OpenSSL and clock calls behind private files,
 * nonces, digests and times. The path functions all go through the link folder, whose first use in
 * a process also prepares and cleans it. A nonce has the same length and alphabet whether it comes
 * from the secure source or the fallback.
 */
#include "shared/link/IPCFiles.h"

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Text.h"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cmath>
#include <ctime>
#include <random>

namespace {

std::string fallbackNonce() {
    // A random UUID stands in when the generator fails; its 32 hexadecimal digits.
    std::random_device device;
    // Each digit takes the low four bits of one draw, so 32 digits have the length of a normal
    // nonce.
    std::string out;
    static constexpr char digits[] = "0123456789abcdef";
    for (int i = 0; i < 32; ++i) {
        out.push_back(digits[device() & 0xF]);
    }
    return out;
}

} // namespace

std::filesystem::path ipcDirectoryURL() {
    // Kept for the life of the process (never destroyed, so the background writer may use it at exit).
    static const std::filesystem::path* folder = [] {
        std::filesystem::path dir = platform::cachesDirectory();
        ensurePrivateDirectory(dir);
        std::error_code ec;
        // The error_code form keeps a missing file or a failed removal from throwing, so the
        // folder is still returned.
        std::filesystem::remove(dir / "studio_snapshot_v2.json", ec);
        std::filesystem::remove(dir / "studio_snapshot_v1.json", ec);
        // Temporaries of writers that were killed before they could rename them.
        platform::sweepStaleTemporaries(dir);
        return new std::filesystem::path(std::move(dir));
    }();
    return *folder;
}

std::filesystem::path snapshotFileURL() {
    return ipcDirectoryURL() / "studio_snapshot_v3.json";
}
std::filesystem::path snapshotSignatureFileURL() {
    return ipcDirectoryURL() / "studio_snapshot_v3.sig";
}
std::filesystem::path sessionKeyFileURL() {
    return ipcDirectoryURL() / "ipc_session_v1.key";
}
std::filesystem::path sessionKeyLockFileURL() {
    return ipcDirectoryURL() / "ipc_session_v1.lock";
}

std::filesystem::path spillDirectoryURL() {
    // Checked on each call, so a folder removed while the process runs is made again.
    std::filesystem::path dir = ipcDirectoryURL() / "ipc_spill";
    ensurePrivateDirectory(dir);
    return dir;
}

bool writePrivateFileAtomically(std::string_view bytes, const std::filesystem::path& target) {
    ensurePrivateDirectory(target.parent_path());
    return platform::writeFileAtomically(target, bytes);
}

std::optional<std::string> readPrivateFile(const std::filesystem::path& file) {
    std::optional<std::string> bytes = platform::readFileBytes(file, kMaxPrivateFileBytes);
    // An empty file counts as unreadable, so callers never get an empty text.
    if (!bytes || bytes->empty()) {
        return std::nullopt;
    }
    return bytes;
}

bool secureRandomBytes(unsigned char* out, std::size_t count) {
    return RAND_bytes(out, static_cast<int>(count)) == 1;
}

std::string makeIPCNonce() {
    // 16 random bytes become 32 characters, within the 16 to 64 that verifyIPCEnvelope accepts.
    unsigned char raw[16];
    if (!secureRandomBytes(raw, sizeof raw)) {
        return fallbackNonce();
    }
    return hexString(std::string_view(reinterpret_cast<const char*>(raw), sizeof raw));
}

std::int64_t uptimeMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // 12 s and 345,600,000 ns make 12.3456 s, which is rounded to 12,346 ms.
    double seconds = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    return static_cast<std::int64_t>(std::llround(seconds * 1000.0));
}

std::string hexString(std::string_view bytes) {
    return platform::hexEncode(bytes);
}

std::string sha256Hex(std::string_view bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    return hexString(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}
