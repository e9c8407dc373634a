#include "platform/system/vyxFileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system/vyxPathResolver.h"

namespace vyxPlatform {

CFileLock::CFileLock(const std::string& path) {
    // Made like any file the engine writes, and never through a link: opening one would make its
    // target wherever it leads.
    const std::string resolved = CPathResolver::Resolve(path);
    if (resolved.empty()) return;
    const int fd = ::open(resolved.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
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
