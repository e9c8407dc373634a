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
#include "platform/system/vyxPathScope.h"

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
    if (path.empty() || !CPathResolver::Admits(path)) return false;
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
    const std::string absolute = full.lexically_normal().string();
    if (CPathScope::Kind() == CPathScope::EKind::User) {
        out = CPathResolver::Resolve(absolute);
        return true;
    }
    // The path was admitted as given; its absolute form is the engine's own, refused under the same
    // name should it lead elsewhere.
    const auto own = CPathScope::Engine(CPathScope::Name());
    out = CPathResolver::Resolve(absolute);
    return !out.empty();
}

bool CreateDirectory(const std::string& path) {
    if (path.empty()) return false;
    const std::string resolved = CPathResolver::Resolve(path);
    return ::mkdir(resolved.c_str(), 0777) == 0 || (errno == EEXIST && CPathResolver::IsDirectory(resolved));
}

std::string CreateTemporaryFile() {
    std::string name = "lua_XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return {};
    ::close(fd);
    return name;
}

bool MoveFile(const std::string& from, const std::string& to) {
    const std::string source = CPathResolver::Resolve(from);
    const std::string target = source.empty() ? std::string() : CPathResolver::ResolveWrite(to);
    if (target.empty()) return false;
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
