/*
 * Keeps the per-user registry as a list of keys, each holding named values with a type, and stores
 * it as one binary image. The image is kMagic, then a little-endian 32-bit key count, then for
 * each key a length-prefixed path and a value count. Each value is a length-prefixed name, a
 * 32-bit type and length-prefixed data. Parse rebuilds m_keys from the image, refusing any count
 * or length the remaining bytes cannot hold, and Encode writes it back. Update is the
 * read-modify-write path: it locks, reloads, applies the change and replaces the file atomically.
 */
#include "platform/system/vyxRegistryStore.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/system/vyxAtomicFile.h"
#include "platform/system/vyxFileLock.h"
#include "platform/system/vyxPathResolver.h"
#include "platform/system/vyxPathScope.h"
#include "platform/system/vyxSystem.h"

namespace vyxPlatform {

namespace {

void PutI32(std::string& out, std::uint32_t v) {
    const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 24)};
    out.append(bytes, 4);
}

void PutText(std::string& out, const std::string& text) {
    PutI32(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

// Reads the file image front to back; every take is checked against the bytes left.
class CReader {
public:
    explicit CReader(const std::string& bytes) : m_bytes(bytes) {}
    size_t Left() const { return m_bytes.size() - m_position; }
    bool U32(std::uint32_t& out) {
        if (Left() < 4) return false;
        const auto* p = reinterpret_cast<const unsigned char*>(m_bytes.data() + m_position);
        // p[3] is widened before the 24-bit shift because a byte of 0x80 or more, shifted as an
        // int, would overflow.
        out = p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
        m_position += 4;
        return true;
    }
    // A count of items of at least `minSize` bytes each that the bytes left can hold.
    bool Count(std::uint32_t& out, size_t minSize) { return U32(out) && out <= Left() / minSize; }
    bool Text(std::string& out) {
        std::uint32_t size;
        if (!U32(size) || size > Left()) return false;
        out.assign(m_bytes, m_position, size);
        m_position += size;
        return true;
    }
    bool Skip(size_t size) {
        if (size > Left()) return false;
        m_position += size;
        return true;
    }

private:
    const std::string& m_bytes;
    size_t m_position = 0;
};

bool SameName(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

bool MakeFolders(const std::string& folder) {
    // The search starts at index 1 so that an absolute path's leading '/' yields no empty part.
    // "/a/b" makes "/a" and then "/a/b", each with mode 0700, and a folder that already exists
    // counts as made.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

// The store's folder, made when missing; false (logged) when it cannot be.
bool MakeFolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    // An empty path, a path without '/' or a path directly under '/' gives false without a log
    // line.
    if (path.empty() || slash == std::string::npos || slash == 0) return false;
    if (MakeFolders(path.substr(0, slash))) return true;
    SystemLog("Registry: cannot make the folder of \"" + path + "\" (" + std::strerror(errno) + ")");
    return false;
}

}  // namespace

std::string CRegistryStore::DefaultPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME counts only when it is an absolute path. Otherwise HOME's .config folder is
    // used, and with neither variable set the path is empty, which Load refuses.
    if (config && *config == '/') return std::string(config) + "/pelagon/registry.dat";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.config/pelagon/registry.dat";
    return {};
}

std::string CRegistryStore::Encode() const {
    std::string out(kMagic, 8);
    PutI32(out, static_cast<std::uint32_t>(m_keys.size()));
    for (const Key& key : m_keys) {
        PutText(out, key.path);
        PutI32(out, static_cast<std::uint32_t>(key.values.size()));
        for (const Value& value : key.values) {
            PutText(out, value.name);
            PutI32(out, value.type);
            PutText(out, value.data);
        }
    }
    return out;
}

bool CRegistryStore::Parse(const std::string& bytes, std::string& error) {
    m_keys.clear();
    CReader in(bytes);
    std::uint32_t keyCount;
    // The magic is compared before anything is read; an image shorter than 8 bytes fails the
    // comparison.
    if (bytes.compare(0, 8, kMagic, 8) != 0 || !in.Skip(8)) return error = "not a registry file", false;
    if (!in.Count(keyCount, 8)) return error = "bad key count", false;
    for (std::uint32_t k = 0; k < keyCount; ++k) {
        Key key;
        std::uint32_t valueCount;
        if (!in.Text(key.path) || !in.Count(valueCount, 12)) return error = "bad key", false;
        for (std::uint32_t v = 0; v < valueCount; ++v) {
            Value value;
            if (!in.Text(value.name) || !in.U32(value.type) || !in.Text(value.data))
                return error = "bad value", false;
            key.values.push_back(std::move(value));
        }
        m_keys.push_back(std::move(key));
    }
    if (in.Left() != 0) return error = "bytes after the last key", false;
    return true;
}

bool CRegistryStore::Load(const std::string& path, std::string& error) {
    const auto own = CPathScope::User();
    m_keys.clear();
    if (path.empty()) return error = "no configuration folder (neither XDG_CONFIG_HOME nor HOME is set)", false;
    // A missing file means an empty store, not an error.
    if (!CPathResolver::Exists(path)) return true;
    std::string bytes;
    if (!CPathResolver::ReadAll(path, bytes)) return error = "cannot be read", false;
    return Parse(bytes, error);
}

bool CRegistryStore::Save(const std::string& path) const {
    const auto own = CPathScope::User();
    return MakeFolderOf(path) && CAtomicFile::Write(path, Encode());
}

CRegistryStore::EUpdate CRegistryStore::Update(const std::string& path,
                                                const std::function<bool(CRegistryStore&)>& change) {
    const auto own = CPathScope::User();
    // The folder must exist before the lock file beside the store can be made.
    if (!MakeFolderOf(path)) return EUpdate::Failed;
    const CFileLock lock(path + ".lock");
    if (!lock.IsHeld()) {
        SystemLog("Registry: cannot lock \"" + path + "\" (" + std::strerror(errno) + ")");
        return EUpdate::Failed;
    }
    std::string error;
    // Loading only once the lock is held means the change applies to what the last writer left, so
    // two writers do not drop each other's changes.
    if (!Load(path, error)) {
        SystemLog("Registry: \"" + path + "\" not used: " + error);
        return EUpdate::Failed;
    }
    // With a limit L, growing from L-10 to L+10 bytes is refused, while shrinking from L+100 to
    // L+50 is still written.
    const size_t before = Encode().size();
    // A change that returns false leaves the file untouched and still counts as done.
    if (!change(*this)) return EUpdate::Done;
    const std::string after = Encode();
    // A store already past the limit (written by an older engine) may still shrink.
    if (after.size() > kMaxFileSize && after.size() > before) {
        SystemLog("Registry: \"" + path + "\" would grow to " + std::to_string(after.size()) + " bytes, past " +
                  std::to_string(kMaxFileSize) + ": not written");
        return EUpdate::TooLarge;
    }
    return CAtomicFile::Write(path, after) ? EUpdate::Done : EUpdate::Failed;
}

CRegistryStore::Key* CRegistryStore::FindKey(const std::string& path) {
    for (Key& key : m_keys)
        if (SameName(key.path, path)) return &key;
    return nullptr;
}

CRegistryStore::Key& CRegistryStore::FindOrAddKey(const std::string& path) {
    if (Key* key = FindKey(path)) return *key;
    // push_back may move every Key, so pointers or references from earlier FindKey calls must not
    // be used after this.
    m_keys.push_back(Key{path, {}});
    return m_keys.back();
}

CRegistryStore::Value* CRegistryStore::FindValue(Key& key, const std::string& name) {
    for (Value& value : key.values)
        if (SameName(value.name, name)) return &value;
    return nullptr;
}

}  // namespace vyxPlatform
