// 100,000 SetPosition calls from Lua on a live object, beside 100,000 calls of an empty registered C
// function with the same arguments: the difference is what the handle check and the placement cost.
#include <benchmark/benchmark.h>

#include <cstring>

#include "engine/vyxEngineObject.h"
#include "engine/vyxScene.h"
#include "engine/vyxTransformable.h"
#include "script/host/vyxScriptHost.h"
#include "script/vyxScriptFunctions.h"

#include "BenchFolder.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

constexpr int kCalls = 100000;

// A transformable whose engine hooks do nothing and report success, so only the script call path
// is measured.
class Buoy : public CTransformable {
public:
    bool OnEvict() override { return true; }
    bool OnReset(IDirect3DDevice8*, CEngine*) override { return true; }
    bool Update(CEngine*) override { return true; }
    int Render(IDirect3DDevice8*, CEngine*) override { return 0; }
};

int EmptyFunction(lua_State*) { return 0; }

// Converts argument 1 to an object and does nothing more, separating the lookup from the placement
// that SetPosition does.
int HandleOnly(lua_State* L) {
    benchmark::DoNotOptimize(vyxLib::LuaToObject(L, 1));
    return 0;
}

// Runs `function(obj, i, 2, 3)` kCalls times in one Lua loop per iteration.
void CallLoop(benchmark::State& state, const char* function) {
    const CWorkFolder work;
    if (!work.Ready()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    {
        CEngine engine;
        vyxLib::RegisterScriptFunctions();
        // Both helper functions become globals of the engine's own Lua state, beside the script
        // functions, so all three loops run in the same state.
        lua_State* L = engine.GetScriptHost()->GetLuaState();
        lua_pushcfunction(L, EmptyFunction);
        lua_setglobal(L, "EmptyFunction");
        lua_pushcfunction(L, HandleOnly);
        lua_setglobal(L, "HandleOnly");
        Buoy buoy;
        // The object reaches Lua as the number ObjectToLua returns, and each loop hands that
        // number back as the first argument.
        lua_pushnumber(L, static_cast<lua_Number>(vyxLib::ObjectToLua(&buoy)));
        lua_setglobal(L, "obj");
        // For SetPosition the chunk reads: local f, o = SetPosition, obj, then for i = 1, 100000
        // do f(o, i, 2, 3) end; holding f and o in locals keeps global lookups out of the loop.
        const std::string code = std::string("local f, o = ") + function +
                                 ", obj\nfor i = 1, " + std::to_string(kCalls) + " do f(o, i, 2, 3) end";
        if (luaL_loadbuffer(L, code.data(), code.size(), "bench") != 0) {
            state.SkipWithError("the loop does not compile");
        } else {
            // luaL_ref pops the compiled chunk and keeps it in the registry, so each iteration
            // only pushes it and calls it, and compiling stays outside the timing.
            const int loop = luaL_ref(L, LUA_REGISTRYINDEX);
            for (auto _ : state) {
                lua_rawgeti(L, LUA_REGISTRYINDEX, loop);
                benchmark::DoNotOptimize(lua_pcall(L, 0, 0, 0));
            }
            luaL_unref(L, LUA_REGISTRYINDEX, loop);
        }
        benchmark::DoNotOptimize(buoy.GetLocalMatrix());
    }
    // Each iteration makes kCalls calls, so the item count is iterations * 100,000.
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_SetPositionFromLua(benchmark::State& state) { CallLoop(state, "SetPosition"); }
BENCHMARK(BM_SetPositionFromLua)->Unit(benchmark::kMillisecond);

void BM_EmptyFunctionFromLua(benchmark::State& state) { CallLoop(state, "EmptyFunction"); }
BENCHMARK(BM_EmptyFunctionFromLua)->Unit(benchmark::kMillisecond);

void BM_HandleOnlyFromLua(benchmark::State& state) { CallLoop(state, "HandleOnly"); }
BENCHMARK(BM_HandleOnlyFromLua)->Unit(benchmark::kMillisecond);

}  // namespace
