// Owns the program's one Lua state (LuaJIT with the Lua 4.0 compatibility layer) and runs script
// files and console lines in it.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>

#include "engine/vyxEngineObject.h"
#include "engine/vyxLogOnce.h"
#include "script/host/vyxLua4Compat.h"

struct lua_State;

// Chunk statuses as Lua 4.0 numbered them; the log lines use them.
enum ELuaChunkStatus : int {
    LUA_STATUS_OK = 0,
    LUA_STATUS_RUNTIME = 1,
    LUA_STATUS_FILE = 2,
    LUA_STATUS_SYNTAX = 3,
    LUA_STATUS_MEMORY = 4,
    LUA_STATUS_ERRERR = 5,
};

class CScriptHost : public CEngineObject {
public:
    CScriptHost();
    ~CScriptHost() override;
    CScriptHost(const CScriptHost&) = delete;
    CScriptHost& operator=(const CScriptHost&) = delete;

    lua_State* GetLuaState() const { return m_state; }
    void SetGlobalNumber(const char* name, float value);
    float GetGlobalNumber(const char* name);

    // Runs a chunk from memory (source text, or LuaJIT bytecode where `form` allows it) and logs
    // its status, a failure with Lua's message (a script's file and line, a console line's text);
    // returns the status (numbers as above). Without a chunk name it is a "Generic script".
    int RunBuffer(CEngine* engine, const char* text, size_t size, const char* chunkName,
                  CLua4Compat::EChunkForm form = CLua4Compat::EChunkForm::Source);

    // Calls the global function `name` with the `nargs` values on top of the stack, protected.
    // The function and arguments are removed; on success `nresults` results are left on the stack
    // (adjusted with nils). A missing function or an error leaves nothing and returns false; an
    // error is logged with Lua's message, each message once (a hook fails again every frame).
    bool CallGlobal(const char* name, int nargs, int nresults);
    // The same, telling a function that is not there from a call that failed.
    enum class ECall { Done, Missing, Failed };
    ECall CallGlobalChecked(const char* name, int nargs, int nresults);
    // The same on `L`, the host's state or one of its coroutines: a script function that calls
    // back calls back on the state that called it.
    bool CallGlobal(lua_State* L, const char* name, int nargs, int nresults);
    // Calls the game's `main`; its failure is always logged.
    ECall CallMain();
    // The hooks that take one number (OnKeyDn, OnBtnDown, ...).
    bool CallGlobalWithNumber(const char* name, double value);
    // The global function `name` with these numbers, looked up before they are pushed: most
    // objects have no function for most of their events, every frame.
    ECall CallGlobalWithNumbers(const char* name, std::initializer_list<double> values);
    // Keeps the string `name` alive in Lua for the state's life: a name looked up every frame is
    // then found, not made and collected again each time.
    void KeepName(const std::string& name);

    bool OnEvict() override { return true; }
    bool OnReset(IDirect3DDevice8*, CEngine*) override { return true; }
    bool InitialUpdate(CEngine*, CLevel*) override { return true; }
    bool Update(CEngine*) override { return true; }
    int Render(IDirect3DDevice8*, CEngine*) override { return 0; }
    int Command(CEngine* engine, int status, void* argument) override;

private:
    // Runs the chunk; logs its status unless `quiet` (a line the console's own commands handle).
    int RunChunk(const char* text, size_t size, const char* chunkName, bool quiet, CLua4Compat::EChunkForm form);
    // A call of `main` is the outermost one, and its failure is logged every time; any other call is
    // a callback, one level deeper (CCallNesting), whose failures are logged once each.
    ECall Call(lua_State* L, const char* name, int nargs, int nresults, bool main);
    // The call itself: the function found under its `nargs` arguments on top of the stack.
    ECall CallFound(lua_State* L, const char* name, int nargs, int nresults, bool main);
    void LogCallError(const char* name, const char* message, bool once);
    static void ReportFinalizerError(void* host, const char* message);

    lua_State* m_state = nullptr;
    CLogOnce m_loggedCallErrors;
};
