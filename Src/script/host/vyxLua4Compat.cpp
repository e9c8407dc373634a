/*
 * Runs scripts written for Lua 4.0 on a LuaJIT (Lua 5.1) state. OpenLibraries opens the 5.1
 * libraries, strips what scripts may not reach, then lays 4.0's globals over them: call, dostring,
 * table helpers, degree math, bit functions and a 4.0 number text. Every source chunk passes
 * through CLua4Translator before loading, and binary chunks load only for files named as
 * precompiled. A failed protected call is handed to ReportTop, which calls the script's
 * _ERRORMESSAGE unless `call` has flagged that error object in the registry as already reported.
 * g_lastError holds DoBuffer's last message, and g_chunkNesting counts the chunks running inside
 * each other.
 */
#include "script/host/vyxLua4Compat.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>
#include <lua.hpp>

#include "engine/vyxLog.h"
#include "files/vyxVirtualFile.h"
#include "platform/system/vyxPathResolver.h"
#include "platform/system/vyxPathScope.h"
#include "platform/system/vyxRandom.h"
#include "script/host/vyxLua4DebugLibrary.h"
#include "script/host/vyxLua4IoLibrary.h"
#include "script/host/vyxLua4TagMethods.h"
#include "script/host/vyxLua4Translator.h"
#include "script/host/vyxLuaFileAccess.h"
#include "script/host/vyxLuaFinalizers.h"

namespace {

// Message of the last failed DoBuffer, emptied when one succeeds; LastError returns it.
std::string g_lastError;
// Number of RunChunk calls under way at once, kept by CChunkNesting objects and compared with
// kMaxChunkNesting.
int g_chunkNesting = 0;

// Degree functions multiply by this before calling std trig functions; inverse ones divide by it
// afterwards.
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
// An error that `call` passes on has been reported to _ERRORMESSAGE already.
constexpr const char* kReportedKey = "lua4.reported";
// The first byte of a precompiled chunk ("\x1bLJ").
constexpr char kBinaryMark = '\x1b';

// NaN gives 0, values past the int range saturate, and the cast truncates toward zero: 3.9 gives
// 3, -3.9 gives -3, 1e20 gives INT_MAX. The result is long long so callers can add 1 to INT_MAX
// without overflow.
long long ClampToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<long long>(value);
}

// A non-number argument raises the usual Lua argument error through luaL_checknumber.
long long CheckInt(lua_State* L, int arg) { return ClampToInt(luaL_checknumber(L, arg)); }

// 4.0's getn: the field n when it is a number, else the largest numeric key.
long long GetN(lua_State* L, int table) {
    // Turns a relative index into an absolute one, since the pushes below shift relative indices;
    // with top 3, index -1 becomes 3.
    if (table < 0) table = lua_gettop(L) + table + 1;
    // Raw access, so neither __index nor tag methods can supply n.
    lua_pushliteral(L, "n");
    lua_rawget(L, table);
    if (lua_type(L, -1) == LUA_TNUMBER) {
        const long long n = ClampToInt(lua_tonumber(L, -1));
        lua_pop(L, 1);
        return n;
    }
    lua_pop(L, 1);
    double max = 0;
    lua_pushnil(L);
    // lua_next leaves key and value; the value is popped and the key tested. Only number keys
    // count, fractional ones too (2.5 clamps to 2); negative keys never beat the starting 0, so an
    // empty table gives 0.
    while (lua_next(L, table)) {
        lua_pop(L, 1);
        if (lua_type(L, -1) == LUA_TNUMBER && lua_tonumber(L, -1) > max) max = lua_tonumber(L, -1);
    }
    return ClampToInt(max);
}

// `table` must be an absolute index, because two values are pushed before the raw set.
void SetN(lua_State* L, int table, long long n) {
    lua_pushliteral(L, "n");
    lua_pushnumber(L, static_cast<lua_Number>(n));
    lua_rawset(L, table);
}

// Names a 4.0 status from ToLua4Status for scripts; a code outside 0..5 is named "run-time error".
const char* StatusName(int status4) {
    static const char* const kNames[] = {"ok", "run-time error", "file error", "syntax error",
                                         "memory error", "error in error handling"};
    return (status4 >= 0 && status4 <= 5) ? kNames[status4] : "run-time error";
}

// 4.0 reported every error to the global _ERRORMESSAGE where it was raised; used as the error
// function of protected calls.
int ReportError(lua_State* L) {
    // `call` stores an error object under kReportedKey before raising it again; when that very
    // object arrives here it has been reported already and is skipped. The flag is cleared every
    // time, so a later, different error is reported.
    lua_getfield(L, LUA_REGISTRYINDEX, kReportedKey);
    const bool reported = !lua_isnil(L, -1) && lua_rawequal(L, -1, 1);
    lua_pop(L, 1);
    lua_pushnil(L);
    lua_setfield(L, LUA_REGISTRYINDEX, kReportedKey);
    if (!reported) {
        // Read raw from the table where global values live, so the lookup itself triggers no tag
        // method.
        CLua4TagMethods::PushGlobalValues(L);
        lua_pushliteral(L, "_ERRORMESSAGE");
        lua_rawget(L, -2);
        if (lua_isfunction(L, -1)) {
            lua_pushvalue(L, 1);
            lua_pcall(L, 1, 0, 0);  // a failing handler is not reported again
        }
    }
    // Only the error object is left, so the protected call ends with the same error object it
    // started with.
    lua_settop(L, 1);
    return 1;
}

// Runs ReportError protected on a copy of the value on top; the caller's own error value stays in
// its place.
void ReportTop(lua_State* L) {
    lua_pushcfunction(L, ReportError);
    lua_pushvalue(L, -2);
    lua_pcall(L, 1, 0, 0);
}

// Loads and runs a chunk; a failed load is reported like a failed run. 5.1 status.
int RunChunk(lua_State* L, const char* text, size_t size, const char* name, int nresults, CLua4Compat::EChunkForm form) {
    // Counts this chunk for its whole run; past kMaxChunkNesting, for example through dostring
    // calling itself, the chunk is refused before loading and the refusal is reported like a
    // run-time error.
    const CLua4Compat::CChunkNesting nesting;
    if (nesting.TooDeep()) {
        lua_pushstring(L, CLua4Compat::kNestingMessage);
        ReportTop(L);
        return LUA_ERRRUN;
    }
    // Leaves either the compiled function or an error message on top; a load failure is reported
    // here because no protected call will report it.
    int status = CLua4Compat::LoadBuffer(L, text, size, name, form);
    if (status != 0) {
        ReportTop(L);
        return status;
    }
    // Calls the function just loaded with no arguments; ProtectedCall reports a run failure
    // itself.
    return CLua4Compat::ProtectedCall(L, 0, nresults);
}

// 4.0's answer of dostring and dofile: the chunk's results (at least one non-nil value), or nil
// and the name of the error.
int PassResults(lua_State* L, int status, int oldTop) {
    // On success, returns whatever the chunk left above oldTop; a chunk returning nothing gives
    // true instead.
    if (status == 0) {
        const int n = lua_gettop(L) - oldTop;
        if (n > 0) return n;
        lua_pushboolean(L, 1);
        return 1;
    }
    // On failure the message is dropped for nil and a status name: a syntax error maps to 4.0
    // status 3 and gives nil, "syntax error".
    lua_settop(L, oldTop);
    lua_pushnil(L);
    lua_pushstring(L, StatusName(CLua4Compat::ToLua4Status(status)));
    return 2;
}

// A whole script file through the virtual file system, in the path scope of the script function
// `function`; a "#" first line is blanked (its line kept).
bool ReadScript(const char* function, const char* name, std::string& data) {
    // The scope object lives across the read, so a relative `name` resolves in the path scope of
    // the calling script function.
    const auto scope = vyxPlatform::CPathScope::Script(function);
    if (!CVirtualFile::ReadWhole(name, data)) return false;
    // Erases up to the newline but not the newline itself, so line numbers in messages stay right;
    // a file that is a single "#" line with no newline becomes empty.
    if (!data.empty() && data[0] == '#') data.erase(0, std::min(data.find('\n'), data.size()));
    return true;
}

// ---- base ----

int L4_call(lua_State* L) {
    // call(f, args [, options [, handler]]). A negative getn counts as no arguments.
    const char* options = luaL_optstring(L, 3, "");
    luaL_checktype(L, 2, LUA_TTABLE);
    const long long n = std::max(0LL, GetN(L, 2));
    // Any fourth argument, even nil, stands in as _ERRORMESSAGE for the call; the old value waits
    // at stack slot oldHandler and is put back whether the call succeeds or fails.
    const bool newHandler = lua_gettop(L) >= 4;
    int oldHandler = 0;
    if (newHandler) {
        lua_getglobal(L, "_ERRORMESSAGE");
        oldHandler = lua_gettop(L);
        lua_pushvalue(L, 4);
        lua_setglobal(L, "_ERRORMESSAGE");
    }
    // Taken after the saved handler, so the count of results covers only what the call leaves.
    const int oldTop = lua_gettop(L);
    // Room for f and its n arguments; the cap keeps the int cast from overflowing, and
    // luaL_checkstack raises "too many arguments" when the stack cannot grow that far.
    luaL_checkstack(L, static_cast<int>(std::min<long long>(n + 1, INT_MAX / 2)), "too many arguments");
    lua_pushvalue(L, 1);
    for (long long i = 1; i <= n; ++i) lua_rawgeti(L, 2, static_cast<int>(i));
    const int status = CLua4Compat::ProtectedCall(L, static_cast<int>(n), LUA_MULTRET);
    if (newHandler) {
        lua_pushvalue(L, oldHandler);
        lua_setglobal(L, "_ERRORMESSAGE");
    }
    if (status != 0) {
        // Option "x" swallows the error and answers a single nil.
        if (std::strchr(options, 'x')) {
            lua_pushnil(L);
            return 1;
        }
        // Flags the error object as reported and raises it again, so an outer ReportError sees the
        // flag and skips it; setfield pops only the copy, leaving the object on top for lua_error.
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, kReportedKey);
        return lua_error(L);
    }
    // "p" is refused only after a successful call; a failing call with "p" raises its own error
    // instead.
    if (std::strchr(options, 'p')) return luaL_error(L, "obsolete option `p' in `call'");
    return lua_gettop(L) - oldTop;
}

// A chunk a script ran failed: one log line, with the script line that ran it.
int LogFailedChunk(lua_State* L, const std::string& what, int status) {
    // Status passes through unchanged so this can wrap RunChunk; the place is the innermost Lua
    // line, giving for example "maps/a.lua:12: dostring".
    if (status != 0) {
        const std::string place = CLua4Compat::ScriptPlace(L);
        CLua4Compat::LogStatus(place.empty() ? what : place + ": " + what, CLua4Compat::ToLua4Status(status),
                               lua_tostring(L, -1), true);
    }
    return status;
}

int L4_dostring(lua_State* L) {
    size_t size = 0;
    const char* text = luaL_checklstring(L, 1, &size);
    // Without a chunk name the source text itself names the chunk.
    const char* name = luaL_optstring(L, 2, text);
    const int oldTop = lua_gettop(L);
    const int status = RunChunk(L, text, size, name, LUA_MULTRET, CLua4Compat::EChunkForm::Source);
    return PassResults(L, LogFailedChunk(L, "dostring", status), oldTop);
}

int L4_dofile(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    const int oldTop = lua_gettop(L);
    const std::string what = std::string("dofile ") + name;
    std::string data;
    // An unreadable file is logged as "failed to open" and answers nil, "file error".
    if (!ReadScript("dofile", name, data)) return PassResults(L, LogFailedChunk(L, what, LUA_ERRFILE), oldTop);
    // The "@" prefix marks the chunk name as a file name; ScriptPlace strips it again.
    const std::string chunk = std::string("@") + name;
    // Binary content is accepted only when FormOfFile says the file name is a precompiled one.
    const int status = RunChunk(L, data.data(), data.size(), chunk.c_str(), LUA_MULTRET, CLua4Compat::FormOfFile(name));
    return PassResults(L, LogFailedChunk(L, what, status), oldTop);
}

// 5.1's loadfile, with the path resolved and 4.0 source rewritten.
int L4_loadfile(lua_State* L) {
    // Source only, so binary files are refused here; on failure the message LoadFile left becomes
    // the second result after nil, as 5.1's loadfile answers.
    if (CLua4Compat::LoadFile(L, "loadfile", luaL_checkstring(L, 1), CLua4Compat::EChunkForm::Source) == 0) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

// Calls f(key, value) for each pair of the table at `table`; stops at the first non-nil result.
int ForEachPair(lua_State* L, int table, int function) {
    // After f is pushed the key sits at -3, and after the key is pushed the value sits at -3, so f
    // gets (key, value). A non-nil result stays on top as the single answer; otherwise result and
    // value are popped, keeping the key for lua_next. Errors from f propagate through lua_call.
    lua_pushnil(L);
    while (lua_next(L, table)) {
        lua_pushvalue(L, function);
        lua_pushvalue(L, -3);
        lua_pushvalue(L, -3);
        lua_call(L, 2, 1);
        if (!lua_isnil(L, -1)) return 1;
        lua_pop(L, 2);
    }
    return 0;
}

int L4_foreach(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    return ForEachPair(L, 1, 2);
}

int L4_foreachvar(lua_State* L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    // The table holding global values is pushed last, so its index is the top.
    CLua4TagMethods::PushGlobalValues(L);
    return ForEachPair(L, lua_gettop(L), 1);
}

int L4_foreachi(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    // Walks 1..getn with raw reads, so holes reach f as nil.
    const long long n = GetN(L, 1);
    for (long long i = 1; i <= n; ++i) {
        lua_pushvalue(L, 2);
        lua_pushnumber(L, static_cast<lua_Number>(i));
        lua_rawgeti(L, 1, static_cast<int>(i));
        lua_call(L, 2, 1);
        if (!lua_isnil(L, -1)) return 1;
        // Only the result is left on the stack here; f and its arguments were taken by lua_call.
        lua_pop(L, 1);
    }
    return 0;
}

int L4_getn(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_pushnumber(L, static_cast<lua_Number>(GetN(L, 1)));
    return 1;
}

// tinsert(t, v) or tinsert(t, pos, v): the value is always the last argument. With t = {a, b, c},
// tinsert(t, 2, x) sets n to 4, moves t[3] to t[4] and t[2] to t[3], then stores x at t[2].
int L4_tinsert(lua_State* L) {
    const int value = lua_gettop(L);
    luaL_checktype(L, 1, LUA_TTABLE);
    long long n = GetN(L, 1);
    const long long pos = (value == 2) ? n + 1 : CheckInt(L, 2);
    SetN(L, 1, n + 1);
    for (; n >= pos; --n) {
        lua_rawgeti(L, 1, static_cast<int>(n));
        lua_rawseti(L, 1, static_cast<int>(n + 1));
    }
    lua_pushvalue(L, value);
    lua_rawseti(L, 1, static_cast<int>(pos));
    return 0;
}

// tremove(t [, pos]) removes the last element by default and returns nothing when getn is not
// positive.
int L4_tremove(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    const long long n = GetN(L, 1);
    long long pos = lua_isnoneornil(L, 2) ? n : CheckInt(L, 2);
    if (n <= 0) return 0;
    // The removed value is pushed first and is the result. With {a, b, c} and pos 1: a is pushed,
    // t[1] = b, t[2] = c, n becomes 2 and t[3] is cleared.
    lua_rawgeti(L, 1, static_cast<int>(pos));
    for (; pos < n; ++pos) {
        lua_rawgeti(L, 1, static_cast<int>(pos + 1));
        lua_rawseti(L, 1, static_cast<int>(pos));
    }
    SetN(L, 1, n - 1);
    lua_pushnil(L);
    lua_rawseti(L, 1, static_cast<int>(n));
    return 1;
}

// sort(t [, less]) over 1..getn(t): 5.1's sort works on a copy of that range.
int L4_sort(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    const bool comparator = !lua_isnoneornil(L, 2);
    if (comparator) luaL_checktype(L, 2, LUA_TFUNCTION);
    const long long n = GetN(L, 1);
    if (n <= 1) return 0;
    lua_createtable(L, static_cast<int>(std::min<long long>(n, 1 << 20)), 0);
    const int copy = lua_gettop(L);
    for (long long i = 1; i <= n; ++i) {
        lua_rawgeti(L, 1, static_cast<int>(i));
        lua_rawseti(L, copy, static_cast<int>(i));
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, copy);
    if (comparator) lua_pushvalue(L, 2);
    lua_call(L, comparator ? 2 : 1, 0);
    for (long long i = 1; i <= n; ++i) {
        lua_rawgeti(L, copy, static_cast<int>(i));
        lua_rawseti(L, 1, static_cast<int>(i));
    }
    return 0;
}

int L4_getglobal(lua_State* L) {
    // lua_getglobal reads the current globals table, so global tag methods, where set, apply.
    lua_getglobal(L, luaL_checkstring(L, 1));
    return 1;
}

int L4_setglobal(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    luaL_checkany(L, 2);
    // Drops extra arguments so the value to store is on top for lua_setglobal.
    lua_settop(L, 2);
    lua_setglobal(L, name);
    return 0;
}

// globals([t]): the table of globals (where they are held, once tag methods hold them apart);
// with a table, it becomes the globals of the state and of the calling function, and the old one
// is returned. The global tag methods ("getglobal", "setglobal") belong to the state, so a new
// table without a metatable takes the old one's.
int L4_globals(lua_State* L) {
    const bool replace = !lua_isnoneornil(L, 1);
    if (replace) luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 1);
    // With the arguments cut to one, the current globals land at index 2, which is the answer when
    // nothing is replaced.
    CLua4TagMethods::PushGlobalValues(L);
    if (!replace) return 1;
    // When tag methods keep values in a separate table, the switch is left to CLua4TagMethods.
    if (CLua4TagMethods::GlobalsHeldApart(L)) {
        CLua4TagMethods::HoldGlobalsIn(L, 1);
        return 1;
    }
    // lua_getmetatable pushes only when it finds one; settop(2) then drops whatever metatable was
    // pushed.
    if (!lua_getmetatable(L, 1) && lua_getmetatable(L, 2)) lua_setmetatable(L, 1);
    lua_settop(L, 2);
    lua_pushvalue(L, 1);
    // Replacing LUA_GLOBALSINDEX changes the thread's global table.
    lua_replace(L, LUA_GLOBALSINDEX);
    lua_Debug ar;
    // Level 1 is the function that called globals; a Lua caller also gets the new table as its
    // environment, while a C caller is left as it is. The answer is the old table still at index
    // 2.
    if (lua_getstack(L, 1, &ar) && lua_getinfo(L, "f", &ar)) {
        if (lua_iscfunction(L, -1)) {
            lua_pop(L, 1);
        } else {
            lua_pushvalue(L, 1);
            lua_setfenv(L, -2);
            lua_pop(L, 1);
        }
    }
    return 1;
}

// Calls the closure's upvalue 1 with the arguments; its results.
int CallUpvalue(lua_State* L) {
    // Moves upvalue 1 under the arguments and returns every result, since the arguments were
    // consumed by the call.
    const int nargs = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, nargs, LUA_MULTRET);
    return lua_gettop(L);
}

// 4.0's collectgarbage([limit]): a number (or nothing) collects; 5.1 options still work.
int L4_collectgarbage(lua_State* L) {
    // A number, 4.0's limit, or no argument runs a full collection and returns nothing; a string
    // option goes to 5.1's collectgarbage.
    if (lua_isnoneornil(L, 1) || lua_type(L, 1) == LUA_TNUMBER) {
        lua_gc(L, LUA_GCCOLLECT, 0);
        return 0;
    }
    return CallUpvalue(L);
}

// load and loadstring (string or reader, name, mode, env) read source text only.
int L4_loadsource(lua_State* L) {
    // Pads the argument list so the third slot, the mode, exists and is then forced to "t", which
    // refuses binary chunks; later arguments pass through unchanged.
    if (lua_gettop(L) < 3) lua_settop(L, 3);
    lua_pushliteral(L, "t");
    lua_replace(L, 3);
    return CallUpvalue(L);
}

int L4_alert(lua_State*) { return 0; }  // the engine logs statuses, not messages

// Builds "error: <message>\n" and hands it to _ALERT when that is a function; numbers count as
// strings here, other objects get a fixed text.
int L4_errormessage(lua_State* L) {
    lua_getglobal(L, "_ALERT");
    if (!lua_isfunction(L, -1)) return 0;
    lua_pushliteral(L, "error: ");
    lua_pushvalue(L, 1);
    if (!lua_isstring(L, -1)) {
        lua_pop(L, 1);
        lua_pushliteral(L, "(error object is not a string)");
    }
    lua_pushliteral(L, "\n");
    lua_concat(L, 3);
    lua_call(L, 1, 0);
    return 0;
}

// The loop's own next: 4.0's loop made no calls, so the hooks leave this one out.
int L4_loopnext(lua_State* L) {
    // A missing key is made nil so the walk starts at the beginning; at the end a single nil stops
    // the loop.
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 2);
    if (lua_next(L, 1)) return 2;
    lua_pushnil(L);
    return 1;
}

// The runtime side of "for k, v in expr do": a table is walked with next; anything else (an
// iterator triple, a callable object) passes through.
int L4_forin(lua_State* L) {
    // A table without __call becomes the triple (L4_loopnext, t, nil); luaL_getmetafield pushes
    // the field when it exists, hence the pop.
    if (lua_type(L, 1) == LUA_TTABLE) {
        const bool callable = luaL_getmetafield(L, 1, "__call");
        if (callable) lua_pop(L, 1);
        if (!callable) {
            lua_pushcfunction(L, L4_loopnext);
            lua_pushvalue(L, 1);
            lua_pushnil(L);
            return 3;
        }
    }
    // Non-tables and callable tables are returned as given, all arguments included.
    return lua_gettop(L);
}

// ---- math, in degrees as 4.0 had it ----

using UnaryMath = double (*)(double);

// One checked number in, F of it out.
template <UnaryMath F>
int L4_unary(lua_State* L) {
    lua_pushnumber(L, F(luaL_checknumber(L, 1)));
    return 1;
}

double SinDeg(double x) { return std::sin(x * kRadiansPerDegree); }
double CosDeg(double x) { return std::cos(x * kRadiansPerDegree); }
double TanDeg(double x) { return std::tan(x * kRadiansPerDegree); }
// Inverse functions answer in degrees: AsinDeg(1) is 90.
double AsinDeg(double x) { return std::asin(x) / kRadiansPerDegree; }
double AcosDeg(double x) { return std::acos(x) / kRadiansPerDegree; }
double AtanDeg(double x) { return std::atan(x) / kRadiansPerDegree; }
double ToDeg(double x) { return x / kRadiansPerDegree; }
double ToRad(double x) { return x * kRadiansPerDegree; }
double Abs(double x) { return std::fabs(x); }
double Ceil(double x) { return std::ceil(x); }
double Floor(double x) { return std::floor(x); }
double Sqrt(double x) { return std::sqrt(x); }
double Log(double x) { return std::log(x); }
double Log10(double x) { return std::log10(x); }
double Exp(double x) { return std::exp(x); }

int L4_atan2(lua_State* L) {
    // atan2(y, x) in degrees: atan2(1, 1) gives 45.
    lua_pushnumber(L, std::atan2(luaL_checknumber(L, 1), luaL_checknumber(L, 2)) / kRadiansPerDegree);
    return 1;
}

int L4_mod(lua_State* L) {
    // fmod keeps the sign of the dividend: mod(-7, 3) gives -1.
    lua_pushnumber(L, std::fmod(luaL_checknumber(L, 1), luaL_checknumber(L, 2)));
    return 1;
}

// Answers mantissa and exponent: frexp(8) gives 0.5, 4.
int L4_frexp(lua_State* L) {
    int e = 0;
    lua_pushnumber(L, std::frexp(luaL_checknumber(L, 1), &e));
    lua_pushnumber(L, e);
    return 2;
}

int L4_ldexp(lua_State* L) {
    lua_pushnumber(L, std::ldexp(luaL_checknumber(L, 1), static_cast<int>(CheckInt(L, 2))));
    return 1;
}

// At least one number is required; max(3, 7, 5) gives 7. NaN comparisons are false, so a NaN after
// the first argument never wins.
template <bool Max>
int L4_minmax(lua_State* L) {
    const int n = lua_gettop(L);
    double best = luaL_checknumber(L, 1);
    for (int i = 2; i <= n; ++i) {
        const double v = luaL_checknumber(L, i);
        if (Max ? v > best : v < best) best = v;
    }
    lua_pushnumber(L, best);
    return 1;
}

// 4.0's formulas over the engine's generator, whose RAND_MAX is 32767.
int L4_random(lua_State* L) {
    // r lies in [0, 1). random(u) gives floor(r * u) + 1: u = 6, r = 0.5 gives 4. random(l, u)
    // gives floor(r * (u - l + 1)) + l: l = 10, u = 12, r = 0.9 gives floor(2.7) + 10 = 12.
    const double r = static_cast<double>(vyxPlatform::CRandom::Next() % vyxPlatform::CRandom::kMax) /
                     static_cast<double>(vyxPlatform::CRandom::kMax);
    switch (lua_gettop(L)) {
        case 0:
            lua_pushnumber(L, r);
            break;
        case 1: {
            const long long u = CheckInt(L, 1);
            luaL_argcheck(L, 1 <= u, 1, "interval is empty");
            lua_pushnumber(L, static_cast<lua_Number>(static_cast<long long>(r * u) + 1));
            break;
        }
        case 2: {
            const long long l = CheckInt(L, 1);
            const long long u = CheckInt(L, 2);
            luaL_argcheck(L, l <= u, 2, "interval is empty");
            lua_pushnumber(L, static_cast<lua_Number>(static_cast<long long>(r * static_cast<double>(u - l + 1)) + l));
            break;
        }
        default:
            return luaL_error(L, "wrong number of arguments");
    }
    return 1;
}

int L4_randomseed(lua_State* L) {
    // Any number is wrapped to 32 bits first, so 2^32 + 5 seeds with 5.
    vyxPlatform::CRandom::Seed(static_cast<std::uint32_t>(CLua4Compat::ToInt32(luaL_checknumber(L, 1))));
    return 0;
}

// ---- bit functions ----

int CheckInt32(lua_State* L, int arg) { return CLua4Compat::ToInt32(luaL_checknumber(L, arg)); }

// Bitwise and of both arguments after ToInt32.
int L4_test(lua_State* L) {
    const int a = CheckInt32(L, 1);
    lua_pushnumber(L, a & CheckInt32(L, 2));
    return 1;
}

// The shift count keeps its low five bits; the shift is done unsigned and read back as signed, so
// shl(1, 31) gives -2147483648.
int L4_shl(lua_State* L) {
    const auto a = static_cast<std::uint32_t>(CheckInt32(L, 1));
    const int n = CheckInt32(L, 2) & 31;
    lua_pushnumber(L, static_cast<std::int32_t>(a << n));
    return 1;
}

// Shifts the signed value, so the sign is kept: shr(-8, 1) gives -4.
int L4_shr(lua_State* L) {
    const int a = CheckInt32(L, 1);
    lua_pushnumber(L, a >> (CheckInt32(L, 2) & 31));
    return 1;
}

// set(a, bit [, clear]): a third argument of 1 or more clears the bit, otherwise it is set. set(0,
// 3) gives 8; set(15, 0, 1) gives 14.
int L4_set(lua_State* L) {
    const auto a = static_cast<std::uint32_t>(CheckInt32(L, 1));
    const std::uint32_t mask = 1u << (CheckInt32(L, 2) & 31);
    const bool clear = std::trunc(luaL_optnumber(L, 3, 0)) >= 1;
    lua_pushnumber(L, static_cast<std::int32_t>(clear ? (a & ~mask) : (a | mask)));
    return 1;
}

// ---- numbers as text ----

// 4.0 wrote numbers with 16 significant digits, LuaJIT with 14: a __tostring for numbers gives
// tostring, print and format's %s the 4.0 text (concatenation and the string functions' own
// conversions stay LuaJIT's).
int L4_numbertostring(lua_State* L) {
    const std::string text = CLua4Compat::NumberText(luaL_checknumber(L, 1));
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

// All numbers share one metatable, so this gets it or makes one, adds __tostring and sets it back;
// the pops leave the stack as it was.
void OpenNumberText(lua_State* L) {
    lua_pushnumber(L, 0);
    if (!lua_getmetatable(L, -1)) lua_newtable(L);
    lua_pushcfunction(L, L4_numbertostring);
    lua_setfield(L, -2, "__tostring");
    lua_setmetatable(L, -2);
    lua_pop(L, 1);
}

// ---- opening ----

void OpenStandard(lua_State* L) {
    // Each opener is called through lua_call with its library name as argument; base gets the
    // empty name.
    static const luaL_Reg kLibraries[] = {
        {"", luaopen_base},           {LUA_LOADLIBNAME, luaopen_package}, {LUA_TABLIBNAME, luaopen_table},
        {LUA_IOLIBNAME, luaopen_io},  {LUA_OSLIBNAME, luaopen_os},        {LUA_STRLIBNAME, luaopen_string},
        {LUA_MATHLIBNAME, luaopen_math}, {LUA_DBLIBNAME, luaopen_debug},
        // the jit library switches the compiler on; its table is taken away below
        {LUA_JITLIBNAME, luaopen_jit},
    };
    // The order of the table is the order of opening.
    for (const luaL_Reg& lib : kLibraries) {
        lua_pushcfunction(L, lib.func);
        lua_pushstring(L, lib.name);
        lua_call(L, 1, 0);
    }
}

// A library missing from the globals is skipped.
void ClearField(lua_State* L, const char* table, const char* field) {
    lua_getglobal(L, table);
    if (lua_istable(L, -1)) {
        lua_pushnil(L);
        lua_setfield(L, -2, field);
    }
    lua_pop(L, 1);
}

// Lua 5.1's own libraries: package.loaded keeps these alone.
constexpr const char* kStandardLibraries[] = {"_G", "coroutine", "debug", "io", "math", "os", "package", "string", "table"};

// Fields of the 5.1 libraries a script is not given: shell commands and native modules, and what
// LuaJIT adds beyond 5.1 (later versions' functions, a view of C functions' upvalues).
constexpr const char* kRemovedFields[][2] = {
    {"os", "execute"},         {"io", "popen"},          {"package", "loadlib"},   {"package", "searchpath"},
    {"table", "move"},         {"coroutine", "isyieldable"}, {"debug", "upvalueid"}, {"debug", "upvaluejoin"},
};

bool IsStandardLibrary(const char* name) {
    return std::any_of(std::begin(kStandardLibraries), std::end(kStandardLibraries),
                       [name](const char* library) { return std::strcmp(name, library) == 0; });
}

// Clears the string keys of the table on top of the stack that `keep` does not keep.
void ClearKeys(lua_State* L, bool (*keep)(const char*)) {
    // Names are gathered first and cleared after the walk, so the table does not change while
    // lua_next traverses it; non-string keys are kept.
    std::vector<std::string> names;
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        lua_pop(L, 1);
        if (lua_type(L, -1) == LUA_TSTRING && !keep(lua_tostring(L, -1))) names.emplace_back(lua_tostring(L, -1));
    }
    for (const std::string& name : names) {
        lua_pushnil(L);
        lua_setfield(L, -2, name.c_str());
    }
}

// Scripts are game data: no shell commands, no native code, no FFI, no compiler control, and nothing
// of LuaJIT's beyond the 5.1 libraries (jit.util would tell where the engine's code lies).
void RestrictStandard(lua_State* L) {
    lua_pushnil(L);
    lua_setglobal(L, "jit");
    lua_getglobal(L, "package");
    // Stack now: package, package.loaded. Any loaded module not named in kStandardLibraries is
    // dropped, so require cannot hand it out.
    lua_getfield(L, -1, "loaded");
    ClearKeys(L, IsStandardLibrary);
    // The registry's _PRELOAD is this very table: LuaJIT's modules waiting there (ffi, jit.util,
    // jit.profile, string.buffer, table.new, ...) go from both.
    lua_getfield(L, -2, "preload");
    ClearKeys(L, [](const char*) { return false; });
    lua_pop(L, 3);
    for (const auto& field : kRemovedFields) ClearField(L, field[0], field[1]);
    lua_getglobal(L, "package");
    // No native module paths; Lua modules are searched in the working folder and its scripts
    // folder only.
    lua_pushliteral(L, "");
    lua_setfield(L, -2, "cpath");
    lua_pushliteral(L, "./?.lua;./scripts/?.lua");
    lua_setfield(L, -2, "path");
    lua_getfield(L, -1, "loaders");
    if (lua_istable(L, -1)) {  // keep the preload and Lua-file searchers, drop the native ones
        // Entries are removed from the end down to index 3, leaving the first two searchers.
        for (int i = static_cast<int>(lua_objlen(L, -1)); i > 2; --i) {
            lua_pushnil(L);
            lua_rawseti(L, -2, i);
        }
    }
    lua_pop(L, 2);

    CLuaFileAccess::Open(L);
}

// name = library.field as a global
void Alias(lua_State* L, const char* name, const char* library, const char* field) {
    // Copies the current value, so a later change to string.len does not follow strlen.
    lua_getglobal(L, library);
    lua_getfield(L, -1, field);
    lua_setglobal(L, name);
    lua_pop(L, 1);
}

// A global C closure whose one upvalue is library.field.
void RegisterWithUpvalue(lua_State* L, const char* name, lua_CFunction f, const char* library, const char* field) {
    // The upvalue is read before the global `name` is set, so collectgarbage, load and loadstring
    // wrap the 5.1 functions they replace.
    if (library) {
        lua_getglobal(L, library);
        lua_getfield(L, -1, field);
        lua_remove(L, -2);
    } else {
        lua_getglobal(L, field);
    }
    lua_pushcclosure(L, f, 1);
    lua_setglobal(L, name);
}

void OpenLua4Base(lua_State* L) {
    static const luaL_Reg kBase[] = {
        {"call", L4_call},           {"dostring", L4_dostring},         {"dofile", L4_dofile},
        {"loadfile", L4_loadfile},   {"foreach", L4_foreach},           {"foreachi", L4_foreachi},
        {"foreachvar", L4_foreachvar}, {"getn", L4_getn},                {"tinsert", L4_tinsert},
        {"tremove", L4_tremove},
        {"getglobal", L4_getglobal}, {"setglobal", L4_setglobal},       {"globals", L4_globals},
        {"_ALERT", L4_alert},        {"_ERRORMESSAGE", L4_errormessage}, {nullptr, nullptr},
    };
    // Overwrites 5.1 globals of the same names, dofile and loadfile among them.
    CLua4Compat::RegisterGlobals(L, kBase);
    RegisterWithUpvalue(L, "sort", L4_sort, "table", "sort");
    RegisterWithUpvalue(L, "collectgarbage", L4_collectgarbage, nullptr, "collectgarbage");
    RegisterWithUpvalue(L, "load", L4_loadsource, nullptr, "load");
    RegisterWithUpvalue(L, "loadstring", L4_loadsource, nullptr, "loadstring");
    lua_pushcfunction(L, L4_forin);
    // Translated for-in loops call the global under this name.
    lua_setglobal(L, CLua4Translator::kForInHelper);

    static const char* const kStrings[][2] = {
        {"strlen", "len"},   {"strsub", "sub"},   {"strlower", "lower"}, {"strupper", "upper"},
        {"strchar", "char"}, {"strbyte", "byte"}, {"strrep", "rep"},     {"strfind", "find"},
        {"gsub", "gsub"},    {"format", "format"},
    };
    // Each 4.0 string function becomes a plain global copy of its string library function.
    for (const auto& alias : kStrings) Alias(L, alias[0], "string", alias[1]);
}

void OpenLua4Math(lua_State* L) {
    static const luaL_Reg kMath[] = {
        {"abs", L4_unary<Abs>},     {"sin", L4_unary<SinDeg>},    {"cos", L4_unary<CosDeg>},
        {"tan", L4_unary<TanDeg>},  {"asin", L4_unary<AsinDeg>},  {"acos", L4_unary<AcosDeg>},
        {"atan", L4_unary<AtanDeg>}, {"atan2", L4_atan2},         {"ceil", L4_unary<Ceil>},
        {"floor", L4_unary<Floor>}, {"mod", L4_mod},              {"frexp", L4_frexp},
        {"ldexp", L4_ldexp},        {"sqrt", L4_unary<Sqrt>},     {"min", L4_minmax<false>},
        {"max", L4_minmax<true>},   {"log", L4_unary<Log>},       {"log10", L4_unary<Log10>},
        {"exp", L4_unary<Exp>},     {"deg", L4_unary<ToDeg>},     {"rad", L4_unary<ToRad>},
        {"random", L4_random},      {"randomseed", L4_randomseed}, {"test", L4_test},
        {"shl", L4_shl},            {"shr", L4_shr},              {"set", L4_set},
        {nullptr, nullptr},
    };
    // Math functions become top-level globals as in 4.0; the math table keeps the 5.1 versions.
    CLua4Compat::RegisterGlobals(L, kMath);
    lua_pushnumber(L, std::numbers::pi);
    lua_setglobal(L, "PI");
}

}  // namespace

// The standard libraries must exist before they are restricted, and the 4.0 layer reads the
// surviving ones (table.sort, string.*, collectgarbage, load), so the order matters; _VERSION is
// set last over 5.1's value.
void CLua4Compat::OpenLibraries(lua_State* L) {
    OpenStandard(L);
    RestrictStandard(L);
    OpenLua4Base(L);
    OpenLua4Math(L);
    OpenNumberText(L);
    CLua4IoLibrary::Open(L);
    CLua4DebugLibrary::Open(L);
    CLua4TagMethods::Open(L);
    CLuaFinalizers::Open(L);
    lua_pushliteral(L, "Lua 4.0");
    lua_setglobal(L, "_VERSION");
}

std::string CLua4Compat::TranslateSource(std::string_view source) {
    // Binary chunks pass through untranslated; anything else is rewritten.
    if (!source.empty() && source[0] == kBinaryMark) return std::string(source);  // "\x1bLJ", "\x1bLua"
    return CLua4Translator::Translate(source);
}

CLua4Compat::EChunkForm CLua4Compat::FormOfFile(std::string_view name) {
    // Only names the path resolver counts as precompiled may hold binary chunks.
    return vyxPlatform::CPathResolver::IsPrecompiledName(name) ? EChunkForm::SourceOrPrecompiled : EChunkForm::Source;
}

// Maps a 5.1 status to 4.0's numbering: LUA_ERRSYNTAX gives 3, LUA_ERRFILE gives 2, and unknown
// codes give 1.
int CLua4Compat::ToLua4Status(int status51) {
    switch (status51) {
        case 0: return 0;
        case LUA_ERRSYNTAX: return 3;
        case LUA_ERRMEM: return 4;
        case LUA_ERRERR: return 5;
        case LUA_ERRFILE: return 2;
        default: return 1;  // LUA_ERRRUN, and a yield across the call
    }
}

int CLua4Compat::LoadBuffer(lua_State* L, const char* text, size_t size, const char* chunkName, EChunkForm form) {
    // A null text loads as empty; a null name gets "=(buffer)", whose "=" makes Lua show the name
    // as written.
    if (!text) size = 0;
    const std::string_view source(text ? text : "", size);
    if (!chunkName) chunkName = "=(buffer)";
    // A binary chunk is loaded with mode "b" only for the precompiled form; otherwise a message is
    // pushed and the status is that of a syntax error, like any failed load.
    if (!source.empty() && source[0] == kBinaryMark) {
        if (form == EChunkForm::SourceOrPrecompiled)
            return luaL_loadbufferx(L, source.data(), source.size(), chunkName, "b");
        lua_pushliteral(L, "binary chunks are refused: only script files may be precompiled");
        return LUA_ERRSYNTAX;
    }
    // The translated copy must outlive the load call, since luaL_loadbufferx reads from it.
    const std::string translated = CLua4Translator::Translate(source);
    return luaL_loadbufferx(L, translated.data(), translated.size(), chunkName, "t");
}

int CLua4Compat::ProtectedCall(lua_State* L, int nargs, int nresults) {
    // No message handler on the way in: engine-to-Lua calls are hot, and errors are rare. The error
    // reaches _ERRORMESSAGE once the call has unwound.
    const int status = lua_pcall(L, nargs, nresults, 0);
    // The debug library forgets its unwound frames before the error is reported; the error object
    // stays on top for the caller.
    if (status != 0) {
        CLua4DebugLibrary::ForgetUnwound(L);
        ReportTop(L);
    }
    return status;
}

int CLua4Compat::DoBuffer(lua_State* L, const char* text, size_t size, const char* chunkName, EChunkForm form) {
    // Runs with no results and restores the stack to `top` on either outcome; only the 4.0 status
    // and g_lastError remain.
    const int top = lua_gettop(L);
    const int status = RunChunk(L, text, size, chunkName, 0, form);
    if (status != 0) {
        const char* message = lua_tostring(L, -1);
        g_lastError = message ? message : "(error object is not a string)";
    } else {
        g_lastError.clear();
    }
    lua_settop(L, top);
    return ToLua4Status(status);
}

// Pushes the loaded function, or a message with LUA_ERRFILE when the file cannot be read.
int CLua4Compat::LoadFile(lua_State* L, const char* function, const char* name, EChunkForm form) {
    std::string data;
    if (!ReadScript(function, name, data)) {
        lua_pushfstring(L, "cannot open %s", name);
        return LUA_ERRFILE;
    }
    const std::string chunk = std::string("@") + name;
    return LoadBuffer(L, data.data(), data.size(), chunk.c_str(), form);
}

// Status 0 logs success, 1 and 3 log failures with the message, 2 is a failure only when
// missingFails is set; 4 and 5 log nothing.
void CLua4Compat::LogStatus(const std::string& name, int status4, const char* message, bool missingFails) {
    if (!message) message = "(error object is not a string)";
    switch (status4) {
        case 0: vyxLib::LogPrint("%s: executed ok", name.c_str()); break;
        case 1: vyxLib::LogFailure("%s: unable to run: %s", name.c_str(), message); break;
        case 2:
            if (missingFails) vyxLib::LogFailure("%s: failed to open", name.c_str());
            else vyxLib::LogPrint("%s: failed to open", name.c_str());
            break;
        case 3: vyxLib::LogFailure("%s: syntax error: %s", name.c_str(), message); break;
        default: break;
    }
}

std::string CLua4Compat::ScriptPlace(lua_State* L) {
    lua_Debug ar;
    for (int level = 0; lua_getstack(L, level, &ar); ++level) {
        if (!lua_getinfo(L, "Sl", &ar) || ar.currentline <= 0) continue;
        const char* file = ar.source[0] == '@' ? ar.source + 1 : ar.short_src;
        return std::string(file) + ":" + std::to_string(ar.currentline);
    }
    return {};
}

CLua4Compat::CChunkNesting::CChunkNesting() { ++g_chunkNesting; }
CLua4Compat::CChunkNesting::~CChunkNesting() { --g_chunkNesting; }
// Checked after this object's own increment: with kMaxChunkNesting at k, the chunk k + 1 deep is
// refused.
bool CLua4Compat::CChunkNesting::TooDeep() const { return g_chunkNesting > kMaxChunkNesting; }

const std::string& CLua4Compat::LastError() { return g_lastError; }

bool CLua4Compat::IsMachinery(int (*function)(lua_State*)) {
    // True only for the layer's own C functions and tag-method dispatchers; null is never
    // machinery.
    return function && (function == L4_forin || function == L4_loopnext || function == L4_numbertostring ||
                        function == ReportError || CLua4TagMethods::IsDispatcher(function));
}

void CLua4Compat::RegisterGlobals(lua_State* L, const luaL_Reg* functions) {
    for (; functions->name; ++functions) {
        lua_pushcfunction(L, functions->func);
        lua_setglobal(L, functions->name);
    }
}

// Both indices must be absolute. The key is copied and slid under the value, so rawset consumes
// the copy and the value and leaves the original key for lua_next; existing fields in `to` are
// overwritten.
void CLua4Compat::CopyFields(lua_State* L, int from, int to) {
    lua_pushnil(L);
    while (lua_next(L, from)) {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, to);
    }
}

// NaN and infinities give 0; in-range values truncate; others wrap modulo 2^32. 4294967295 gives
// -1, and -2147483649 wraps to 2147483647.
int CLua4Compat::ToInt32(double value) {
    if (!std::isfinite(value)) return 0;
    const double t = std::trunc(value);
    if (t >= -2147483648.0 && t <= 2147483647.0) return static_cast<int>(t);
    double wrapped = std::fmod(t, 4294967296.0);
    if (wrapped < 0) wrapped += 4294967296.0;
    return static_cast<int>(static_cast<std::uint32_t>(wrapped));
}

std::string CLua4Compat::NumberText(double value) {
    char text[40];
    // Sixteen significant digits: 0.1 gives "0.1" and 1/3 gives "0.3333333333333333"; a negative
    // snprintf result yields an empty string.
    const int size = std::snprintf(text, sizeof text, "%.16g", value);
    return std::string(text, static_cast<size_t>(std::max(size, 0)));
}
