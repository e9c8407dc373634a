// Physics: one frame of 300 floating bodies over a 100,000-triangle level with buoyancy (and the
// buoyancy's share of it), beside bare Bullet stepping the same bodies over the same triangles, in
// the same substeps, without the engine's callbacks;
// 10,000 intersectall rays beside Bullet's rayTest on the same world; loading a 100,000-triangle
// collision cache beside building the same level from its object.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "BenchContexts.h"
#include "BenchFolder.h"
#include "content/models/vyxPMObject.h"
#include "math/vyxQuaternion.h"
#include "physics/vyxCollisionGeometry.h"
#include "physics/vyxPhysicsCallbacks.h"
#include "physics/vyxPhysicsWorld.h"
#include "platform/physics/vyxKitWorld.h"
#include "script/host/vyxScriptHost.h"

extern "C" {
#include <lua.h>
}

namespace {

namespace kit = vyxPlatform::physics;

constexpr int kCells = 224;            // 224 x 224 x 2 = 100,352 triangles
constexpr float kLevelSize = 10000.0f;  // scene units: 100 m across
constexpr int kBodies = 300;
constexpr int kRays = 10000;
constexpr float kFrame = 1.0f / 30.0f;

float GroundHeight(int i, int j) { return -300.0f + 80.0f * std::sin(i * 0.11f) * std::cos(j * 0.13f); }

// The level: rolling ground 1 to 4 m under the water, its faces in one sub-part per row.
class CBenchGround : public CEngineObject {
public:
    bool OnEvict() override { return true; }
    bool OnReset(IDirect3DDevice8*, CEngine*) override { return true; }
    bool Update(CEngine*) override { return true; }
    int Render(IDirect3DDevice8*, CEngine*) override { return 0; }
    void EnumTriangles(void* collector, void*) override {
        const auto& add = *static_cast<CEngineObject::TriangleCollector*>(collector);
        ForEachTriangle([&add](const float* c, std::uint32_t id) { add(c, id); });
    }
    template <typename F>
    static void ForEachTriangle(F&& f) {
        const float step = kLevelSize / kCells;
        for (int j = 0; j < kCells; ++j)
            for (int i = 0; i < kCells; ++i) {
                const float x0 = -kLevelSize / 2 + i * step, z0 = -kLevelSize / 2 + j * step;
                const float a[9] = {x0, GroundHeight(i, j), z0, x0 + step, GroundHeight(i + 1, j), z0,
                                    x0, GroundHeight(i, j + 1), z0 + step};
                const float b[9] = {x0 + step, GroundHeight(i + 1, j), z0, x0 + step, GroundHeight(i + 1, j + 1),
                                    z0 + step, x0, GroundHeight(i, j + 1), z0 + step};
                f(a, static_cast<std::uint32_t>(j << 16 | i * 2));
                f(b, static_cast<std::uint32_t>(j << 16 | (i * 2 + 1)));
            }
    }
};

// The frame the engine steps its world by: 1/30 s as the engine's clock smooths it, a hair over,
// which the kit cuts into five substeps. The bare world steps the same substeps.
float EngineFrame() {
    static const float frame = [] {
        SWorkEngine work;
        if (!work.Ready()) return kFrame;
        for (int i = 0; i < 60; ++i) work.Engine().SmoothFrameTime(kFrame);
        return work.Engine().GetFrameTime();
    }();
    return frame;
}

// Where the bodies float: a 15 x 20 grid, 3 m apart, at the water line.
Vector3D BodyPlace(int n) { return Vector3D(-2100.0f + (n % 15) * 300.0f, 0.0f, -2850.0f + (n / 15) * 300.0f); }

// The rays: down through the water onto the ground or a body, slanted a little.
void Ray(int n, Vector3D& from, Vector3D& to) {
    const float x = -4500.0f + static_cast<float>((n * 7919) % 9000), z = -4500.0f + static_cast<float>((n * 104729) % 9000);
    from = Vector3D(x, 500.0f, z);
    to = Vector3D(x + 150.0f, -1000.0f, z - 100.0f);
}

// The engine's world with the level, the bodies and their objects.
struct SEngineWorld {
    CWorkFolder work;  // where the engine writes its log
    CBenchEngine bench;
    CBenchGround ground;
    CPhysicsWorld* world = nullptr;
    std::vector<std::unique_ptr<CPMObject>> objects;

    SEngineWorld() {
        if (!bench.ready) return;
        CEngine* engine = bench.engine.get();
        for (int i = 0; i < 60; ++i) engine->SmoothFrameTime(kFrame);
        world = vyxLib::CreatePhysicsWorld(engine);
        engine->AddObject(world, engine->GetLevel(), true);
        CCollisionGeometry::Build(world, &ground, nullptr, 0, true);
        for (int n = 0; n < kBodies; ++n) {
            objects.push_back(std::make_unique<CPMObject>());
            objects.back()->SetTransform(BodyPlace(n), Vector3D(1, 1, 1), Quaternion());
            world->MakeBody(objects.back().get(), kit::CreateBox(world->Kit(), 1, 1, 1, nullptr), 1, Vector3D(1, 1, 1));
            kit::CKitBody* body = world->FindBody(objects.back().get());
            kit::BodySetAutoFreeze(body, false);
            CBodyData* data = CBodyData::Of(body);
            data->sinkFactor = 0;
            data->buoyancy = true;
            data->fluidDensity = 2;
            data->linearViscosity = data->angularViscosity = 1;
        }
        // Settle on the water first.
        for (int i = 0; i < 90; ++i) world->Update(engine);
    }
    ~SEngineWorld() {
        // The world goes with the level, before the objects it writes to.
        if (bench.engine) bench.engine.reset();
    }
};

// Bare Bullet with the same triangles and the same boxes at the water line, drifting and turning
// slowly in zero gravity as the floating bodies bob and sway (moving bodies cost Bullet their
// broadphase updates).
struct SBareWorld {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<float> vertices;
    std::vector<int> indices;
    std::unique_ptr<btTriangleIndexVertexArray> mesh;
    std::unique_ptr<btBvhTriangleMeshShape> level;
    std::unique_ptr<btRigidBody> levelBody;
    btBoxShape box{btVector3(0.5f, 0.5f, 0.5f)};
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    SBareWorld() {
        world.setGravity(btVector3(0, 0, 0));
        CBenchGround::ForEachTriangle([this](const float* c, std::uint32_t) {
            for (int k = 0; k < 9; ++k) vertices.push_back(c[k] * 0.01f);
        });
        const int count = static_cast<int>(vertices.size() / 9);
        for (int i = 0; i < count * 3; ++i) indices.push_back(i);
        mesh = std::make_unique<btTriangleIndexVertexArray>(count, indices.data(), 12, count * 3, vertices.data(), 12);
        level = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true, true);
        levelBody = std::make_unique<btRigidBody>(0, nullptr, level.get());
        world.addRigidBody(levelBody.get());
        for (int n = 0; n < kBodies; ++n) {
            btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &box, btVector3(1, 1, 1));
            info.m_startWorldTransform.setOrigin(btVector3(BodyPlace(n).x * 0.01f, -0.05f, BodyPlace(n).z * 0.01f));
            bodies.push_back(std::make_unique<btRigidBody>(info));
            bodies.back()->setActivationState(DISABLE_DEACTIVATION);
            bodies.back()->setLinearVelocity(btVector3(0.05f * std::sin(n * 1.3f), 0.02f, 0.05f * std::cos(n * 0.7f)));
            bodies.back()->setAngularVelocity(btVector3(0.2f, 0.1f * std::sin(n * 0.4f), 0.1f));
            world.addRigidBody(bodies.back().get());
        }
    }
    ~SBareWorld() {
        for (auto& b : bodies) world.removeRigidBody(b.get());
        world.removeRigidBody(levelBody.get());
    }
};

void BM_PhysicsStep(benchmark::State& state) {
    SEngineWorld w;
    if (!w.world) {
        state.SkipWithError("no engine");
        return;
    }
    for (auto _ : state) w.world->Update(w.bench.engine.get());
    state.counters["bodies"] = kBodies;
    state.counters["substeps"] = kit::StepSubsteps(w.bench.engine->GetFrameTime());
    // The buoyancy's share of a step, timed beside the steps: each body measured at the surface once
    // and lifted in every substep, as a step does it.
    kit::CKitWorld* kitWorld = w.world->Kit();
    std::vector<kit::CKitBody*> bodies;
    for (auto& object : w.objects) bodies.push_back(w.world->FindBody(object.get()));
    const float frame = w.bench.engine->GetFrameTime();
    const int substeps = kit::StepSubsteps(frame);
    using Clock = std::chrono::steady_clock;
    constexpr int kPasses = 50;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kPasses; ++i) w.world->Update(w.bench.engine.get());
    const Clock::time_point stepped = Clock::now();
    for (int i = 0; i < kPasses; ++i)
        for (kit::CKitBody* body : bodies) {
            kitWorld->MeasureBuoyancy(body);
            for (int substep = 0; substep < substeps; ++substep) kitWorld->ApplyBuoyancy(body, frame / substeps);
        }
    const Clock::time_point lifted = Clock::now();
    state.counters["buoyancy_share"] =
        std::chrono::duration<double>(lifted - stepped).count() / std::chrono::duration<double>(stepped - start).count();
}
BENCHMARK(BM_PhysicsStep)->Unit(benchmark::kMillisecond);

void BM_PhysicsStepBareBullet(benchmark::State& state) {
    SBareWorld w;
    const float frame = EngineFrame();
    const int substeps = kit::StepSubsteps(frame);
    for (auto _ : state)
        for (int i = 0; i < substeps; ++i) w.world.stepSimulation(frame / static_cast<float>(substeps), 0);
    state.counters["bodies"] = kBodies;
    state.counters["substeps"] = substeps;
}
BENCHMARK(BM_PhysicsStepBareBullet)->Unit(benchmark::kMillisecond);

// The rays of Ray(), made once, then cast from a script as a game casts them.
constexpr const char* kRayScript = R"(
bench_ends = {}
function bench_make(count)
  for n = 0, count - 1 do
    local x = -4500 + mod(n * 7919, 9000)
    local z = -4500 + mod(n * 104729, 9000)
    bench_ends[n * 6 + 1] = x
    bench_ends[n * 6 + 2] = 500
    bench_ends[n * 6 + 3] = z
    bench_ends[n * 6 + 4] = x + 150
    bench_ends[n * 6 + 5] = -1000
    bench_ends[n * 6 + 6] = z - 100
  end
end
function bench_rays(world, count)
  local e = bench_ends
  local hits = 0
  for i = 1, count * 6, 6 do
    if intersectall(world, e[i], e[i + 1], e[i + 2], e[i + 3], e[i + 4], e[i + 5]) > 0 then hits = hits + 1 end
  end
  return hits
end
)";

void BM_PhysicsIntersectAll(benchmark::State& state) {
    SEngineWorld w;
    if (!w.world) {
        state.SkipWithError("no engine");
        return;
    }
    CScriptHost* host = w.bench.engine->GetScriptHost();
    host->RunBuffer(w.bench.engine.get(), kRayScript, std::strlen(kRayScript), "rays");
    lua_State* L = host->GetLuaState();
    lua_pushnumber(L, kRays);
    host->CallGlobal("bench_make", 1, 0);
    const auto handle = static_cast<lua_Number>(vyxLib::ObjectToLua(w.world));
    int hits = 0;
    for (auto _ : state) {
        lua_pushnumber(L, handle);
        lua_pushnumber(L, kRays);
        if (!host->CallGlobal("bench_rays", 2, 1)) state.SkipWithError("the ray script failed");
        hits = static_cast<int>(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    state.counters["hits"] = hits;
}
BENCHMARK(BM_PhysicsIntersectAll)->Unit(benchmark::kMillisecond);

void BM_PhysicsRayTestBareBullet(benchmark::State& state) {
    SBareWorld w;
    w.world.updateAabbs();
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (int n = 0; n < kRays; ++n) {
            Vector3D from, to;
            Ray(n, from, to);
            const btVector3 a(from.x * 0.01f, from.y * 0.01f, from.z * 0.01f), b(to.x * 0.01f, to.y * 0.01f, to.z * 0.01f);
            btCollisionWorld::ClosestRayResultCallback callback(a, b);
            w.world.rayTest(a, b, callback);
            hits += callback.hasHit();
        }
    }
    state.counters["hits"] = hits;
}
BENCHMARK(BM_PhysicsRayTestBareBullet)->Unit(benchmark::kMillisecond);

// The cache of the level, in memory.
std::string LevelCache(kit::CKitWorld* world, CBenchGround& ground) {
    std::vector<CBodyData::SFace> faces;
    kit::CKitShape* shape = CCollisionGeometry::MakeShape(world, CCollisionGeometry::Collect(&ground), 0, faces);
    std::string bytes = CCollisionGeometry::CacheBytes(faces, shape);
    kit::ReleaseShape(world, shape);
    return bytes;
}

void BM_CollisionCacheLoad(benchmark::State& state) {
    kit::CKitWorld* world = kit::CreateWorld();
    CBenchGround ground;
    const std::string bytes = LevelCache(world, ground);
    std::vector<CBodyData::SFace> faces;
    for (auto _ : state) {
        kit::CKitShape* shape =
            CCollisionGeometry::ReadCache(world, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), faces);
        if (!shape) state.SkipWithError("the cache did not load");
        kit::ReleaseShape(world, shape);
    }
    state.counters["triangles"] = static_cast<double>(faces.size());
    kit::DestroyWorld(world);
}
BENCHMARK(BM_CollisionCacheLoad)->Unit(benchmark::kMillisecond);

void BM_CollisionBuildFromObject(benchmark::State& state) {
    kit::CKitWorld* world = kit::CreateWorld();
    CBenchGround ground;
    std::vector<CBodyData::SFace> faces;
    for (auto _ : state) {
        kit::CKitShape* shape = CCollisionGeometry::MakeShape(world, CCollisionGeometry::Collect(&ground), 0, faces);
        kit::ReleaseShape(world, shape);
    }
    state.counters["triangles"] = static_cast<double>(faces.size());
    kit::DestroyWorld(world);
}
BENCHMARK(BM_CollisionBuildFromObject)->Unit(benchmark::kMillisecond);

}  // namespace
