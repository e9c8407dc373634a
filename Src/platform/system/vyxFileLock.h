// An advisory lock that processes take on a lock file around a read-modify-write of a shared file,
// so that two writers at once lose nothing. The lock goes with the object, or with the process.
#pragma once

#include <string>

namespace vyxPlatform {

class CFileLock {
public:
    // Opens the lock file through the resolver (made when missing, its folder must exist; a link is
    // not followed) and waits for the lock.
    explicit CFileLock(const std::string& path);
    ~CFileLock();
    CFileLock(const CFileLock&) = delete;
    CFileLock& operator=(const CFileLock&) = delete;

    // False when the lock file could not be opened or locked (errno tells why).
    bool IsHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

}  // namespace vyxPlatform
