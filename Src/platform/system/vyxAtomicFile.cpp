#include "platform/system/vyxAtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/system/vyxPathResolver.h"
#include "platform/system/vyxSystem.h"

namespace vyxPlatform {

namespace {

bool Fail(const std::string& target, const char* what, int error) {
    SystemLog("Could not write \"" + target + "\": " + what + " (" + std::strerror(error) + ")");
    return false;
}

// Writing through a symbolic link replaces the file it points at, not the link.
std::string FollowLink(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string out(real);
    std::free(real);
    return out;
}

// The mode a new file would get, or the existing target's mode, so that replacing a file keeps its
// permissions (mkstemp creates 0600).
mode_t TargetMode(const std::string& target) {
    struct stat st;
    if (::stat(target.c_str(), &st) == 0) return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool WriteAllTo(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool CAtomicFile::Write(const std::string& path, const std::string& data) {
    if (path.empty()) {
        SystemLog("Could not write a file: empty path");
        return false;
    }
    const std::string resolved = CPathResolver::Resolve(path);
    if (resolved.empty()) return false;   // a script's path leading out of its folder, refused and logged
    const std::string target = FollowLink(resolved);
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.empty()) {
        SystemLog("Could not write \"" + target + "\": not a file name");
        return false;
    }

    std::string temp = folder + "." + name + ".tmpXXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return Fail(target, "cannot create a temporary file", errno);

    const auto abandon = [&](const char* what) {
        const int error = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return Fail(target, what, error);
    };
    if (!WriteAllTo(fd, data)) return abandon("write failed");
    if (::fchmod(fd, TargetMode(target)) != 0) return abandon("cannot set permissions");
    if (::fsync(fd) != 0) return abandon("flush failed");
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return Fail(target, "close failed", error);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return Fail(target, "cannot replace the file", error);
    }
    // Make the rename itself durable; a failure here no longer endangers either version.
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace vyxPlatform
