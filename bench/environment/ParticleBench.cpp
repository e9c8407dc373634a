// A particle source's frame with 5,000 particles (their update, then their sprites into the
// engine's sorted triangles) beside a bare loop that moves 5,000 points and writes their quads; and
// one update of a flock of 64 whose members move through their Lua hook.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "BenchContexts.h"
#include "content/models/vyxPMObject.h"
#include "content/textures/vyxTexture.h"
#include "engine/vyxLevel.h"
#include "engine/vyxSortedTriangles.h"
#include "environment/effects/vyxFlock.h"
#include "environment/effects/vyxParticleSource.h"
#include "script/host/vyxScriptHost.h"
#include "script/vyxScriptFunctions.h"

extern "C" {
#include <lua.h>
}

namespace {

constexpr int kParticles = 5000;

// The shared engine with its level, or null (the benchmark skipped) when it could not be made.
CEngine* BenchEngine(benchmark::State& state) {
    static CBenchEngine bench;
    if (!bench.ready) state.SkipWithError("no engine");
    return bench.ready ? bench.engine.get() : nullptr;
}

void BM_ParticleSourceFrame(benchmark::State& state) {
    CEngine* engine = BenchEngine(state);
    if (!engine) return;
    engine->RegisterTexture(new CTexture(std::string("spark")));
    engine->LookAt(Vector3D(0, 200, -1500), Vector3D(0, 0, 0), 0.0f);
    SParticleDefinition definition;
    definition.sprite = "spark";
    definition.rate = 0;
    definition.burst = kParticles;
    definition.travelDistance = 1.0e30f;
    definition.gravity = -0.5f;
    CParticleSource source;
    source.SetDefinition(definition);
    source.InitialUpdate(engine, engine->GetLevel());
    for (auto _ : state) {
        source.Update(engine);
        benchmark::DoNotOptimize(source.Render(engine->GetDevice(), engine));
        engine->SortedTriangles().Clear();
    }
    state.counters["particles"] = static_cast<double>(source.Particles().size());
}
BENCHMARK(BM_ParticleSourceFrame)->Unit(benchmark::kMicrosecond);

// The same work with nothing around it: points moved, two camera-facing triangles written per point.
void BM_BareParticleLoop(benchmark::State& state) {
    struct SPoint {
        float x, y, z, vx, vy, vz, width, height;
    };
    std::vector<SPoint> points(kParticles);
    for (int i = 0; i < kParticles; ++i)
        points[i] = {static_cast<float>(i % 100), 0, static_cast<float>(i / 100), 1, 2, 3, 120, 120};
    std::vector<CSortedTriangles::SVertex> out(static_cast<std::size_t>(kParticles) * 6);
    const float dt = 0.05f;
    for (auto _ : state) {
        CSortedTriangles::SVertex* v = out.data();
        for (SPoint& p : points) {
            p.x += p.vx * dt;
            p.y += p.vy * dt;
            p.z += p.vz * dt;
            const float h = p.width * 0.5f, u = p.height * 0.5f;
            const float corners[4][2] = {{-h, u}, {h, u}, {h, -u}, {-h, -u}};
            const int order[6] = {0, 1, 2, 3, 0, 2};
            const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (int k : order)
                *v++ = {p.x + corners[k][0], p.y + corners[k][1], p.z, 0, 1, 0, uv[k][0], uv[k][1], 0, 0};
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BareParticleLoop)->Unit(benchmark::kMicrosecond);

void BM_FlockUpdate64(benchmark::State& state) {
    CEngine* engine = BenchEngine(state);
    if (!engine) return;
    CScriptHost* host = engine->GetScriptHost();
    // The hook's GetPosition and SetPosition: without them every member's hook fails, and the run
    // measures the error's unwinding and log line instead of the flock.
    vyxLib::RegisterScriptFunctions();
    const std::string hooks =
        "function fish_FlockUpdate(obj, dx, dy, dz) local x, y, z = GetPosition(obj)\n"
        "  SetPosition(obj, x + dx, y + dy, z + dz) return 0 end\n"
        "function take() return member end";
    host->RunBuffer(engine, hooks.data(), hooks.size(), "bench");
    std::vector<std::unique_ptr<CPMObject>> members;
    std::vector<Vector3D> starts;
    CFlock flock;
    for (int i = 0; i < 64; ++i) {
        members.push_back(std::make_unique<CPMObject>());
        members.back()->SetScriptPrefix("fish");
        starts.emplace_back(static_cast<float>(i % 8) * 60.0f, -200.0f, static_cast<float>(i / 8) * 60.0f);
        members.back()->SetLocalMatrix(Matrix4D::Translation(starts.back().x, starts.back().y, starts.back().z));
        lua_State* L = host->GetLuaState();
        lua_pushnumber(L, static_cast<lua_Number>(vyxLib::ObjectToLua(members.back().get())));
        lua_setglobal(L, "member");
        flock.Add(engine, "take");
    }
    for (auto _ : state) flock.Update(engine);
    // Failing hooks would have left every member where it started; one member may well keep its
    // height, or even its place, on its own.
    bool moved = false;
    for (std::size_t i = 0; i < members.size(); ++i) {
        const Vector3D at = members[i]->GetWorldMatrix()->GetPosition();
        moved = moved || at.x != starts[i].x || at.y != starts[i].y || at.z != starts[i].z;
    }
    if (!moved) state.SkipWithError("the members' hooks failed");
    state.counters["members"] = static_cast<double>(flock.Members().size());
}
BENCHMARK(BM_FlockUpdate64)->Unit(benchmark::kMicrosecond);

}  // namespace
