#include "platform/system/vyxPathResolver.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <unordered_map>

namespace vyxPlatform {

namespace {

// Folder listings for the case-insensitive match, kept while the folder shows no change (same
// device, inode and modification time), so that a lookup that misses the disk - every file read from
// an archive - costs a stat instead of a folder scan. File-system clocks are coarse: a listing taken
// within a second of the folder's last change may miss a change in the same tick, so such a listing
// is read again on its next use.
struct Listing {
    dev_t device;
    ino_t inode;
    timespec modified;
    timespec listedAt;
    std::unordered_map<std::string, std::string> names;   // lower case -> as on disk (first one wins)
};

constexpr size_t kMaxListings = 256;
constexpr time_t kRacySeconds = 1;

std::mutex g_listingsMutex;
std::unordered_map<std::string, Listing> g_listings;

std::string Lower(const std::string& text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// True when the listing was taken well after the folder's last change.
bool Settled(const Listing& l) {
    return l.listedAt.tv_sec - l.modified.tv_sec > kRacySeconds;
}

// The entry of `folder` that names `component` regardless of case; false when there is none.
bool FindInFolder(const std::string& folder, const std::string& component, std::string& match) {
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    std::lock_guard<std::mutex> lock(g_listingsMutex);
    auto it = g_listings.find(folder);
    const bool fresh = it != g_listings.end() && it->second.device == st.st_dev && it->second.inode == st.st_ino &&
                       SameTime(it->second.modified, st.st_mtim) && Settled(it->second);
    if (!fresh) {
        DIR* d = ::opendir(folder.c_str());
        if (!d) return false;
        if (g_listings.size() >= kMaxListings) g_listings.clear();
        Listing& listing = g_listings[folder];
        listing = Listing{st.st_dev, st.st_ino, st.st_mtim, {}, {}};
        ::clock_gettime(CLOCK_REALTIME, &listing.listedAt);
        while (dirent* e = ::readdir(d)) listing.names.emplace(Lower(e->d_name), e->d_name);
        ::closedir(d);
        it = g_listings.find(folder);
    }
    const auto found = it->second.names.find(Lower(component));
    if (found == it->second.names.end()) return false;
    match = found->second;
    return true;
}

// The entry of folder `dir` that names `component` regardless of case, or `component` itself.
// `found` tells whether the folder holds such an entry at all.
std::string MatchComponent(const std::string& dir, const std::string& component, bool& found) {
    const std::string exact = dir.empty() ? component : dir + "/" + component;
    struct stat st;
    found = ::lstat(exact.c_str(), &st) == 0;
    if (found) return component;
    std::string match;
    found = FindInFolder(dir.empty() ? "." : dir, component, match);
    return found ? match : component;
}

// The resolved path; `exists` is false when some component is not on disk.
std::string ResolvePath(std::string_view path, bool& exists) {
    std::string p(path);
    for (char& c : p)
        if (c == '\\') c = '/';
    while (p.size() >= 2 && p[0] == '.' && p[1] == '/') p.erase(0, 2);

    std::string out;
    size_t pos = 0;
    exists = true;   // below a component that is not on disk nothing is, so no more matching
    if (!p.empty() && p[0] == '/') {
        out.assign(1, '/');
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
        const bool keepAsIs = !exists || component == "." || component == "..";
        const std::string name = keepAsIs ? component : MatchComponent(dir, component, exists);
        if (!out.empty() && out.back() != '/') out += '/';
        out += name;
    }
    return out;
}

}  // namespace

std::string CPathResolver::Resolve(std::string_view path) {
    bool exists;
    return ResolvePath(path, exists);
}

FILE* CPathResolver::Open(std::string_view path, const char* mode) {
    bool exists;
    const std::string resolved = ResolvePath(path, exists);
    // Reading what is not on disk fails without asking the disk once more.
    if (!exists && mode && mode[0] == 'r') {
        errno = ENOENT;
        return nullptr;
    }
    return std::fopen(resolved.c_str(), mode);
}

bool CPathResolver::Exists(std::string_view path) {
    struct stat st;
    return ::stat(Resolve(path).c_str(), &st) == 0;
}

bool CPathResolver::IsDirectory(std::string_view path) {
    struct stat st;
    return ::stat(Resolve(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CPathResolver::IsRegularFile(std::string_view path) {
    struct stat st;
    return ::stat(Resolve(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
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
