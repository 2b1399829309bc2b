#pragma once

#include <cstdint>
#include <filesystem>

// The single-instance locks of the two programs: an exclusive advisory flock on a lock file,
// taken without waiting and held until the process ends. Any thread.
namespace platform {

// The result of one attempt at an instance lock.
struct InstanceLockOutcome {
    enum class Kind { acquired = 1, failed, busy };
    Kind kind = Kind::failed;
    // The open, locked descriptor when acquired; -1 otherwise.
    std::int32_t descriptor = -1;
    // The system error number of the open or the lock when failed; 0 otherwise.
    std::int32_t error = 0;

    static InstanceLockOutcome acquired(std::int32_t fd) { return {Kind::acquired, fd, 0}; }
    static InstanceLockOutcome failed(std::int32_t errorNumber) { return {Kind::failed, -1, errorNumber}; }
    static InstanceLockOutcome busy() { return {Kind::busy, -1, 0}; }
};

// One attempt that never waits. The folder is made (0700) when missing; the lock file is opened
// without following a link (a link at its path fails), close-on-exec, mode 0600. The content is
// never read or written.
InstanceLockOutcome acquireInstanceLock(const std::filesystem::path& lockURL);

} // namespace platform
