#include "shared/link/IPCFiles.h"

#include "platform/Folders.h"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cerrno>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool ownedDirectory(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == getuid();
}

std::string fallbackNonce() {
    // A random UUID stands in when the generator fails; its 32 hexadecimal digits.
    std::random_device device;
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
        std::filesystem::remove(dir / "studio_snapshot_v2.json", ec);
        std::filesystem::remove(dir / "studio_snapshot_v1.json", ec);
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
    std::filesystem::path dir = ipcDirectoryURL() / "ipc_spill";
    ensurePrivateDirectory(dir);
    return dir;
}

void ensurePrivateDirectory(const std::filesystem::path& dir) {
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0) {
        platform::createPrivateDirectories(dir);
    }
    if (lstat(dir.c_str(), &st) != 0 || !ownedDirectory(st)) {
        return;
    }
    int fd = open(dir.c_str(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    fchmod(fd, 0700);
    close(fd);
}

bool writePrivateFileAtomically(std::string_view bytes, const std::filesystem::path& target) {
    ensurePrivateDirectory(target.parent_path());
    std::random_device device;
    std::filesystem::path temporary =
        target.parent_path() / ("." + target.filename().string() + ".tmp." + std::to_string(getpid()) + "." +
                                std::to_string(static_cast<std::uint32_t>(device())));
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            fchmod(fd, 0600);
            close(fd);
            unlink(temporary.c_str());
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    fchmod(fd, 0600);
    close(fd);
    if (rename(temporary.c_str(), target.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::optional<std::string> readPrivateFile(const std::filesystem::path& file) {
    // Non-blocking, so that a named pipe in the file's place is refused below instead of hanging the open.
    int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid() || st.st_size < 1 ||
        static_cast<std::uintmax_t>(st.st_size) > kMaxPrivateFileBytes) {
        close(fd);
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            close(fd);
            return std::nullopt;
        }
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    return bytes;
}

bool secureRandomBytes(unsigned char* out, std::size_t count) {
    return RAND_bytes(out, static_cast<int>(count)) == 1;
}

std::string makeIPCNonce() {
    unsigned char raw[16];
    if (!secureRandomBytes(raw, sizeof raw)) {
        return fallbackNonce();
    }
    return hexString(std::string_view(reinterpret_cast<const char*>(raw), sizeof raw));
}

std::int64_t uptimeMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    double seconds = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    return static_cast<std::int64_t>(std::llround(seconds * 1000.0));
}

std::string hexString(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 0xF]);
    }
    return out;
}

std::string sha256Hex(std::string_view bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    return hexString(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}
