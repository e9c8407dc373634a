/*
 * Implements the registry calls over CRegistryStore. A key handle is a heap SRegistryKey that
 * holds the key's normalised path and the access that was asked for. The two roots are fixed
 * pointer values that RootName recognises and that are never dereferenced. Opening checks for the
 * key in a freshly loaded store, while creating adds it inside the store's locked Update. Queries
 * load the store again on every call and copy the value out, and sets rewrite the store through
 * Update. RegCloseKey deletes the handle.
 */
#include "platform/system/vyxRegistry.h"

#include <cstring>
#include <string>

#include "platform/system/vyxRegistryStore.h"
#include "platform/system/vyxSystem.h"

namespace vyxPlatform {

// The caller owns this from open or create until RegCloseKey deletes it.
struct SRegistryKey {
    std::string path;
    REGSAM access = 0;
};

namespace {

const char* RootName(HKEY root) {
    if (root == HKEY_LOCAL_MACHINE) return "HKEY_LOCAL_MACHINE";
    if (root == HKEY_CURRENT_USER) return "HKEY_CURRENT_USER";
    return nullptr;
}

// The key's full path: the root's name and the subkeys, joined by single '\'.
bool KeyPath(HKEY root, const char* subKey, std::string& out) {
    // Both '\' and '/' separate subkeys, and empty parts are dropped. For example,
    // HKEY_CURRENT_USER with "Software//Game\" gives "HKEY_CURRENT_USER\Software\Game".
    const char* rootName = RootName(root);
    if (!rootName) return false;
    out = rootName;
    const std::string sub = subKey ? subKey : "";
    size_t start = 0;
    // start may go one past the last separator so that the final part is still taken. A null or
    // empty subKey leaves only the root name.
    while (start <= sub.size()) {
        size_t end = sub.find_first_of("\\/", start);
        if (end == std::string::npos) end = sub.size();
        if (end > start) out += "\\" + sub.substr(start, end - start);
        start = end + 1;
    }
    return true;
}

// The store as it is on disk; false (logged) when it cannot be read, so that nothing writes over it.
bool LoadStore(CRegistryStore& store) {
    std::string error;
    const std::string path = CRegistryStore::DefaultPath();
    if (store.Load(path, error)) return true;
    SystemLog("Registry: \"" + path + "\" not used: " + error);
    return false;
}

LONG UpdateResult(CRegistryStore::EUpdate update) {
    switch (update) {
        case CRegistryStore::EUpdate::Done: return ERROR_SUCCESS;
        case CRegistryStore::EUpdate::TooLarge: return ERROR_NOT_ENOUGH_QUOTA;
        case CRegistryStore::EUpdate::Failed: break;
    }
    // Any outcome other than Done or TooLarge is reported as access denied.
    return ERROR_ACCESS_DENIED;
}

LONG OpenKey(HKEY root, const char* subKey, REGSAM access, HKEY* result, bool create, DWORD* disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::string path;
    if (!KeyPath(root, subKey, path)) return ERROR_INVALID_HANDLE;
    CRegistryStore store;
    bool exists = false;
    if (create) {
        // Update runs this on the store it loaded under the lock. Returning false when the key
        // already exists lets Update skip the write.
        const auto addKey = [&](CRegistryStore& locked) {
            exists = locked.FindKey(path) != nullptr;
            if (!exists) locked.FindOrAddKey(path);
            return !exists;
        };
        if (const LONG result = UpdateResult(store.Update(CRegistryStore::DefaultPath(), addKey)); result != ERROR_SUCCESS)
            return result;
    } else {
        if (!LoadStore(store)) return ERROR_ACCESS_DENIED;
        exists = store.FindKey(path) != nullptr;
        if (!exists) return ERROR_FILE_NOT_FOUND;
    }
    if (disposition) *disposition = exists ? 2u : 1u;   // opened existing / created new
    *result = new SRegistryKey{path, access};
    return ERROR_SUCCESS;
}

}  // namespace

LONG RegOpenKeyEx(HKEY root, const char* subKey, DWORD, REGSAM access, HKEY* result) {
    return OpenKey(root, subKey, access, result, false, nullptr);
}

LONG RegCreateKeyEx(HKEY root, const char* subKey, DWORD, char*, DWORD, REGSAM access, void*, HKEY* result,
                    DWORD* disposition) {
    return OpenKey(root, subKey, access, result, true, disposition);
}

LONG RegQueryValueEx(HKEY key, const char* name, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
    // A root passed where an opened key is expected is refused, since a root is not an
    // SRegistryKey.
    if (!key || RootName(key)) return ERROR_INVALID_HANDLE;
    if (!(key->access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    if (data && !size) return ERROR_INVALID_PARAMETER;
    CRegistryStore store;
    if (!LoadStore(store)) return ERROR_ACCESS_DENIED;
    CRegistryStore::Key* stored = store.FindKey(key->path);
    CRegistryStore::Value* value = stored ? CRegistryStore::FindValue(*stored, name ? name : "") : nullptr;
    if (!value) return ERROR_FILE_NOT_FOUND;
    if (type) *type = value->type;
    const DWORD needed = static_cast<DWORD>(value->data.size());
    // With data, *size is the caller's buffer length. If the buffer is too small, *size is
    // overwritten with the length needed and nothing is copied.
    if (data && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (data) std::memcpy(data, value->data.data(), needed);
    if (size) *size = needed;
    return ERROR_SUCCESS;
}

LONG RegSetValueEx(HKEY key, const char* name, DWORD, DWORD type, const BYTE* data, DWORD size) {
    if (!key || RootName(key)) return ERROR_INVALID_HANDLE;
    if (!(key->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    if (!data && size) return ERROR_INVALID_PARAMETER;
    const std::string valueName = name ? name : "";
    const auto setValue = [&](CRegistryStore& store) {
        // A key that is missing from the store at this point is added again here rather than
        // reported as an error.
        CRegistryStore::Key& stored = store.FindOrAddKey(key->path);
        CRegistryStore::Value* value = CRegistryStore::FindValue(stored, valueName);
        if (!value) {
            stored.values.push_back(CRegistryStore::Value{valueName, 0, {}});
            value = &stored.values.back();
        }
        value->type = type;
        // A null data pointer, allowed only with size 0, stores an empty value of the given type.
        if (data)
            value->data.assign(reinterpret_cast<const char*>(data), size);
        else
            value->data.clear();
        // The change always returns true, so each set rewrites the store file.
        return true;
    };
    CRegistryStore store;
    return UpdateResult(store.Update(CRegistryStore::DefaultPath(), setValue));
}

LONG RegCloseKey(HKEY key) {
    if (!key || RootName(key)) return ERROR_INVALID_HANDLE;
    delete key;
    return ERROR_SUCCESS;
}

}  // namespace vyxPlatform
