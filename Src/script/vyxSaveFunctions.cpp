// Serialize and SerializeFile: the game's save stores, a store of string pairs and a list of whole
// file snapshots, each written to and read from its own kind of file.
#include <algorithm>
#include <array>
#include <string>

#include "engine/vyxScene.h"
#include "engine/vyxStringUtil.h"
#include "platform/system/vyxPathScope.h"
#include "platform/system/vyxSystem.h"
#include "script/host/vyxScriptArgs.h"
#include "script/vyxSaveFunctions.h"
#include "script/vyxScriptFunctions.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace vyxLib {

namespace {

// Folder name used both to open the engine's path scope and as the directory to create.
constexpr const char* kSavedGames = "SavedGames";

// The command's number in its table (table order), or -1.
template <size_t N>
int CommandIndex(lua_State* L, const std::array<const char*, N>& table) {
    // Lowercased before lookup, so "Write", "WRITE" and "write" all give index 0. luaL_checkstring
    // raises a Lua error when the first argument is missing or not a string.
    const std::string command = ToLower(luaL_checkstring(L, 1));
    const auto found = std::find(table.begin(), table.end(), command);
    return found == table.end() ? -1 : static_cast<int>(found - table.begin());
}

}  // namespace

// Function-local static: built on first use and shared by every Serialize call until the program
// exits.
CSerializeStore& SerializeStore() {
    static CSerializeStore store;
    return store;
}

CFileSnapshots& FileSnapshots() {
    static CFileSnapshots snapshots;
    return snapshots;
}

// SerializeFile's clear command calls this, so the "clear" command and any other caller empty the
// same snapshot list.
void ClearFileSnapshots() { FileSnapshots().Clear(); }

void MakeSavedGamesFolder() {
    // `own` keeps the engine path scope for SavedGames open until the function returns, so
    // CreateDirectory runs inside it.
    const auto own = vyxPlatform::CPathScope::Engine(kSavedGames);
    vyxPlatform::CreateDirectory(kSavedGames);
}

int VYX_Serialize(lua_State* L) {
    static constexpr std::array<const char*, 5> kCommands = {"write", "read", "fetch", "finalize", "clear"};
    // Looked up before the engine check, so a bad first argument raises a Lua error even when
    // there is no engine.
    const int command = CommandIndex(L, kCommands);
    if (!GetEngine()) return 0;
    CSerializeStore& store = SerializeStore();
    // Cases follow kCommands order: reordering that table remaps the commands. An unknown command
    // gives -1 and falls to default, returning nothing.
    switch (command) {
        case 0: store.Write(ScriptOptText(L, 2, ""), ScriptOptText(L, 3, "")); return 0;
        case 1: {
            const std::string value = store.Read(ScriptOptString(L, 2));
            lua_pushlstring(L, value.data(), value.size());
            return 1;
        }
        case 2: return PushFlag(L, store.Load(ScriptOptString(L, 2)));
        case 3:
            // The folder is made before every save, so a first save still finds its directory.
            MakeSavedGamesFolder();
            return PushFlag(L, store.Save(ScriptOptString(L, 2)));
        case 4: store.Clear(); return 0;
        default: return 0;
    }
}

int VYX_SerializeFile(lua_State* L) {
    static constexpr std::array<const char*, 5> kCommands = {"store", "restore", "fetch", "finalize", "clear"};
    const int command = CommandIndex(L, kCommands);
    if (!GetEngine()) return 0;
    CFileSnapshots& snapshots = FileSnapshots();
    switch (command) {
        case 0: snapshots.Store(ScriptOptString(L, 2)); return 0;
        // Restore takes a number (default 0), not a path; the flag pushed is its result.
        case 1: return PushFlag(L, snapshots.Restore(ScriptOptInt(L, 2, 0)));
        case 2: return PushFlag(L, snapshots.Load(ScriptOptString(L, 2)));
        case 3:
            MakeSavedGamesFolder();
            return PushFlag(L, snapshots.Save(ScriptOptString(L, 2)));
        case 4: ClearFileSnapshots(); return 0;
        default: return 0;
    }
}

// Names the two globals; RegisterGlobals keeps pointers to these entries, which is why the vector
// is a function-local static.
const std::vector<ScriptFunction>& SaveScriptFunctions() {
    static const std::vector<ScriptFunction> functions = {
        {"Serialize", VYX_Serialize},
        {"SerializeFile", VYX_SerializeFile},
    };
    return functions;
}

}  // namespace vyxLib
