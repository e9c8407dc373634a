// The machine around the game: settings, registry values, files and folders, the desktop wallpaper,
// text files read line by line, the display's modes and the mixer volumes.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine/vyxLog.h"
#include "engine/vyxScene.h"
#include "files/vyxVirtualFile.h"
#include "media/sound/vyxVolumeControl.h"
#include "platform/system/vyxAtomicFile.h"
#include "platform/system/vyxPathResolver.h"
#include "platform/system/vyxRegistry.h"
#include "platform/system/vyxSystem.h"
#include "platform/system/vyxWallpaper.h"
#include "screen/vyxConsole.h"
#include "script/host/vyxScriptArgs.h"
#include "script/host/vyxScriptHost.h"
#include "script/vyxSaveFunctions.h"
#include "script/vyxScriptFunctions.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace vyxLib {

namespace {

// The key under HKEY_LOCAL_MACHINE that both registry functions open.
constexpr const char* kRegistryKey = "Software\\Pelagon3d";
// Each registry read or write is tried at most this many times.
constexpr int kRegistryAttempts = 10;
// The size of the read buffer; ReadRegistry returns at most this many bytes, and fewer when a zero
// byte comes earlier.
constexpr DWORD kRegistryBuffer = 128;
// The longest text WriteRegistry stores: ReadRegistry gives back at most 127 bytes, and the store is
// shared by every game the user plays.
constexpr size_t kMaxRegistryValue = 4096;
// The buffer size handed to Gets for each line FetchFileLines reads.
constexpr int kLineBuffer = 16384;


// `name` inside `folder`; an empty folder is the current directory, as FileMove takes it.
std::string InFolder(const std::string& folder, const std::string& name) {
    // For example, folder "saves" and name "a.txt" give "saves/a.txt", while an empty folder gives
    // "a.txt".
    return folder.empty() ? name : folder + "/" + name;
}

// The part of a path after its last '\' or '/'.
std::string FileNameOf(const std::string& path) {
    // For example, "data\\maps/x.lua" gives "x.lua", and a path with no separator comes back
    // whole.
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Calls the global function `name` with the numbers, protected; results and errors are dropped.
void CallBack(CEngine& engine, const std::string& name, std::initializer_list<double> numbers) {
    lua_State* L = engine.GetScriptHost()->GetLuaState();
    // Pushes the numbers in order, so the callback receives them as its parameters from first to
    // last; they go on the host's own state, not the caller's.
    for (double n : numbers) lua_pushnumber(L, n);
    engine.GetScriptHost()->CallGlobal(name.c_str(), static_cast<int>(numbers.size()), 0);
}

// Returns the connected volume control, or null. The missing-control line is logged once per run,
// not on every call.
IVolumeControl* VolumeControl() {
    IVolumeControl* control = GetVolumeControl();
    static bool told = false;
    if (!control && !told) {
        told = true;
        LogPrint("Mixer: no volume control is connected; volumes stay as they are");
    }
    return control;
}

}  // namespace

int VYX_GetSetting(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    const std::string value = engine->GetConfig(ScriptOptString(L, 1));
    // The value is pushed with its length, so embedded zero bytes in it survive.
    lua_pushlstring(L, value.data(), value.size());
    return 1;
}

int VYX_SetSetting(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    const std::string key = ScriptOptString(L, 1), value = ScriptOptString(L, 2);
    engine->SetConfig(key, value);
    // A switch tested as the number it is: 0.5 saves.
    if (!(luaL_optnumber(L, 3, 0) > 0)) return 0;
    return PushFlag(L, engine->WriteConfigValue("OPTIONS", key, value));
}

int VYX_ReadRegistry(lua_State* L) {
    using namespace vyxPlatform;
    // A missing name is null, which RegQueryValueEx takes as the key's default value.
    const char* name = luaL_optstring(L, 1, nullptr);
    for (int attempt = 0; attempt < kRegistryAttempts; ++attempt) {
        HKEY key = nullptr;
        // A key that fails to open is retried. After kRegistryAttempts failures nothing is pushed
        // and the result count is 0, so the script receives nil.
        if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kRegistryKey, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
        BYTE buffer[kRegistryBuffer];
        DWORD size = sizeof buffer, type = 0;
        const LONG result = RegQueryValueEx(key, name, nullptr, &type, buffer, &size);
        // The key is closed before the query result is checked, so no attempt leaves it open.
        RegCloseKey(key);
        if (result != ERROR_SUCCESS) continue;
        // A value stored without its terminator ends with its size.
        const auto* text = reinterpret_cast<const char*>(buffer);
        // strnlen stops at the first zero byte or at `size`, whichever comes first; for example, a
        // 5-byte value "abcd" followed by a zero pushes 4 bytes.
        lua_pushlstring(L, text, strnlen(text, size));
        return 1;
    }
    return 0;
}

int VYX_WriteRegistry(lua_State* L) {
    using namespace vyxPlatform;
    const char* name = luaL_optstring(L, 1, nullptr);
    const char* value = luaL_optstring(L, 2, nullptr);
    if (!value) {
        LogPrint("WriteRegistry: no value given for [%s]; nothing written", name ? name : "");
        return 0;
    }
    const size_t length = std::strlen(value);
    if (length > kMaxRegistryValue) {
        LogPrint("WriteRegistry: the value for [%s] is %zu bytes, more than %zu; nothing written", name ? name : "",
                 length, kMaxRegistryValue);
        return 0;
    }
    // The size counts the terminating zero: "abc" is stored as 4 bytes.
    const DWORD size = static_cast<DWORD>(length + 1);
    // Other failures are retried. The loop ends after kRegistryAttempts tries either way, and the
    // function never returns a result.
    for (int attempt = 0; attempt < kRegistryAttempts; ++attempt) {
        HKEY key = nullptr;
        LONG result = RegCreateKeyEx(HKEY_LOCAL_MACHINE, kRegistryKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_ALL_ACCESS, nullptr, &key, nullptr);
        if (result == ERROR_SUCCESS) {
            result = RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), size);
            RegCloseKey(key);
        }
        // A full store stays full however often it is asked (its line is logged once).
        if (result == ERROR_SUCCESS || result == ERROR_NOT_ENOUGH_QUOTA) break;
    }
    return 0;
}

int VYX_FileExist(lua_State* L) {
    const std::string path = ScriptOptString(L, 1);
    bool exists = false;
    // A path counts as existing only when it is a regular file that also opens for reading; a
    // folder or an unreadable file gives false.
    if (vyxPlatform::CPathResolver::IsRegularFile(path))
        if (FILE* f = vyxPlatform::CPathResolver::Open(path, "rb")) {
            exists = true;
            std::fclose(f);
        }
    return PushFlag(L, exists);
}

int VYX_CreateDirectory(lua_State* L) {
    vyxPlatform::CreateDirectory(ScriptOptString(L, 1));
    return 0;
}

int VYX_FileSave(lua_State* L) {
    const std::string path = ScriptOptString(L, 1), text = ScriptOptString(L, 2);
    // MakeSavedGamesFolder runs before every write, and a newline is appended, so "abc" is stored
    // as "abc\n". CAtomicFile::Write's result is pushed.
    MakeSavedGamesFolder();
    return PushFlag(L, vyxPlatform::CAtomicFile::Write(path, text + "\n"));
}

// FileRemove, FileMove and SetDesktopWallpaper take their names relative to the current directory,
// which is where the resolver starts.
int VYX_FileRemove(lua_State* L) {
    const std::string path = ScriptOptString(L, 1);
    // A folder is never passed to Remove. Any other path is, and Remove's result is not checked.
    if (!vyxPlatform::CPathResolver::IsDirectory(path)) vyxPlatform::CPathResolver::Remove(path);
    return 0;
}

int VYX_FileMove(lua_State* L) {
    const std::string source = ScriptOptString(L, 1), folder = ScriptOptString(L, 2);
    // The file keeps its name, so moving "a\\b.sav" into "old" targets "old/b.sav".
    vyxPlatform::MoveFile(source, InFolder(folder, FileNameOf(source)));
    return 0;
}

int VYX_SetDesktopWallpaper(lua_State* L) {
    return PushFlag(L, vyxPlatform::SetDesktopWallpaper(ScriptOptString(L, 1)));
}

// Each line goes to the callback on the calling state (a coroutine's own stack), one pushed and
// taken per line.
int VYX_FetchFileLines(lua_State* L) {
    const std::string path = ScriptOptString(L, 1), callback = ScriptOptString(L, 2);
    CEngine* engine = GetEngine();
    // Without an engine no file is opened and the call returns, so `engine` is non-null inside the
    // loop.
    const CVirtualFilePtr file(engine ? CVirtualFile::Open(path.c_str(), "rt") : nullptr);
    if (!file) return 0;
    std::vector<char> buffer(kLineBuffer);
    while (CVirtualFile::Gets(buffer.data(), kLineBuffer, file.get())) {
        std::string line(buffer.data());
        // Only the last newline is cut, so "text\n" becomes "text", and a line without one is kept
        // as read.
        const size_t end = line.rfind('\n');
        if (end != std::string::npos) line.erase(end);
        // With no callback the file is still read to its end, but nothing is pushed.
        if (callback.empty()) continue;
        lua_pushlstring(L, line.data(), line.size());
        // CallGlobal is given the calling state L here, unlike CallBack, which pushes on the
        // host's own state.
        engine->GetScriptHost()->CallGlobal(L, callback.c_str(), 1, 0);
    }
    return 0;
}

int VYX_EnumVideoModes(lua_State* L) {
    const std::string callback = ScriptOptString(L, 1);
    CEngine* engine = GetEngine();
    IDirect3DDevice8* device = engine ? engine->GetDevice() : nullptr;
    IDirect3D8* d3d = nullptr;
    if (!device || FAILED(device->GetDirect3D(&d3d)) || !d3d) return 0;
    struct SSize {
        UINT width, height;
    };
    // Only these four sizes are reported, in the order they are first found among the adapter's
    // modes.
    std::vector<SSize> candidates = {{800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};
    std::vector<SSize> found;
    const UINT count = d3d->GetAdapterModeCount(0);
    // The scan stops early once every candidate has been found.
    for (UINT i = 0; i < count && !candidates.empty(); ++i) {
        D3DDISPLAYMODE mode;
        if (FAILED(d3d->EnumAdapterModes(0, i, &mode))) continue;
        for (auto c = candidates.begin(); c != candidates.end(); ++c)
            if (c->width == mode.Width && c->height == mode.Height) {
                found.push_back(*c);
                // Each size is removed at its first match, so modes that differ only in refresh
                // rate or format are reported once.
                candidates.erase(c);
                break;
            }
    }
    // The interface obtained from GetDirect3D is released before any callback runs.
    d3d->Release();
    if (callback.empty()) return 0;
    // Each call receives the index, the number of sizes found, the width and the height. If
    // 800×600 and 1024×768 are found, the calls are (0, 2, 800, 600) and then (1, 2, 1024, 768).
    for (size_t i = 0; i < found.size(); ++i)
        CallBack(*engine, callback, {static_cast<double>(i), static_cast<double>(found.size()),
                                     static_cast<double>(found[i].width), static_cast<double>(found[i].height)});
    return 0;
}

int VYX_SetMasterVolume(lua_State* L) {
    // Argument 1 defaults to 1. Without a control the value is ignored.
    const double fraction = luaL_optnumber(L, 1, 1);
    if (IVolumeControl* control = VolumeControl()) control->SetMasterVolume(fraction);
    return 0;
}

int VYX_SetCDVolume(lua_State* L) {
    // Like SetMasterVolume: the fraction defaults to 1 and is ignored when no control is
    // connected.
    const double fraction = luaL_optnumber(L, 1, 1);
    if (IVolumeControl* control = VolumeControl()) control->SetCDVolume(fraction);
    return 0;
}

// Built once on first call, like the other tables.
const std::vector<ScriptFunction>& SystemScriptFunctions() {
    static const std::vector<ScriptFunction> functions = {
        {"WriteRegistry", VYX_WriteRegistry},
        {"ReadRegistry", VYX_ReadRegistry},
        {"EnumVideoModes", VYX_EnumVideoModes},
        {"FileExist", VYX_FileExist},
        {"FileRemove", VYX_FileRemove},
        {"FileSave", VYX_FileSave},
        {"FileMove", VYX_FileMove},
        {"CreateDirectory", VYX_CreateDirectory},
        {"SetDesktopWallpaper", VYX_SetDesktopWallpaper},
        {"GetSetting", VYX_GetSetting},
        {"SetSetting", VYX_SetSetting},
        {"FetchFileLines", VYX_FetchFileLines},
        {"SetMasterVolume", VYX_SetMasterVolume},
        {"SetCDVolume", VYX_SetCDVolume},
    };
    return functions;
}

}  // namespace vyxLib
