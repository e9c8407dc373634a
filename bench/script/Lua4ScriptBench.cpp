// A Lua 4.0 script (upvalues, table for-loops) run through the compatibility layer, beside the
// same program written for 5.1 on a bare LuaJIT state.
#include <benchmark/benchmark.h>

#include <cstring>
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

void BM_Lua4ScriptLoop(benchmark::State& state) {
    lua_State* L = luaL_newstate();
    if (lua_cpcall(L, OpenLua4, nullptr) != 0 ||
        CLua4Compat::DoBuffer(L, kLua40, std::strlen(kLua40), "bench") != 0) {
        state.SkipWithError("the 4.0 script did not load");
        lua_close(L);
        return;
    }
    RunWork(state, L);
}
BENCHMARK(BM_Lua4ScriptLoop);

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
