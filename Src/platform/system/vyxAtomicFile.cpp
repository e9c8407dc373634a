#include "platform/system/vyxAtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/system/vyxPathResolver.h"
#include "platform/system/vyxSystem.h"

namespace vyxPlatform {

namespace {

// mkstemp's six characters after the temporary name's prefix.
constexpr size_t kUniqueLength = 6;
constexpr int kTemporaryAttempts = 3;

bool FailWrite(const std::string& target, const char* what, int error) {
    SystemLog("Could not write \"" + target + "\": " + what + " (" + std::strerror(error) + ")");
    return false;
}

// Writing through a symbolic link replaces the file it points at, not the link (the resolver has
// admitted where it leads).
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
mode_t TargetMode(const struct stat* existing) {
    if (existing) return existing->st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool InGroup(gid_t group) {
    if (group == ::getegid()) return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[static_cast<size_t>(i)] == group) return true;
    return false;
}

// Whether the file's write bits let this user change it. The rename would replace even a file its
// owner made read-only; the super-user, whom the bits do not bind, is held to the owner's.
bool MayReplace(const struct stat& st) {
    const uid_t user = ::geteuid();
    if (user == 0 || st.st_uid == user) return (st.st_mode & S_IWUSR) != 0;
    if (InGroup(st.st_gid)) return (st.st_mode & S_IWGRP) != 0;
    return (st.st_mode & S_IWOTH) != 0;
}

std::string TemporaryPrefix(const std::string& name) { return "." + name + ".tmp"; }

bool IsTemporaryOf(const std::string& entry, const std::string& prefix) {
    if (entry.size() != prefix.size() + kUniqueLength || entry.compare(0, prefix.size(), prefix) != 0) return false;
    for (size_t i = prefix.size(); i < entry.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(entry[i]))) return false;
    return true;
}

// A writer holds its temporary file locked until the rename; one whose lock is free was left by a
// writer that died on the way (killed, or the machine went down) and is removed.
void RemoveStaleTemporaries(const std::string& folder, const std::string& name) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    const std::string prefix = TemporaryPrefix(name);
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTemporaryOf(entry->d_name, prefix)) continue;
        const std::string path = folder + entry->d_name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held, named;
        // The name must still be the file that was locked: nothing else is ever removed.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

// A new temporary file beside the target, locked; -1 (errno set) when none can be made.
int CreateTemporary(const std::string& folder, const std::string& name, std::string& temp) {
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        temp = folder + TemporaryPrefix(name) + std::string(kUniqueLength, 'X');
        const int fd = ::mkstemp(temp.data());
        if (fd < 0) return -1;
        struct stat st;
        // Another writer's sweep may have taken it for stale before the lock: then make another.
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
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
    // A path leading out of the game folder, links followed, or to the game's code: refused and logged.
    const std::string resolved = CPathResolver::ResolveWrite(path);
    if (resolved.empty()) return false;
    const std::string target = FollowLink(resolved);
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.empty()) {
        SystemLog("Could not write \"" + target + "\": not a file name");
        return false;
    }
    struct stat existing;
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && S_ISREG(existing.st_mode) && !MayReplace(existing))
        return FailWrite(target, "the file is read-only", EACCES);

    RemoveStaleTemporaries(folder, name);
    std::string temp;
    const int fd = CreateTemporary(folder, name, temp);
    if (fd < 0) return FailWrite(target, "cannot create a temporary file", errno);

    const auto abandon = [&](const char* what) {
        const int error = errno;
        ::unlink(temp.c_str());
        ::close(fd);
        return FailWrite(target, what, error);
    };
    if (!WriteAllTo(fd, data)) return abandon("write failed");
    // The replacement keeps the owner it replaces where the user may give it (the super-user may);
    // before the mode, which a change of owner can clear bits of.
    if (exists && (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()))
        (void)::fchown(fd, existing.st_uid, existing.st_gid);
    if (::fchmod(fd, TargetMode(exists ? &existing : nullptr)) != 0) return abandon("cannot set permissions");
    if (::fsync(fd) != 0) return abandon("flush failed");
    // Renamed while still locked, so that no sweep takes it for a dead writer's.
    if (::rename(temp.c_str(), target.c_str()) != 0) return abandon("cannot replace the file");
    ::close(fd);
    // Make the rename itself durable; a failure here no longer endangers either version.
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace vyxPlatform
