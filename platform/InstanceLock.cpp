#include "platform/InstanceLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

InstanceLockOutcome acquireInstanceLock(const std::filesystem::path& lockURL) {
    namespace fs = std::filesystem;
    const fs::path folder = lockURL.parent_path();
    std::error_code error;
    if (!fs::exists(fs::symlink_status(folder, error))) {
        fs::create_directories(folder, error);
    }
    ::chmod(folder.c_str(), 0700);
    const int fd = ::open(lockURL.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return InstanceLockOutcome::failed(errno);
    }
    ::fchmod(fd, 0600);
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        return InstanceLockOutcome::acquired(fd);
    }
    const int lockError = errno;
    ::close(fd);
    return lockError == EWOULDBLOCK ? InstanceLockOutcome::busy() : InstanceLockOutcome::failed(lockError);
}

} // namespace platform
