#include "script/host/vyxScriptHost.h"

#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <lua.hpp>

#include "engine/vyxCommandArgs.h"
#include "engine/vyxLog.h"
#include "files/vyxVirtualFile.h"
#include "script/host/vyxCallNesting.h"
#include "script/host/vyxLua4Compat.h"
#include "script/host/vyxLuaFinalizers.h"

namespace {

constexpr const char* kGenericChunk = "Generic script";
constexpr int kStackSlots = 4096;
constexpr const char* kKeptNames = "pelagon.keptNames";   // registry field
// Larger "scripts" are not scripts; refusing them keeps a stray file from exhausting memory.
constexpr long kMaxScriptSize = 256L * 1024 * 1024;

// Every engine call into Lua is protected, so this only reports what should never happen.
int OnPanic(lua_State* L) {
    const char* message = lua_tostring(L, -1);
    vyxLib::LogPrint("Lua panic: %s", message ? message : "(no message)");
    return 0;
}

struct SGlobalNumber {
    const char* name;
    lua_Number value;
};

// Global access may run a script's metamethods, so it happens inside lua_cpcall.
int SetGlobalProtected(lua_State* L) {
    const auto* global = static_cast<const SGlobalNumber*>(lua_touserdata(L, 1));
    lua_pushnumber(L, global->value);
    lua_setglobal(L, global->name);
    return 0;
}

int GetGlobalProtected(lua_State* L) {
    auto* global = static_cast<SGlobalNumber*>(lua_touserdata(L, 1));
    lua_getglobal(L, global->name);
    global->value = lua_tonumber(L, -1);
    return 0;
}

int GetGlobalByName(lua_State* L) {
    lua_getglobal(L, lua_tostring(L, 1));
    return 1;
}

// "scripts\main.lua" -> "scripts\main.luab"; only a dot in the file name starts an extension.
std::string PrecompiledName(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    const size_t separator = name.find_last_of("/\\");
    const bool hasExtension = dot != std::string::npos && (separator == std::string::npos || dot > separator);
    return (hasExtension ? name.substr(0, dot) : name) + ".luab";
}

enum class EScriptFile { Missing, Empty, Loaded };

// The script or, failing that, its precompiled form, through the virtual file system; `opened` is
// the name that was read.
EScriptFile ReadScriptFile(const std::string& name, std::string& data, std::string& opened) {
    opened = name;
    CVirtualFile* file = CVirtualFile::Open(name.c_str(), "rb");
    if (!file) {
        opened = PrecompiledName(name);
        file = CVirtualFile::Open(opened.c_str(), "rb");
    }
    if (!file) return EScriptFile::Missing;
    long size = -1;
    if (CVirtualFile::Seek(file, 0, SEEK_END) == 0) size = CVirtualFile::Tell(file);
    if (size > kMaxScriptSize || size < 0 || CVirtualFile::Seek(file, 0, SEEK_SET) != 0) {
        CVirtualFile::Close(file);
        return EScriptFile::Missing;
    }
    data.assign(static_cast<size_t>(size), '\0');
    data.resize(size ? CVirtualFile::Read(data.data(), 1, data.size(), file) : 0);
    CVirtualFile::Close(file);
    return data.empty() ? EScriptFile::Empty : EScriptFile::Loaded;
}

}  // namespace

CScriptHost::CScriptHost() {
    m_state = luaL_newstate();
    if (!m_state) {
        vyxLib::LogPrint("Unable to create the Lua state");
        throw std::bad_alloc();
    }
    lua_atpanic(m_state, OnPanic);
    lua_checkstack(m_state, kStackSlots);
    const auto openLibraries = [](lua_State* L) {
        CLua4Compat::OpenLibraries(L);
        CLuaFinalizers::SetReporter(L, &CScriptHost::ReportFinalizerError, lua_touserdata(L, 1));
        return 0;
    };
    if (lua_cpcall(m_state, openLibraries, this) != 0) {
        const char* message = lua_tostring(m_state, -1);
        vyxLib::LogPrint("Lua libraries failed to open: %s", message ? message : "(no message)");
        lua_settop(m_state, 0);
    }
}

CScriptHost::~CScriptHost() { lua_close(m_state); }

void CScriptHost::SetGlobalNumber(const char* name, float value) {
    if (!name) return;
    SGlobalNumber global{name, value};
    if (lua_cpcall(m_state, SetGlobalProtected, &global) != 0) lua_pop(m_state, 1);
}

float CScriptHost::GetGlobalNumber(const char* name) {
    if (!name) return 0.0f;
    SGlobalNumber global{name, 0};
    if (lua_cpcall(m_state, GetGlobalProtected, &global) != 0) {
        lua_pop(m_state, 1);
        return 0.0f;
    }
    return static_cast<float>(global.value);
}

int CScriptHost::RunBuffer(CEngine*, const char* text, size_t size, const char* chunkName, CLua4Compat::EChunkForm form) {
    return RunChunk(text, size, chunkName, false, form);
}

int CScriptHost::RunChunk(const char* text, size_t size, const char* chunkName, bool quiet, CLua4Compat::EChunkForm form) {
    const char* name = chunkName ? chunkName : kGenericChunk;
    // Lua names the place of an error after the chunk: a script by its file ("@" + name gives
    // "file:line:"), a console line by its own text.
    const std::string luaName = chunkName ? std::string("@") + chunkName : std::string(text ? text : "", size);
    const int status = CLua4Compat::DoBuffer(m_state, text, size, luaName.c_str(), form);
    // File, memory and handler errors are not logged.
    if (!quiet && status != LUA_STATUS_FILE) CLua4Compat::LogStatus(name, status, CLua4Compat::LastError().c_str());
    return status;
}

void CScriptHost::LogCallError(const char* name, const char* message, bool once) {
    // Each message once: a failing hook fails again at every frame.
    const std::string text = message ? message : "(error object is not a string)";
    if (once && !m_loggedCallErrors.First(text)) return;
    vyxLib::LogPrint("Err: Lua function %s failed: %s", name, text.c_str());
}

void CScriptHost::ReportFinalizerError(void* host, const char* message) {
    static_cast<CScriptHost*>(host)->LogCallError("__gc", message, true);
}

namespace {

// Pushes the global `name` and answers true; pushes nothing and answers false when it is nil or a
// metamethod of the globals raised.
bool PushGlobal(lua_State* L, const char* name) {
    if (lua_getmetatable(L, LUA_GLOBALSINDEX)) {
        // the globals have metamethods that may raise: look the name up protected
        lua_pop(L, 1);
        lua_pushcfunction(L, GetGlobalByName);
        lua_pushstring(L, name);
        if (lua_pcall(L, 1, 1, 0) != 0) {
            lua_pop(L, 1);
            lua_pushnil(L);
        }
    } else {
        lua_getfield(L, LUA_GLOBALSINDEX, name);
    }
    if (!lua_isnil(L, -1)) return true;
    lua_pop(L, 1);
    return false;
}

}  // namespace

CScriptHost::ECall CScriptHost::Call(lua_State* L, const char* name, int nargs, int nresults, bool main) {
    if (nargs < 0 || nargs > lua_gettop(L)) return ECall::Failed;
    if (!name) {
        lua_pop(L, nargs);
        return ECall::Missing;
    }
    if (!PushGlobal(L, name)) {
        lua_pop(L, nargs);
        return ECall::Missing;
    }
    lua_insert(L, -(nargs + 1));
    return CallFound(L, name, nargs, nresults, main);
}

CScriptHost::ECall CScriptHost::CallFound(lua_State* L, const char* name, int nargs, int nresults, bool main) {
    std::optional<CCallNesting> callback;
    if (!main) callback.emplace();
    if (CLua4Compat::ProtectedCall(L, nargs, nresults) != 0) {
        LogCallError(name, lua_tostring(L, -1), !main);
        lua_pop(L, 1);
        return ECall::Failed;
    }
    return ECall::Done;
}

bool CScriptHost::CallGlobal(const char* name, int nargs, int nresults) {
    return CallGlobalChecked(name, nargs, nresults) == ECall::Done;
}

CScriptHost::ECall CScriptHost::CallGlobalChecked(const char* name, int nargs, int nresults) {
    return Call(m_state, name, nargs, nresults, false);
}

bool CScriptHost::CallGlobal(lua_State* L, const char* name, int nargs, int nresults) {
    return Call(L ? L : m_state, name, nargs, nresults, false) == ECall::Done;
}

CScriptHost::ECall CScriptHost::CallMain() { return Call(m_state, "main", 0, 0, true); }

bool CScriptHost::CallGlobalWithNumber(const char* name, double value) {
    return CallGlobalWithNumbers(name, {value}) == ECall::Done;
}

void CScriptHost::KeepName(const std::string& name) {
    if (!m_state) return;
    lua_getfield(m_state, LUA_REGISTRYINDEX, kKeptNames);
    if (!lua_istable(m_state, -1)) {
        lua_pop(m_state, 1);
        lua_newtable(m_state);
        lua_pushvalue(m_state, -1);
        lua_setfield(m_state, LUA_REGISTRYINDEX, kKeptNames);
    }
    lua_pushlstring(m_state, name.data(), name.size());
    lua_pushboolean(m_state, 1);
    lua_rawset(m_state, -3);
    lua_pop(m_state, 1);
}

CScriptHost::ECall CScriptHost::CallGlobalWithNumbers(const char* name, std::initializer_list<double> values) {
    if (!name || !PushGlobal(m_state, name)) return ECall::Missing;
    for (const double value : values) lua_pushnumber(m_state, value);
    return CallFound(m_state, name, static_cast<int>(values.size()), 0, false);
}

int CScriptHost::Command(CEngine* engine, int status, void* argument) {
    if (status != COMMAND_ARGS) return status;
    const auto* args = static_cast<const CCommandArgs*>(argument);
    if (!args || args->Empty()) return status;

    if (args->Count() >= 2 && args->Word(0) == "run") {
        const std::string& name = args->Word(1);
        std::string data, opened;
        switch (ReadScriptFile(name, data, opened)) {
            case EScriptFile::Missing: CLua4Compat::LogStatus(name, LUA_STATUS_FILE, nullptr); break;
            case EScriptFile::Empty: break;
            case EScriptFile::Loaded:
                RunBuffer(engine, data.data(), data.size(), name.c_str(), CLua4Compat::FormOfFile(opened));
                break;
        }
        return status;
    }

    // Every other line is offered to Lua as code, then to the script's console handler. A line of
    // the console's own commands is no code: its status is not logged. A line run by a line that
    // is run by a line ... ends where chunks nest too deeply.
    const CLua4Compat::CChunkNesting nesting;
    if (nesting.TooDeep()) {
        vyxLib::LogFailure("%s: unable to run: %s", kGenericChunk, CLua4Compat::kNestingMessage);
        return status;
    }
    const std::string line = args->Joined();
    RunChunk(line.data(), line.size(), nullptr, args->IsBuiltIn(), CLua4Compat::EChunkForm::Source);
    lua_pushlstring(m_state, line.data(), line.size());
    CallGlobal("OnConsoleCmd", 1, 0);
    return status;
}
