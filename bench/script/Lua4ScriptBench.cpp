// A Lua 4.0 script (upvalues, table for-loops) run through the compatibility layer, beside the
// same program written for 5.1 on a bare LuaJIT state; and global reads and writes under the
// global tag methods.
#include <benchmark/benchmark.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <lua.hpp>

#include "script/host/vyxLua4Compat.h"

namespace {

const char* kLua40 = R"LUA(
local data = {}
for i = 1, 1000 do data[i] = i * 0.5 end
local scale = 3
function work()
  local total = 0
  local f = function (x) return x * %scale + %scale end
  for i = 1, 1000 do total = total + f(i) end
  for k, v in %data do total = total + v * k end
  return total
end
)LUA";

// The same program in 5.1's forms: plain upvalues, pairs for the table loop.
std::string Lua51Source() {
    std::string source = kLua40;
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"in %data", "in pairs(data)"}, {"%scale", "scale"}}) {
        for (size_t at = source.find(from); at != std::string::npos; at = source.find(from, at + to.size()))
            source.replace(at, from.size(), to);
    }
    return source;
}

int OpenLua4(lua_State* L) {
    CLua4Compat::OpenLibraries(L);
    return 0;
}

void RunWork(benchmark::State& state, lua_State* L) {
    for (auto _ : state) {
        lua_getglobal(L, "work");
        if (lua_pcall(L, 0, 1, 0) != 0) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
        benchmark::DoNotOptimize(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    lua_close(L);
}

// Runs `work` of the 4.0 chunks given, in order, on a state with the compatibility layer.
void RunLua4Work(benchmark::State& state, std::initializer_list<const char*> chunks) {
    lua_State* L = luaL_newstate();
    bool loaded = lua_cpcall(L, OpenLua4, nullptr) == 0;
    for (const char* chunk : chunks) loaded = loaded && CLua4Compat::DoBuffer(L, chunk, std::strlen(chunk), "bench") == 0;
    if (!loaded) {
        state.SkipWithError("the 4.0 script did not load");
        lua_close(L);
        return;
    }
    RunWork(state, L);
}

void BM_Lua4ScriptLoop(benchmark::State& state) { RunLua4Work(state, {kLua40}); }
BENCHMARK(BM_Lua4ScriptLoop);

// Global reads and writes: with no global tag methods (the common case), with methods of tag(nil)
// only (the undefined-globals guard) and with a method of another tag, which holds the globals
// apart so that every access goes through the methods.
const char* kGlobalsLoop = R"LUA(
count = 0
step = 1
function work()
  for i = 1, 1000 do count = count + step end
  return count
end
)LUA";
const char* kGlobalMethods[] = {
    "",
    "settagmethod(tag(nil), 'getglobal', function (name) error('undefined ' .. name) end)",
    "settagmethod(newtag(), 'getglobal', function (name, value) return value end)",
};

void BM_Lua4GlobalsLoop(benchmark::State& state) { RunLua4Work(state, {kGlobalsLoop, kGlobalMethods[state.range(0)]}); }
BENCHMARK(BM_Lua4GlobalsLoop)->Arg(0)->Arg(1)->Arg(2);

void BM_Bare51ScriptLoop(benchmark::State& state) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_dostring(L, Lua51Source().c_str()) != 0) {
        state.SkipWithError("the 5.1 script did not load");
        lua_close(L);
        return;
    }
    RunWork(state, L);
}
BENCHMARK(BM_Bare51ScriptLoop);

}  // namespace
