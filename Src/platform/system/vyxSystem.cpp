#include "platform/system/vyxSystem.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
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
