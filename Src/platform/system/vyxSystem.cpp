#include "platform/system/vyxSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/system/vyxPathResolver.h"

namespace vyxPlatform {

namespace {

std::function<void(const std::string&)>& LogHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

}  // namespace

std::string GetCurrentDirectory() {
    std::vector<char> buffer(4096);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size())) return std::string(buffer.data());
        if (errno != ERANGE) return {};
        buffer.resize(buffer.size() * 2);
    }
}

bool GetFullPathName(const std::string& path, std::string& out) {
    if (path.empty()) return false;
    // Fold "." and ".." first, as Windows does without touching the disk, so that each remaining
    // component is matched in the folder it really lies in.
    std::string slashed = path;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    std::filesystem::path full(slashed);
    if (full.is_relative()) {
        const std::string cwd = GetCurrentDirectory();
        if (cwd.empty()) return false;
        full = std::filesystem::path(cwd) / full;
    }
    out = CPathResolver::Resolve(full.lexically_normal().string());
    return true;
}

bool IsInsideCurrentDirectory(const std::string& path) {
    std::string slashed = path;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    if (slashed.empty() || slashed.front() == '/') return false;
    for (const auto& component : std::filesystem::path(slashed))
        if (component == "..") return false;
    char* cwd = ::realpath(".", nullptr);
    if (!cwd) return false;
    const std::string base(cwd);
    std::free(cwd);
    // The deepest part of the path that exists, with every link on it followed, must stay inside.
    std::string probe = CPathResolver::Resolve(slashed);
    for (;;) {
        struct stat st;
        if (::lstat(probe.c_str(), &st) == 0) {
            char* real = ::realpath(probe.c_str(), nullptr);
            if (!real) return false;   // a link to nowhere
            const std::string target(real);
            std::free(real);
            return base == "/" || target == base || target.compare(0, base.size() + 1, base + "/") == 0;
        }
        const size_t slash = probe.rfind('/');
        if (slash == std::string::npos) return true;   // nothing of it exists yet: it will be made here
        probe.erase(slash);
    }
}

bool CreateDirectory(const std::string& path) {
    if (path.empty()) return false;
    const std::string resolved = CPathResolver::Resolve(path);
    return ::mkdir(resolved.c_str(), 0777) == 0 || (errno == EEXIST && CPathResolver::IsDirectory(resolved));
}

bool MoveFile(const std::string& from, const std::string& to) {
    const std::string source = CPathResolver::Resolve(from);
    const std::string target = CPathResolver::Resolve(to);
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename: look first.
    struct stat st;
    if (::lstat(target.c_str(), &st) == 0) return false;
    return std::rename(source.c_str(), target.c_str()) == 0;
}

void SetSystemLogHook(std::function<void(const std::string&)> hook) { LogHook() = std::move(hook); }

void SystemLog(const std::string& line) {
    if (const auto& hook = LogHook()) {
        hook(line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

}  // namespace vyxPlatform
