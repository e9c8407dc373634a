#include "platform/system/vyxFileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace vyxPlatform {

CFileLock::CFileLock(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    int result;
    do {
        result = ::flock(fd, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return;
    }
    m_fd = fd;
}

CFileLock::~CFileLock() {
    if (m_fd >= 0) ::close(m_fd);
}

}  // namespace vyxPlatform
