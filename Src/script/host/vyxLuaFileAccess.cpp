#include "script/host/vyxLuaFileAccess.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <lua.hpp>

#include "platform/system/vyxPathResolver.h"
#include "platform/system/vyxPathScope.h"
#include "platform/system/vyxSystem.h"
#include "script/host/vyxLua4Compat.h"

using vyxPlatform::CPathResolver;
using vyxPlatform::CPathScope;

namespace {


// How a library function reports a path it cannot use: io.open, os.remove and os.rename return nil,
// a message and an error number; io.lines, io.input and io.output raise an error.
enum class EFailure { Result, Error };

// Which path argument the function writes to (create, replace, rename onto).
enum class EWrites { None, First, FirstByMode, Second };

struct SPathFunction {
    const char* library;
    const char* name;
    const char* scope;   // the name the refusal line gives
    int paths;           // how many leading arguments are paths
    EFailure failure;
    EWrites writes;
};

constexpr SPathFunction kPathFunctions[] = {
    {"io", "open", "io.open", 1, EFailure::Result, EWrites::FirstByMode},
    {"io", "lines", "io.lines", 1, EFailure::Error, EWrites::None},
    {"io", "input", "io.input", 1, EFailure::Error, EWrites::None},
    {"io", "output", "io.output", 1, EFailure::Error, EWrites::First},
    {"os", "remove", "os.remove", 1, EFailure::Result, EWrites::None},
    {"os", "rename", "os.rename", 2, EFailure::Result, EWrites::Second},
};

// Whether argument `i` is a path the call writes to.
bool WritesArgument(lua_State* L, const SPathFunction& entry, int i) {
    switch (entry.writes) {
        case EWrites::None: return false;
        case EWrites::First: return i == 1;
        case EWrites::Second: return i == 2;
        case EWrites::FirstByMode: {
            const char* mode = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : "r";
            return i == 1 && std::strpbrk(mode, "wa+") != nullptr;
        }
    }
    return false;
}

// Calls the library function held as upvalue 1 with the arguments on the stack and returns its
// results. While it runs no hook, finalizer or error handler of the script's can run: any of them
// could take the function off the stack (debug.getinfo) and call it with a path nobody checked. Its
// error is raised again from here.
int CallLibraryFunction(lua_State* L) {
    const int nargs = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    const lua_Hook hook = lua_gethook(L);
    const int mask = lua_gethookmask(L), count = lua_gethookcount(L);
    lua_sethook(L, nullptr, 0, 0);
    const bool collecting = lua_gc(L, LUA_GCISRUNNING, 0) != 0;
    if (collecting) lua_gc(L, LUA_GCSTOP, 0);
    const int status = lua_pcall(L, nargs, LUA_MULTRET, 0);
    if (collecting) lua_gc(L, LUA_GCRESTART, 0);
    lua_sethook(L, hook, mask, count);
    if (status != 0) return lua_error(L);
    return lua_gettop(L);
}

// A library function whose path arguments go through the resolver first (upvalue 2: its entry in
// kPathFunctions). A refused path gets the function's own failure.
int ConfinedCall(lua_State* L) {
    const auto* entry = static_cast<const SPathFunction*>(lua_touserdata(L, lua_upvalueindex(2)));
    const auto scope = CPathScope::Script(entry->scope);
    for (int i = 1; i <= entry->paths && i <= lua_gettop(L); ++i) {
        if (lua_type(L, i) != LUA_TSTRING) continue;
        const std::string given = lua_tostring(L, i);
        const bool writes = WritesArgument(L, *entry, i);
        if (!(writes ? CPathResolver::AdmitsWrite(given) : CPathResolver::Admits(given))) {
            const bool outside = !writes || !CPathResolver::Admits(given);
            const std::string message =
                given + ": " + (outside ? CPathResolver::kOutsideReason : CPathResolver::kCodeReason);
            if (entry->failure == EFailure::Error) return luaL_argerror(L, i, message.c_str());
            lua_pushnil(L);
            lua_pushlstring(L, message.data(), message.size());
            lua_pushinteger(L, EACCES);
            return 3;
        }
        const std::string resolved = CPathResolver::Resolve(given);
        lua_pushlstring(L, resolved.data(), resolved.size());
        lua_replace(L, i);
    }
    return CallLibraryFunction(L);
}

// os.tmpname (and 4.0's tmpname): the name of a new empty file in the game folder, made there so that
// no other program can take the name between this call and the script's open.
int TemporaryName(lua_State* L) {
    const std::string name = vyxPlatform::CreateTemporaryFile();
    if (name.empty()) return luaL_error(L, "unable to generate a unique filename");
    lua_pushlstring(L, name.data(), name.size());
    return 1;
}

// io.tmpfile: a file opened "w+b" (by the library's own io.open, upvalue 1) whose name is gone at
// once, so that it vanishes when closed; made in the game folder.
int TemporaryFile(lua_State* L) {
    const std::string name = vyxPlatform::CreateTemporaryFile();
    if (name.empty()) {
        lua_pushnil(L);
        lua_pushstring(L, std::strerror(errno));
        lua_pushinteger(L, errno);
        return 3;
    }
    lua_settop(L, 0);
    lua_pushlstring(L, name.data(), name.size());
    lua_pushliteral(L, "w+b");
    const int results = CallLibraryFunction(L);
    std::remove(name.c_str());
    return results;
}

// Each "?" of `pattern` replaced by `name`.
std::string Substitute(const std::string& pattern, const std::string& name) {
    std::string out;
    for (char c : pattern) {
        if (c == '?') out += name;
        else out += c;
    }
    return out;
}

// The first file that `path` (templates separated by ';') names for `name` and that can be read,
// or empty; `tried` gathers the others as 5.1 lists them.
std::string SearchPath(const std::string& name, const std::string& path, std::string& tried) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(';', start);
        if (end == std::string::npos) end = path.size();
        const std::string pattern = path.substr(start, end - start);
        start = end + 1;
        if (pattern.empty()) continue;
        const std::string file = Substitute(pattern, name);
        if (FILE* f = CPathResolver::Open(file, "r")) {
            std::fclose(f);
            return file;
        }
        tried += "\n\tno file '" + file + "'";
    }
    return {};
}

// `name` with its dots as folder separators, as require looks modules up.
std::string ModuleFileName(const char* name) {
    std::string out(name);
    for (char& c : out)
        if (c == '.') c = '/';
    return out;
}

std::string PackagePath(lua_State* L) {
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "path");
    const char* path = lua_tostring(L, -1);
    if (!path) luaL_error(L, "'package.path' must be a string");
    const std::string out(path);
    lua_pop(L, 2);
    return out;
}

// require's searcher of Lua files over package.path (package.loaders[2]).
int SearchLuaFile(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    const auto scope = CPathScope::Script("require");
    std::string tried;
    const std::string file = SearchPath(ModuleFileName(name), PackagePath(L), tried);
    if (file.empty()) {
        lua_pushlstring(L, tried.data(), tried.size());
        return 1;
    }
    // A module is script text: a dumped chunk would be trusted by the loader.
    if (CLua4Compat::LoadFile(L, "require", file.c_str(), CLua4Compat::EChunkForm::Source) != 0)
        return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", name, file.c_str(), lua_tostring(L, -1));
    return 1;
}

// debug.getupvalue and debug.setupvalue for Lua functions; a C function's upvalues (the library's
// own functions among them) are not a script's to see or change.
int GetUpvalue(lua_State* L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    const int n = luaL_checkint(L, 2);
    if (lua_iscfunction(L, 1)) return 0;
    const char* name = lua_getupvalue(L, 1, n);
    if (!name) return 0;
    lua_pushstring(L, name);
    lua_insert(L, -2);
    return 2;
}

int SetUpvalue(lua_State* L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    const int n = luaL_checkint(L, 2);
    luaL_checkany(L, 3);
    if (lua_iscfunction(L, 1)) return 0;
    lua_settop(L, 3);
    const char* name = lua_setupvalue(L, 1, n);
    if (!name) return 0;
    lua_pushstring(L, name);
    return 1;
}

// library.field := f, with the library's old field as upvalue 1 when `wrap`.
void Replace(lua_State* L, const char* library, const char* field, lua_CFunction f, bool wrap) {
    lua_getglobal(L, library);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    if (wrap) {
        lua_getfield(L, -1, field);
        lua_pushcclosure(L, f, 1);
    } else {
        lua_pushcfunction(L, f);
    }
    lua_setfield(L, -2, field);
    lua_pop(L, 1);
}

}  // namespace

void CLuaFileAccess::Open(lua_State* L) {
    for (const SPathFunction& entry : kPathFunctions) {
        lua_getglobal(L, entry.library);
        lua_getfield(L, -1, entry.name);
        lua_pushlightuserdata(L, const_cast<SPathFunction*>(&entry));
        lua_pushcclosure(L, ConfinedCall, 2);
        lua_setfield(L, -2, entry.name);
        lua_pop(L, 1);
    }
    Replace(L, "os", "tmpname", TemporaryName, false);
    // io.tmpfile opens its file through the library's io.open, taken before it was confined.
    lua_getglobal(L, "io");
    lua_getfield(L, -1, "open");
    lua_getupvalue(L, -1, 1);
    lua_pushcclosure(L, TemporaryFile, 1);
    lua_setfield(L, -3, "tmpfile");
    lua_pop(L, 2);

    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaders");
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, SearchLuaFile);
        lua_rawseti(L, -2, 2);
    }
    lua_pop(L, 2);

    Replace(L, "debug", "getupvalue", GetUpvalue, false);
    Replace(L, "debug", "setupvalue", SetUpvalue, false);
}
