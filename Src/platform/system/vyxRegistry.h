// The registry calls the engine makes, shaped like their Windows namesakes, over the per-user store
// of vyxRegistryStore.h. Every call reads the store afresh; every change replaces its file whole,
// under the store's lock.
#pragma once

#include <cstdint>

#include "platform/window/vyxWindows.h"

namespace vyxPlatform {

struct SRegistryKey;
using HKEY = SRegistryKey*;
using REGSAM = DWORD;

// The predefined roots (the Windows numbers).
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002));

constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_NOT_ENOUGH_QUOTA = 1816;   // the store would grow past its limit

constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Opens an existing key; ERROR_FILE_NOT_FOUND when it was never created.
LONG RegOpenKeyEx(HKEY root, const char* subKey, DWORD options, REGSAM access, HKEY* result);
// Opens the key, creating it first when missing. `className` and `security` are not used.
LONG RegCreateKeyEx(HKEY root, const char* subKey, DWORD reserved, char* className, DWORD options, REGSAM access,
                    void* security, HKEY* result, DWORD* disposition);
// A null name is the key's default value. With a null `data` only the size is given back; a buffer
// smaller than the value gives ERROR_MORE_DATA with the size needed. Data is given back as stored:
// a text stored without its terminator comes back without one, so callers bound it by `size`.
LONG RegQueryValueEx(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
// ERROR_NOT_ENOUGH_QUOTA when the store would grow past CRegistryStore::kMaxFileSize (logged).
LONG RegSetValueEx(HKEY key, const char* name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegCloseKey(HKEY key);

}  // namespace vyxPlatform
