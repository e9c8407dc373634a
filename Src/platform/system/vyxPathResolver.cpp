#include "platform/system/vyxPathResolver.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vyxPlatform {

namespace {

// The entry of folder `dir` that names `component` regardless of case, or `component` itself.
std::string MatchComponent(const std::string& dir, const std::string& component) {
    const std::string folder = dir.empty() ? "." : dir;
    const std::string exact = dir.empty() ? component : dir + "/" + component;
    struct stat st;
    if (::lstat(exact.c_str(), &st) == 0) return component;
    DIR* d = ::opendir(folder.c_str());
    if (!d) return component;
    std::string found = component;
    while (dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, component.c_str()) == 0) {
            found = e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

}  // namespace

std::string CPathResolver::Resolve(std::string_view path) {
    std::string p(path);
    for (char& c : p)
        if (c == '\\') c = '/';
    while (p.size() >= 2 && p[0] == '.' && p[1] == '/') p.erase(0, 2);

    std::string out;
    size_t pos = 0;
    if (!p.empty() && p[0] == '/') {
        out = "/";
        pos = 1;
    }
    while (pos <= p.size()) {
        size_t next = p.find('/', pos);
        if (next == std::string::npos) next = p.size();
        std::string component = p.substr(pos, next - pos);
        pos = next + 1;
        if (component.empty()) continue;
        std::string dir = out;
        if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        const bool keepAsIs = component == "." || component == "..";
        const std::string name = keepAsIs ? component : MatchComponent(dir, component);
        if (!out.empty() && out.back() != '/') out += '/';
        out += name;
    }
    return out;
}

FILE* CPathResolver::Open(std::string_view path, const char* mode) {
    return std::fopen(Resolve(path).c_str(), mode);
}

bool CPathResolver::Exists(std::string_view path) {
    struct stat st;
    return ::stat(Resolve(path).c_str(), &st) == 0;
}

bool CPathResolver::IsDirectory(std::string_view path) {
    struct stat st;
    return ::stat(Resolve(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CPathResolver::Remove(std::string_view path) {
    return std::remove(Resolve(path).c_str()) == 0;
}

bool CPathResolver::Rename(std::string_view from, std::string_view to) {
    return std::rename(Resolve(from).c_str(), Resolve(to).c_str()) == 0;
}

bool CPathResolver::ReadAll(std::string_view path, std::string& out) {
    FILE* f = Open(path, "rb");
    if (!f) return false;
    out.clear();
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

}  // namespace vyxPlatform
