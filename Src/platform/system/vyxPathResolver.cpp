#include "platform/system/vyxPathResolver.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "platform/system/vyxPathScope.h"
#include "platform/system/vyxSystem.h"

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

std::string LowerName(const std::string& text) {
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
        while (dirent* e = ::readdir(d)) listing.names.emplace(LowerName(e->d_name), e->d_name);
        ::closedir(d);
        it = g_listings.find(folder);
    }
    const auto found = it->second.names.find(LowerName(component));
    if (found == it->second.names.end()) return false;
    match = found->second;
    return true;
}

// The entry of folder `dir` that names `component` regardless of case, or `component` itself.
// `found` tells whether the folder holds such an entry at all, `link` whether it is a symbolic link.
std::string MatchComponent(const std::string& dir, const std::string& component, bool& found, bool& link) {
    const std::string exact = dir.empty() ? component : dir + "/" + component;
    struct stat st;
    found = ::lstat(exact.c_str(), &st) == 0;
    if (found) {
        link = S_ISLNK(st.st_mode);
        return component;
    }
    std::string match;
    found = FindInFolder(dir.empty() ? "." : dir, component, match);
    if (!found) return component;
    link = ::lstat((dir.empty() ? match : dir + "/" + match).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    return match;
}

// The resolved path; `exists` is false when some component is not on disk, `link` tells whether a
// component on disk is a symbolic link.
std::string ResolvePath(std::string_view path, bool& exists, bool& link) {
    std::string p(path);
    for (char& c : p)
        if (c == '\\') c = '/';
    while (p.size() >= 2 && p[0] == '.' && p[1] == '/') p.erase(0, 2);

    std::string out;
    size_t pos = 0;
    exists = true;   // below a component that is not on disk nothing is, so no more matching
    link = false;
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
        bool isLink = false;
        const std::string name = keepAsIs ? component : MatchComponent(dir, component, exists, isLink);
        link = link || isLink;
        if (!out.empty() && out.back() != '/') out += '/';
        out += name;
    }
    return out;
}

// Where the system would land walking `path` (relative) from the real folder `base`: ".." goes up
// from where the walk stands, every link is followed, also one to nowhere (a write through it creates
// its target), and below a missing component nothing is a link. False when links loop.
bool WalkFrom(const std::string& base, const std::string& path, std::string& out) {
    std::deque<std::string> pending;
    const auto push = [&pending](const std::string& text, bool front) {
        std::deque<std::string> parts;
        size_t pos = 0;
        while (pos <= text.size()) {
            size_t next = text.find('/', pos);
            if (next == std::string::npos) next = text.size();
            if (next > pos) parts.push_back(text.substr(pos, next - pos));
            pos = next + 1;
        }
        pending.insert(front ? pending.begin() : pending.end(), parts.begin(), parts.end());
    };
    push(path, false);
    std::string at = base;
    bool onDisk = true;
    int links = 0;
    while (!pending.empty()) {
        const std::string component = pending.front();
        pending.pop_front();
        if (component == ".") continue;
        if (component == "..") {
            const size_t slash = at.rfind('/');
            at.erase(slash == 0 ? 1 : slash);
            continue;
        }
        const std::string next = at == "/" ? "/" + component : at + "/" + component;
        struct stat st;
        if (!onDisk || ::lstat(next.c_str(), &st) != 0) {
            onDisk = false;
            at = next;
            continue;
        }
        if (!S_ISLNK(st.st_mode)) {
            at = next;
            continue;
        }
        if (++links > 40) return false;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(next.c_str(), target, sizeof target - 1);
        if (n <= 0) return false;
        target[n] = '\0';
        if (target[0] == '/') at = "/";
        push(target, true);
    }
    out = at;
    return true;
}

// A path as the resolver sees it: resolved, and what its walk met on disk.
struct SResolved {
    std::string path;
    bool exists = false;   // every component is on disk
    bool link = false;     // a component on disk is a symbolic link
};

SResolved ResolveFully(std::string_view path) {
    SResolved r;
    r.path = ResolvePath(path, r.exists, r.link);
    return r;
}

bool HasDotDot(const std::string& path) {
    for (size_t pos = 0; pos <= path.size();) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos) next = path.size();
        if (path.compare(pos, next - pos, "..") == 0 && next - pos == 2) return true;
        pos = next + 1;
    }
    return false;
}

// Whether the resolved path `r` (of `given`) lands inside the game folder once walked as the system
// would from there; from the root for an absolute path, which only `admitAbsolute` lets in. A drive
// letter, an empty path and links that loop never land inside. `target`, when asked, is where it
// lands.
bool LandsInside(std::string_view given, const SResolved& r, bool admitAbsolute, std::string* target = nullptr) {
    const bool drive = given.size() >= 2 && given[1] == ':' && std::isalpha(static_cast<unsigned char>(given[0]));
    const bool absolute = !r.path.empty() && r.path.front() == '/';
    if (r.path.empty() || drive || (absolute && !admitAbsolute)) return false;
    // Without a link or ".." on the way, a relative path stays below the folder.
    if (!absolute && !r.link && !HasDotDot(r.path)) {
        if (target) *target = r.path;
        return true;
    }
    char* cwd = ::realpath(".", nullptr);
    if (!cwd) return false;
    const std::string base(cwd);
    std::free(cwd);
    std::string landed;
    if (!WalkFrom(absolute ? "/" : base, r.path, landed)) return false;
    if (target) *target = landed;
    return base == "/" || landed == base || landed.compare(0, base.size() + 1, base + "/") == 0;
}

bool HasExtension(std::string_view name, std::string_view extension) {
    return name.size() >= extension.size() &&
           ::strncasecmp(name.data() + name.size() - extension.size(), extension.data(), extension.size()) == 0;
}

void RefusePath(std::string_view path, const char* reason) {
    if (CPathScope::FirstRefusal())
        SystemLog(std::string(CPathScope::Name()) + ": \"" + std::string(path) + "\" refused: " + reason);
    errno = EACCES;
}

// The one check behind Admits, AdmitsWrite and every operation: `r` is the path as resolved.
bool Admit(std::string_view path, bool writing, SResolved& r) {
    r = ResolveFully(path);
    const CPathScope::EKind kind = CPathScope::Kind();
    // An empty path names nothing; the operation fails on it by itself.
    if (kind == CPathScope::EKind::User || path.empty()) return true;
    std::string target;
    if (!LandsInside(path, r, kind == CPathScope::EKind::Engine, &target)) {
        RefusePath(path, CPathResolver::kOutsideReason);
        return false;
    }
    // The system stops at a NUL byte, and so does the name looked at; where a write lands, links
    // followed, counts as much as the name written to.
    const auto named = [](std::string_view text) { return text.substr(0, text.find('\0')); };
    if (writing && (CPathResolver::IsCodeFile(named(path)) || CPathResolver::IsCodeFile(named(target)))) {
        RefusePath(path, CPathResolver::kCodeReason);
        return false;
    }
    return true;
}

}  // namespace

std::string CPathResolver::Resolve(std::string_view path) {
    SResolved r;
    return Admit(path, false, r) ? r.path : std::string();
}

bool CPathResolver::IsInsideGameFolder(std::string_view path) { return LandsInside(path, ResolveFully(path), false); }

bool CPathResolver::Admits(std::string_view path) {
    SResolved r;
    return Admit(path, false, r);
}

bool CPathResolver::AdmitsWrite(std::string_view path) {
    SResolved r;
    return Admit(path, true, r);
}

std::string CPathResolver::ResolveWrite(std::string_view path) {
    SResolved r;
    return Admit(path, true, r) ? r.path : std::string();
}

bool CPathResolver::IsPrecompiledName(std::string_view name) { return HasExtension(name, ".luab"); }

bool CPathResolver::IsCodeFile(std::string_view name) {
    return IsPrecompiledName(name) || HasExtension(name, ".pak") || HasExtension(name, ".zip");
}

FILE* CPathResolver::Open(std::string_view path, const char* mode) {
    const bool writing = mode && std::strpbrk(mode, "wa+");
    SResolved r;
    if (!Admit(path, writing, r)) return nullptr;
    const bool exists = r.exists;
    const std::string& resolved = r.path;
    // Reading what is not on disk fails without asking the disk once more.
    const bool reading = mode && mode[0] == 'r';
    if (!exists && reading) {
        errno = ENOENT;
        return nullptr;
    }
    // A folder or a device opens for reading too, and then has no size that a reader could use (and
    // a pipe would wait for a writer): such names are refused before they are opened, and what was
    // opened is checked once more.
    const auto refuse = [&path]() -> FILE* {
        SystemLog("\"" + std::string(path) + "\" is not a regular file: not read");
        errno = EISDIR;
        return nullptr;
    };
    struct stat st;
    if (reading && ::stat(resolved.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return refuse();
    FILE* f = std::fopen(resolved.c_str(), mode);
    if (f && reading && (::fstat(::fileno(f), &st) != 0 || !S_ISREG(st.st_mode))) {
        std::fclose(f);
        return refuse();
    }
    return f;
}

// A refused path resolves to nothing, which no system call finds.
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
    const std::string resolved = Resolve(path);
    return !resolved.empty() && std::remove(resolved.c_str()) == 0;
}

bool CPathResolver::Rename(std::string_view from, std::string_view to) {
    const std::string source = Resolve(from);
    const std::string target = source.empty() ? std::string() : ResolveWrite(to);
    return !target.empty() && std::rename(source.c_str(), target.c_str()) == 0;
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
