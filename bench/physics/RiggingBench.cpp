// Rigging: one frame of 20 rag dolls of 15 bones on a floor beside bare Bullet stepping the same
// capsules, joints and floor in the same substeps; one frame of 100 ropes of 50 particles (5
// passes) beside a bare Verlet loop over plain float arrays doing the same work.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "BenchContexts.h"
#include "SkelWriter.h"
#include "physics/vyxPhysicsWorld.h"
#include "physics/vyxRope.h"

namespace {

namespace kit = vyxPlatform::physics;

constexpr int kDolls = 20;
constexpr int kBones = 15;
constexpr int kRopes = 100;
constexpr int kRopeParticles = 50;
constexpr float kRiggingFrame = 1.0f / 30.0f;

// A limp diver: a spine of five bones with two arms and two legs of two and three bones.
std::vector<std::uint8_t> DollFile() {
    vyxWriters::CSkelWriter w;
    const auto bone = [&w](const std::string& name, const std::string& parent, float x, float y, float z) {
        w.AddBone(name, parent, {0, -4, -4}, {18, 4, 4}, {x, y, z});
    };
    for (int i = 0; i < 5; ++i) bone("s" + std::to_string(i), i ? "s" + std::to_string(i - 1) : "", 0, 0, 100.0f + 18 * i);
    for (int side = 0; side < 2; ++side) {
        const float x = side ? 20.0f : -20.0f;
        const std::string arm = side ? "r" : "l";
        bone(arm + "a0", "s4", x, 0, 172);
        bone(arm + "a1", arm + "a0", x * 2, 0, 172);
        bone(arm + "l0", "s0", x, 0, 90);
        bone(arm + "l1", arm + "l0", x, 0, 70);
        bone(arm + "l2", arm + "l1", x, 0, 50);
    }
    return w.Build();
}

// Every timed run steps the dolls from the same start for the same frames: rag dolls twitch on the
// floor for ever, and a scene left running would be timed in ever other poses.
constexpr int kSettleFrames = 30;
constexpr int kTimedFrames = 30;

// The engine's dolls in a world of their own; with `settle`, stepped for a second.
std::unique_ptr<CPhysicsWorld> EngineDolls(CEngine* engine, bool settle) {
    auto world = std::make_unique<CPhysicsWorld>();
    kit::CKitShape* slab = kit::CreateBox(world->Kit(), 100, 1, 100, Matrix4D::Translation(0, -5.5f, 0).Data());
    kit::CreateBody(world->Kit(), slab);
    kit::ReleaseShape(world->Kit(), slab);
    const std::vector<std::uint8_t> file = DollFile();
    for (int d = 0; d < kDolls; ++d) {
        auto doll = std::make_unique<CSkeleton>(world.get());
        doll->LoadImage(file.data(), file.size(), "doll.skel");
        // Each doll its own place: the root's file position moves it.
        Matrix4D& root = doll->FileBones()[0].local;
        root(0, 3) += static_cast<float>(d % 5) * 200.0f;
        root(1, 3) -= 450.0f;
        root(2, 3) += static_cast<float>(d / 5) * 200.0f;
        doll->BuildPhysics(true);
        world->Skeletons()["doll" + std::to_string(d)] = std::move(doll);
    }
    if (settle)
        for (int i = 0; i < kSettleFrames; ++i) world->Update(engine);
    return world;
}

// The same engine the whole run: only the world is made again.
CBenchEngine* DollEngine() {
    static CBenchEngine bench;
    if (bench.ready)
        for (int i = 0; i < 60; ++i) bench.engine->SmoothFrameTime(kRiggingFrame);
    return bench.ready ? &bench : nullptr;
}

void SetFrameCounters(benchmark::State& state) {
    state.counters["bones"] = kDolls * kBones;
    state.counters["frame"] = benchmark::Counter(static_cast<double>(kTimedFrames) * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RagDollStep(benchmark::State& state) {
    CBenchEngine* bench = DollEngine();
    if (!bench) {
        state.SkipWithError("no engine");
        return;
    }
    CEngine* engine = bench->engine.get();
    int awake = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CPhysicsWorld> world = EngineDolls(engine, true);
        state.ResumeTiming();
        for (int i = 0; i < kTimedFrames; ++i) world->Update(engine);
        state.PauseTiming();
        // A sleeping doll costs the kit almost nothing: count the bones still moving.
        awake = 0;
        for (auto& skeleton : world->Skeletons())
            for (CSkeletonBone& bone : skeleton.second->Bones())
                awake += kit::IsBodyFrozen(kit::RagDollBoneGetBody(bone.ragDollBone)) ? 0 : 1;
        world.reset();
        state.ResumeTiming();
    }
    SetFrameCounters(state);
    state.counters["awake"] = awake;
}
BENCHMARK(BM_RagDollStep)->Unit(benchmark::kMillisecond);

// Bare Bullet with the scene the engine builds, read from its bodies before they move: the slab, and
// each bone's capsule where the engine places it, with the bone's mass, inertia, cone and twist,
// joined to its parent at the bone's origin, with the pull the bones feel (half the engine's gravity
// of 980), the joints' stiffness and solver passes and the kit's solver settings. The capsules are
// plain: Bullet's body sits at the capsule's centre. The world steps the engine's frame in the
// kit's substeps.
struct SBareBone {
    btTransform capsule;
    btScalar radius = 0, height = 0, mass = 0;
    btVector3 inertia;
    int parent = -1;
    btVector3 pivot;
    float cone = 0, twist = 0;
};
using BareDolls = std::vector<std::vector<SBareBone>>;

btTransform BodyFrame(kit::CKitBody* body) {
    float m[16];
    kit::BodyGetMatrix(body, m);
    return btTransform(btMatrix3x3(m[0], m[4], m[8], m[1], m[5], m[9], m[2], m[6], m[10]), btVector3(m[12], m[13], m[14]));
}

// The engine's dolls bone by bone, parents before children.
BareDolls ReadDolls(CPhysicsWorld& world) {
    BareDolls dolls;
    for (auto& skeleton : world.Skeletons()) {
        std::vector<SBareBone>& doll = dolls.emplace_back();
        for (CSkeletonBone& bone : skeleton.second->Bones()) {
            kit::CKitBody* body = kit::RagDollBoneGetBody(bone.ragDollBone);
            SBareBone b;
            // The capsule lies along the body's x axis: its box in body space gives its place and size.
            float lo[3], hi[3];
            kit::ShapeBoundingBox(kit::BodyGetShape(body), nullptr, lo, hi);
            const btTransform frame = BodyFrame(body);
            b.capsule = frame * btTransform(btMatrix3x3::getIdentity(),
                                            btVector3(lo[0] + hi[0], lo[1] + hi[1], lo[2] + hi[2]) * 0.5f);
            b.radius = (hi[1] - lo[1]) * 0.5f;
            b.height = hi[0] - lo[0] - 2 * b.radius;
            float ixx, iyy, izz;
            kit::BodyGetMass(body, &b.mass, &ixx, &iyy, &izz);
            b.inertia = btVector3(ixx, iyy, izz);
            b.parent = bone.parent;
            b.pivot = frame.getOrigin();
            kit::RagDollBoneGetLimits(bone.ragDollBone, &b.cone, &b.twist);
            doll.push_back(b);
        }
    }
    return dolls;
}

struct SBareDolls {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btBoxShape floorShape{btVector3(50, 0.5f, 50)};
    std::vector<std::unique_ptr<btCapsuleShapeX>> capsules;
    std::unique_ptr<btRigidBody> floor;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btConeTwistConstraint>> joints;
    float frame;
    int substeps;

    SBareDolls(const BareDolls& dolls, float frameTime) : frame(frameTime), substeps(kit::StepSubsteps(frameTime)) {
        world.setGravity(btVector3(0, -0.5f * 980.0f, 0));
        // The kit's world settings: penetration always recovered without adding speed, faces of
        // boxes clipped whole.
        world.getSolverInfo().m_splitImpulsePenetrationThreshold = 0;
        world.getDispatchInfo().m_enableSatConvex = true;
        floor = std::make_unique<btRigidBody>(0, nullptr, &floorShape);
        floor->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -5.5f, 0)));
        world.addRigidBody(floor.get());
        for (const std::vector<SBareBone>& doll : dolls) {
            const size_t first = bodies.size();
            for (const SBareBone& b : doll) {
                capsules.push_back(std::make_unique<btCapsuleShapeX>(b.radius, b.height));
                btRigidBody::btRigidBodyConstructionInfo info(b.mass, nullptr, capsules.back().get(), b.inertia);
                info.m_startWorldTransform = b.capsule;
                info.m_friction = 0.9f;
                bodies.push_back(std::make_unique<btRigidBody>(info));
                bodies.back()->setActivationState(DISABLE_DEACTIVATION);
                world.addRigidBody(bodies.back().get());
                if (b.parent < 0) continue;
                btRigidBody& child = *bodies.back();
                btRigidBody& parent = *bodies[first + static_cast<size_t>(b.parent)];
                const btTransform pivot(btMatrix3x3::getIdentity(), b.pivot);
                auto joint = std::make_unique<btConeTwistConstraint>(
                    child, parent, child.getWorldTransform().inverse() * pivot, parent.getWorldTransform().inverse() * pivot);
                joint->setLimit(b.cone, b.cone, b.twist);
                for (int axis = 0; axis < 3; ++axis) joint->setParam(BT_CONSTRAINT_ERP, 0.9f, axis);
                joint->setOverrideNumSolverIterations(20);
                world.addConstraint(joint.get(), true);
                joints.push_back(std::move(joint));
            }
            // The bones of one doll pass through each other.
            for (size_t i = first; i < bodies.size(); ++i)
                for (size_t j = first; j < bodies.size(); ++j)
                    if (i != j) bodies[i]->setIgnoreCollisionCheck(bodies[j].get(), true);
        }
        for (int i = 0; i < kSettleFrames; ++i) Frame();
    }
    void Frame() {
        for (int i = 0; i < substeps; ++i) world.stepSimulation(frame / static_cast<float>(substeps), 0);
    }
    ~SBareDolls() {
        for (auto& j : joints) world.removeConstraint(j.get());
        for (auto& b : bodies) world.removeRigidBody(b.get());
        world.removeRigidBody(floor.get());
    }
};

void BM_RagDollStepBareBullet(benchmark::State& state) {
    CBenchEngine* bench = DollEngine();
    if (!bench) {
        state.SkipWithError("no engine to read the dolls from");
        return;
    }
    const BareDolls dolls = ReadDolls(*EngineDolls(bench->engine.get(), false));
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<SBareDolls>(dolls, bench->engine->GetFrameTime());
        state.ResumeTiming();
        for (int i = 0; i < kTimedFrames; ++i) w->Frame();
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
    SetFrameCounters(state);
}
BENCHMARK(BM_RagDollStepBareBullet)->Unit(benchmark::kMillisecond);

void BM_RopeUpdate(benchmark::State& state) {
    std::vector<std::unique_ptr<CRope>> ropes;
    for (int r = 0; r < kRopes; ++r) {
        auto rope = std::make_unique<CRope>();
        std::string init = "init " + std::to_string(kRopeParticles - 1) + " " + std::to_string(r * 50) + " 500 0 " +
                           std::to_string(r * 50 + 400) + " 300 0";
        rope->Command(nullptr, COMMAND_TEXT, init.data());
        std::string pin = "invmass 0 0";
        rope->Command(nullptr, COMMAND_TEXT, pin.data());
        ropes.push_back(std::move(rope));
    }
    for (auto _ : state)
        for (auto& rope : ropes) rope->Step(kRiggingFrame);
    state.counters["particles"] = kRopes * kRopeParticles;
}
BENCHMARK(BM_RopeUpdate)->Unit(benchmark::kMillisecond);

// The same rope rules over structure-of-arrays floats, without the engine's records.
void BM_RopeUpdateBareLoop(benchmark::State& state) {
    const int n = kRopes * kRopeParticles;
    std::vector<float> x(n), y(n), z(n), px(n), py(n), pz(n), w(n, 1.0f);
    for (int r = 0; r < kRopes; ++r)
        for (int i = 0; i < kRopeParticles; ++i) {
            const int k = r * kRopeParticles + i;
            x[k] = px[k] = r * 50.0f + 400.0f * i / (kRopeParticles - 1);
            y[k] = py[k] = 500.0f - 200.0f * i / (kRopeParticles - 1);
            z[k] = pz[k] = 0.0f;
            if (i == 0) w[k] = 0.0f;
        }
    const float rest = std::sqrt(400.0f * 400.0f + 200.0f * 200.0f) / (kRopeParticles - 1);
    for (auto _ : state) {
        for (int k = 0; k < n; ++k) {
            if (w[k] == 0.0f) continue;
            const float g = y[k] > 0.0f ? -50.0f * kRiggingFrame * kRiggingFrame / w[k] : 0.0f;
            const float nx = 2 * x[k] - px[k], ny = 2 * y[k] - py[k] + g, nz = 2 * z[k] - pz[k];
            px[k] = x[k];
            py[k] = y[k];
            pz[k] = z[k];
            x[k] = nx;
            y[k] = ny;
            z[k] = nz;
        }
        for (int pass = 0; pass < 5; ++pass)
            for (int r = 0; r < kRopes; ++r)
                for (int i = 0; i + 1 < kRopeParticles; ++i) {
                    const int a = r * kRopeParticles + i, b = a + 1;
                    const float dx = x[b] - x[a], dy = y[b] - y[a], dz = z[b] - z[a];
                    const float l = std::sqrt(dx * dx + dy * dy + dz * dz);
                    const float ws = w[a] + w[b];
                    if (l <= rest || ws == 0.0f) continue;
                    const float h = (l - rest) / (l * ws);
                    x[a] += dx * w[a] * h;
                    y[a] += dy * w[a] * h;
                    z[a] += dz * w[a] * h;
                    x[b] -= dx * w[b] * h;
                    y[b] -= dy * w[b] * h;
                    z[b] -= dz * w[b] * h;
                }
        benchmark::DoNotOptimize(x.data());
    }
    state.counters["particles"] = n;
}
BENCHMARK(BM_RopeUpdateBareLoop)->Unit(benchmark::kMillisecond);

}  // namespace
