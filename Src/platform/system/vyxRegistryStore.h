// The registry's keys and values as the system layer keeps them: one small file per user,
// "<XDG configuration folder>/pelagon/registry.dat", replaced whole at every change.
//
// File ("PLGREG1\n", all integers little-endian int32):
//   magic (8 bytes), key count, then per key: path length, path bytes (root name and subkeys joined
//   by '\', as "HKEY_LOCAL_MACHINE\Software\Pelagon3d"), value count, then per value: name length,
//   name bytes (empty: the key's default value), type, data size, data bytes.
// Key paths and value names compare without regard to ASCII case, as the registry's do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vyxPlatform {

class CRegistryStore {
public:
    struct Value {
        std::string name;
        std::uint32_t type = 0;
        std::string data;
    };
    struct Key {
        std::string path;
        std::vector<Value> values;
    };

    static constexpr char kMagic[9] = "PLGREG1\n";

    // The store's file: under $XDG_CONFIG_HOME, else $HOME/.config; empty when neither is set.
    static std::string DefaultPath();

    // Reads the file; a missing file is an empty store. False (and `error`) for a file that cannot
    // be read or is damaged: such a store is never written over.
    bool Load(const std::string& path, std::string& error);
    // Replaces the file atomically, making its folder first; false (logged) on failure.
    bool Save(const std::string& path) const;
    // The file's size that a change may not take it past: the store is shared by every game the
    // user plays, and each change rewrites it whole.
    static constexpr size_t kMaxFileSize = 1 << 20;

    // Reads the file, lets `change` alter the store and saves it when `change` answers true, all
    // under the lock beside the file (path + ".lock"), so that two engines writing at once lose
    // nothing. Failed (logged) when the store cannot be locked, read or saved; TooLarge (logged, the
    // file left as it was) when the change would make the file larger than kMaxFileSize and than it
    // was.
    enum class EUpdate { Done, Failed, TooLarge };
    EUpdate Update(const std::string& path, const std::function<bool(CRegistryStore&)>& change);

    // The file image and its reading; Parse checks every count and length against the bytes left.
    std::string Encode() const;
    bool Parse(const std::string& bytes, std::string& error);

    Key* FindKey(const std::string& path);
    Key& FindOrAddKey(const std::string& path);
    static Value* FindValue(Key& key, const std::string& name);
    const std::vector<Key>& Keys() const { return m_keys; }

private:
    std::vector<Key> m_keys;
};

}  // namespace vyxPlatform
