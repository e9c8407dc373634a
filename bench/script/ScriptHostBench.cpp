// A call from the engine into a Lua function through the script host, beside a bare lua_pcall.
#include <benchmark/benchmark.h>

#include <cstring>

#include "script/host/vyxScriptHost.h"

extern "C" {
#include <lua.h>
}

namespace {

const char* kScript = "function OnKeyDn(k) last = k end";

void BM_ScriptHostCallGlobal(benchmark::State& state) {
    CScriptHost host;
    host.RunBuffer(nullptr, kScript, std::strlen(kScript), "bench");
    lua_State* L = host.GetLuaState();
    int key = 0;
    for (auto _ : state) {
        // Each call passes a new key, already on the stack as CallGlobal's one argument, with no
        // function pushed below it.
        lua_pushnumber(L, ++key);
        benchmark::DoNotOptimize(host.CallGlobal("OnKeyDn", 1, 0));
    }
}
BENCHMARK(BM_ScriptHostCallGlobal);

void BM_BareLuaPcall(benchmark::State& state) {
    CScriptHost host;
    host.RunBuffer(nullptr, kScript, std::strlen(kScript), "bench");
    lua_State* L = host.GetLuaState();
    int key = 0;
    for (auto _ : state) {
        // The function must sit below its argument, so it is fetched before the key is pushed;
        // lua_pcall pops both.
        lua_getglobal(L, "OnKeyDn");
        lua_pushnumber(L, ++key);
        benchmark::DoNotOptimize(lua_pcall(L, 1, 0, 0));
    }
}
BENCHMARK(BM_BareLuaPcall);

}  // namespace
