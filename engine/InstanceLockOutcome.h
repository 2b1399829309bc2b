#pragma once

#include <cstdint>

// The result of one attempt at the engine's instance lock.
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
