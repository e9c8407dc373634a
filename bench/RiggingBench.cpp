// Rigging: one frame of 20 rag dolls of 15 bones on a floor beside bare Bullet stepping 20 chains
// of 15 capsules joined by cone-twist constraints; one frame of 100 ropes of 50 particles (5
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
constexpr int kParticles = 50;
constexpr float kFrame = 1.0f / 30.0f;

// A limp diver: a spine of five bones with two arms and two legs of two and three bones.
std::vector<std::uint8_t> DollFile() {
    vyxWriters::CSkelWriter w;
    // Every bone gets the same two fixed vectors, {0, -4, -4} and {18, 4, 4}; only the name, the
    // parent and the last three numbers differ from bone to bone.
    const auto bone = [&w](const std::string& name, const std::string& parent, float x, float y, float z) {
        w.AddBone(name, parent, {0, -4, -4}, {18, 4, 4}, {x, y, z});
    };
    // The spine is a chain: s0 has an empty parent and each later sN hangs from s(N-1), at z =
    // 100, 118, 136, 154 and 172, 18 apart.
    for (int i = 0; i < 5; ++i) bone("s" + std::to_string(i), i ? "s" + std::to_string(i - 1) : "", 0, 0, 100.0f + 18 * i);
    // Side 0 makes the "l" limbs at x = -20 and side 1 the "r" limbs at x = 20; five spine bones
    // plus 2 × (2 + 3) limb bones gives the 15 of kBones.
    for (int side = 0; side < 2; ++side) {
        const float x = side ? 20.0f : -20.0f;
        const std::string arm = side ? "r" : "l";
        // Arms start from the top spine bone s4 at z = 172, and legs from s0 at z = 90, 70 and 50.
        bone(arm + "a0", "s4", x, 0, 172);
        bone(arm + "a1", arm + "a0", x * 2, 0, 172);
        bone(arm + "l0", "s0", x, 0, 90);
        bone(arm + "l1", arm + "l0", x, 0, 70);
        bone(arm + "l2", arm + "l1", x, 0, 50);
    }
    return w.Build();
}

// world stays null when the engine could not be made, and BM_RagDollStep takes that as its signal
// to skip.
struct SEngineDolls {
    CBenchEngine bench;
    std::unique_ptr<CPhysicsWorld> world;
    SEngineDolls() {
        if (!bench.ready) return;
        // The engine is given 60 frame times of kFrame before any world update runs.
        for (int i = 0; i < 60; ++i) bench.engine->SmoothFrameTime(kFrame);
        world = std::make_unique<CPhysicsWorld>();
        // The floor box sits at y = -5.5, as the bare floor does; its shape is released only after
        // CreateBody has been given it.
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
            // Built only after the root is moved, so the physics is made from the moved pose.
            doll->BuildPhysics(true);
            // Keys run "doll0" to "doll19", so no doll replaces another in the map.
            world->Skeletons()["doll" + std::to_string(d)] = std::move(doll);
        }
        // 30 updates before timing, matching the bare side's 120 quarter steps (also 30 frames,
        // one second).
        for (int i = 0; i < 30; ++i) world->Update(bench.engine.get());
    }
};

void BM_RagDollStep(benchmark::State& state) {
    SEngineDolls w;
    if (!w.world) {
        state.SkipWithError("no engine");
        return;
    }
    // One world update per iteration, over all 300 bones.
    for (auto _ : state) w.world->Update(w.bench.engine.get());
    state.counters["bones"] = kDolls * kBones;
}
BENCHMARK(BM_RagDollStep)->Unit(benchmark::kMillisecond);

// Members are built in declaration order, so the configuration, dispatcher, broadphase and solver
// exist before the world that takes their addresses, and they are destroyed after it.
struct SBareDolls {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btBoxShape floorShape{btVector3(50, 0.5f, 50)};
    // In Bullet, the second argument is the cylinder's length, so each capsule is 0.09 + 2 × 0.045
    // = 0.18 long, the spacing bones get below.
    btCapsuleShapeX capsule{0.045f, 0.09f};
    std::unique_ptr<btRigidBody> floor;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btConeTwistConstraint>> joints;
    SBareDolls() {
        world.setGravity(btVector3(0, -4.9f, 0));
        // Mass 0 makes the floor static in Bullet; with no motion state, its place is set straight
        // on the body.
        floor = std::make_unique<btRigidBody>(0, nullptr, &floorShape);
        floor->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -5.5f, 0)));
        world.addRigidBody(floor.get());
        btVector3 inertia;
        // 0.3 × 0.18 × 0.08 × 0.08 ≈ 0.000346; every capsule shares this mass, shape and the one
        // inertia computed next.
        const btScalar mass = 0.3f * 0.18f * 0.08f * 0.08f;
        capsule.calculateLocalInertia(mass, inertia);
        for (int d = 0; d < kDolls; ++d)
            for (int b = 0; b < kBones; ++b) {
                auto body = std::make_unique<btRigidBody>(mass, nullptr, &capsule, inertia);
                // Bone b of doll d lies along x: for d = 6, b = 3, that is x = 2 + 0.54 = 2.54, y
                // = -4, z = 2.
                body->setWorldTransform(btTransform(btQuaternion::getIdentity(),
                                                    btVector3(2.0f * (d % 5) + 0.18f * b, -4.0f, 2.0f * (d / 5))));
                // Keeps Bullet from putting bodies to sleep, so every step simulates all 300 of
                // them.
                body->setActivationState(DISABLE_DEACTIVATION);
                world.addRigidBody(body.get());
                // The first bone of each doll has no joint, and bodies.back() is still the
                // previous bone of the same doll: 14 joints per doll, 280 in all.
                if (b > 0) {
                    btRigidBody& parent = *bodies.back();
                    // The child's pivot at its -x end and the parent's at its +x end meet, since
                    // neighbouring bones are 0.18 apart.
                    const btTransform inChild(btQuaternion::getIdentity(), btVector3(-0.09f, 0, 0));
                    const btTransform inParent(btQuaternion::getIdentity(), btVector3(0.09f, 0, 0));
                    auto joint = std::make_unique<btConeTwistConstraint>(*body, parent, inChild, inParent);
                    // Swing spans of 0.47 rad (about 27°) and a twist span of 0.157 rad (about
                    // 9°).
                    joint->setLimit(0.47f, 0.47f, 0.157f);
                    // true turns off collisions between the two bodies a joint links.
                    world.addConstraint(joint.get(), true);
                    joints.push_back(std::move(joint));
                }
                // Pushed only after the joint is made, so bodies.back() above is the parent.
                bodies.push_back(std::move(body));
            }
        // With maxSubSteps 0, Bullet takes one step of exactly kFrame / 4 each call; 120 of them
        // settle one second.
        for (int i = 0; i < 120; ++i) world.stepSimulation(kFrame / 4, 0);
    }
    // Members are destroyed after this body in reverse order, so joints and bodies would be freed
    // while still in the world; they are taken out first, constraints before the bodies they join.
    ~SBareDolls() {
        for (auto& j : joints) world.removeConstraint(j.get());
        for (auto& b : bodies) world.removeRigidBody(b.get());
        world.removeRigidBody(floor.get());
    }
};

void BM_RagDollStepBareBullet(benchmark::State& state) {
    SBareDolls w;
    for (auto _ : state)
        for (int i = 0; i < 4; ++i) w.world.stepSimulation(kFrame / 4, 0);
    state.counters["bones"] = kDolls * kBones;
}
BENCHMARK(BM_RagDollStepBareBullet)->Unit(benchmark::kMillisecond);

void BM_RopeUpdate(benchmark::State& state) {
    std::vector<std::unique_ptr<CRope>> ropes;
    for (int r = 0; r < kRopes; ++r) {
        auto rope = std::make_unique<CRope>();
        // The command names 49 (kParticles - 1) and two points, (r·50, 500, 0) and (r·50 + 400,
        // 300, 0), the same ends the bare loop lays its particles between; for r = 2 those are
        // (100, 500, 0) and (500, 300, 0).
        std::string init = "init " + std::to_string(kParticles - 1) + " " + std::to_string(r * 50) + " 500 0 " +
                           std::to_string(r * 50 + 400) + " 300 0";
        rope->Command(nullptr, COMMAND_TEXT, init.data());
        // The bare loop gives particle 0 an inverse mass of 0, which this command's words match.
        std::string pin = "invmass 0 0";
        rope->Command(nullptr, COMMAND_TEXT, pin.data());
        ropes.push_back(std::move(rope));
    }
    for (auto _ : state)
        for (auto& rope : ropes) rope->Step(kFrame);
    state.counters["particles"] = kRopes * kParticles;
}
BENCHMARK(BM_RopeUpdate)->Unit(benchmark::kMillisecond);

// The same rope rules over structure-of-arrays floats, without the engine's records.
void BM_RopeUpdateBareLoop(benchmark::State& state) {
    const int n = kRopes * kParticles;
    // x, y, z hold the current positions and px, py, pz the previous ones; w is the inverse mass,
    // 1 unless pinned.
    std::vector<float> x(n), y(n), z(n), px(n), py(n), pz(n), w(n, 1.0f);
    for (int r = 0; r < kRopes; ++r)
        for (int i = 0; i < kParticles; ++i) {
            const int k = r * kParticles + i;
            // Particle i lies i/49 of the way along its rope: for r = 1, i = 49 that is (450, 300,
            // 0); previous equals current, so every particle starts at rest.
            x[k] = px[k] = r * 50.0f + 400.0f * i / (kParticles - 1);
            y[k] = py[k] = 500.0f - 200.0f * i / (kParticles - 1);
            z[k] = pz[k] = 0.0f;
            if (i == 0) w[k] = 0.0f;
        }
    // sqrt(160000 + 40000) / 49 ≈ 447.21 / 49 ≈ 9.127, so each link starts exactly at its rest
    // length.
    const float rest = std::sqrt(400.0f * 400.0f + 200.0f * 200.0f) / (kParticles - 1);
    for (auto _ : state) {
        for (int k = 0; k < n; ++k) {
            if (w[k] == 0.0f) continue;
            // With w = 1 and kFrame = 1/30, g = -50 / 900 ≈ -0.056 per step; particles at or below
            // y = 0 get none.
            const float g = y[k] > 0.0f ? -50.0f * kFrame * kFrame / w[k] : 0.0f;
            // Verlet: the new position is the current one plus the last step's motion, 2x - px,
            // with g added in y.
            const float nx = 2 * x[k] - px[k], ny = 2 * y[k] - py[k] + g, nz = 2 * z[k] - pz[k];
            px[k] = x[k];
            py[k] = y[k];
            pz[k] = z[k];
            x[k] = nx;
            y[k] = ny;
            z[k] = nz;
        }
        // Five relaxation passes, each walking every link of every rope in order.
        for (int pass = 0; pass < 5; ++pass)
            for (int r = 0; r < kRopes; ++r)
                for (int i = 0; i + 1 < kParticles; ++i) {
                    const int a = r * kParticles + i, b = a + 1;
                    const float dx = x[b] - x[a], dy = y[b] - y[a], dz = z[b] - z[a];
                    const float l = std::sqrt(dx * dx + dy * dy + dz * dz);
                    const float ws = w[a] + w[b];
                    // Only stretched links are corrected, and a link with both ends pinned is left
                    // alone.
                    if (l <= rest || ws == 0.0f) continue;
                    // The excess is split by inverse mass: a pinned end a (w = 0) with b at l = 10
                    // gives h ≈ 0.873 / 10, and b moves back the full 0.873 while a stays.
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
