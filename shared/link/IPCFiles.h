#pragma once

#include "platform/Files.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The link folder and its private files. Every file of the link except the lock files is written with
// writePrivateFileAtomically and read with readPrivateFile. File contents are carried as byte strings.
// The file primitives hold no lock and may be called from any thread.

// Largest private file, in bytes; the smallest is 1 byte.
inline constexpr std::uintmax_t kMaxPrivateFileBytes = 16u * 1024u * 1024u;

// The link folder (the caches folder). Resolved once per process: made private (0700), and the
// snapshot files of earlier versions are removed. Thread-safe.
std::filesystem::path ipcDirectoryURL();

std::filesystem::path snapshotFileURL();          // "studio_snapshot_v3.json"
std::filesystem::path snapshotSignatureFileURL(); // "studio_snapshot_v3.sig"
std::filesystem::path sessionKeyFileURL();        // "ipc_session_v1.key"
std::filesystem::path sessionKeyLockFileURL();    // "ipc_session_v1.lock"

// "ipc_spill" in the link folder, made private on every call.
std::filesystem::path spillDirectoryURL();

// Makes `dir` exist with mode 0700. An existing entry that is not a real directory owned by the
// user is left untouched.
using platform::ensurePrivateDirectory;

// Makes the target's folder private, then replaces `target` with `bytes` through the atomic write.
bool writePrivateFileAtomically(std::string_view bytes, const std::filesystem::path& target);

// The bytes of a regular file (not a link) owned by the user, 1 byte to 16 MiB long; none otherwise.
std::optional<std::string> readPrivateFile(const std::filesystem::path& file);

// 32 lowercase hexadecimal characters from the secure random source.
std::string makeIPCNonce();

// Milliseconds of the machine's monotonic clock, the same clock in every process.
std::int64_t uptimeMilliseconds();

// Lowercase hexadecimal text of `bytes`, two characters per byte.
std::string hexString(std::string_view bytes);

// SHA-256 of `bytes` as 64 lowercase hexadecimal characters.
std::string sha256Hex(std::string_view bytes);

// Fills `out` from the secure random source; false when the source fails.
bool secureRandomBytes(unsigned char* out, std::size_t count);
