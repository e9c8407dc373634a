// The game's scripts are written for Lua 4.0; the engine runs LuaJIT (the Lua 5.1 API). This layer
// gives a 5.1 state the 4.0 library as globals and runs 4.0 source after rewriting the forms 5.1
// no longer knows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct lua_State;
struct luaL_Reg;

class CLua4Compat {
public:
    // Opens the 5.1 libraries a script may use (base, package without native loaders, table, io,
    // os, string, math, debug; no shell commands, and nothing LuaJIT adds: no ffi, no jit modules,
    // no preloaded modules, no functions of later Lua versions) and adds the 4.0 library:
    // base, string, math (degrees), the bit functions, the 4.0 I/O functions and the for-loop
    // helper of the source rewrite.
    static void OpenLibraries(lua_State* L);

    // 4.0 source forms rewritten to 5.1, lines kept. Precompiled chunks come back unchanged.
    static std::string TranslateSource(std::string_view source);

    // A 5.1 status (lua_pcall, luaL_loadbuffer) in 4.0's numbering.
    static int ToLua4Status(int status51);

    // What a chunk may be. LuaJIT's loader trusts bytecode (a few changed bytes of a dumped
    // function corrupt memory), so only the game's precompiled script files may hold it; text a
    // script builds or a data file holds is source.
    enum class EChunkForm { Source, SourceOrPrecompiled };
    // A script file's chunk: precompiled only when its name ends in ".luab", a file nothing the
    // game runs may write (CPathResolver::AdmitsWrite).
    static EChunkForm FormOfFile(std::string_view name);

    // 4.0's lua_dobuffer: translates source text, compiles and runs it protected; returns the 4.0
    // status and leaves the stack as it was. The error message is kept for LastError().
    static int DoBuffer(lua_State* L, const char* text, size_t size, const char* chunkName,
                        EChunkForm form = EChunkForm::Source);

    // Compiles a chunk (source rewritten, or bytecode where `form` allows it) and pushes the
    // function; on failure pushes the message instead. Returns the 5.1 status.
    static int LoadBuffer(lua_State* L, const char* text, size_t size, const char* chunkName, EChunkForm form);

    // loadfile's work: reads a script file through the virtual file system in the path scope of the
    // script function `function` and compiles it like LoadBuffer; on failure pushes the message
    // ("cannot open <name>" when it cannot be read, LUA_ERRFILE).
    static int LoadFile(lua_State* L, const char* function, const char* name, EChunkForm form);

    // lua_pcall with 4.0's error reporting: the global _ERRORMESSAGE sees the message where the
    // error is raised. Returns the 5.1 status; the message stays on the stack on failure.
    static int ProtectedCall(lua_State* L, int nargs, int nresults);

    // Chunks run inside chunks (a console line, dostring or a dialogue's script that runs itself)
    // nest on the C stack: past kMaxChunkNesting levels a chunk is refused with a Lua error, as
    // deep recursion in plain Lua is, instead of overflowing it.
    static constexpr int kMaxChunkNesting = 200;
    static constexpr const char* kNestingMessage = "chunks nested too deeply (more than 200 levels)";
    class CChunkNesting {
    public:
        CChunkNesting();
        ~CChunkNesting();
        CChunkNesting(const CChunkNesting&) = delete;
        CChunkNesting& operator=(const CChunkNesting&) = delete;
        bool TooDeep() const;
    };

    // The log line of a chunk's 4.0 status, as the engine writes it for its chunks and scripts'
    // dofile and dostring: "<name>: executed ok", "... unable to run: <message>", "... syntax
    // error: <message>" (both also to stderr), "... failed to open" (to stderr too when
    // `missingFails`: a file a script asked for, not one of the engine's optional scripts); other
    // statuses write nothing.
    static void LogStatus(const std::string& name, int status4, const char* message, bool missingFails = false);

    // "file:line" of the innermost script line running on L, or empty when no script runs.
    static std::string ScriptPlace(lua_State* L);

    // The message of the last failed DoBuffer (empty after a success).
    static const std::string& LastError();

    // The layer's own C functions, where 4.0 made no call: "for k, v in expr do", the tag method
    // dispatch, numbers as text, the error report (hooks and stack levels leave them out).
    static bool IsMachinery(int (*function)(lua_State*));

    // Each function of the null-terminated list as a global.
    static void RegisterGlobals(lua_State* L, const luaL_Reg* functions);

    // Every field of the table at `from` set raw into the table at `to` (absolute indices).
    static void CopyFields(lua_State* L, int from, int to);

    // A number as a 32-bit integer: truncated toward zero, wrapped modulo 2^32 (NaN gives 0).
    static int ToInt32(double value);

    // A number as 4.0 wrote it: 16 significant digits (LuaJIT's own conversion keeps 14, which does
    // not always give the number back).
    static std::string NumberText(double value);
};
