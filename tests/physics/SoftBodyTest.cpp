// The soft-body solver of model objects: Verlet steps against their closed form, hard constraints
// converging both ways, soft ones only pushing apart, pinned particles staying put (no NaN even
// when both ends are pinned or meet), bone frames from particles, and the CP_ script functions.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>

#include "PhysicsFixture.h"
#include "engine/vyxSphereContact.h"
#include "physics/vyxCPSolver.h"

namespace {

bool Finite(const Vector3D& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

CCPSolver Enabled() {
    CCPSolver s;
    s.Enable(true);
    return s;
}

TEST(SoftBodySolver, VerletFallMatchesItsClosedForm) {
    for (const float w : {1.0f, 2.0f, 0.5f}) {
        CCPSolver s = Enabled();
        s.AddParticle("p", Vector3D(0, 100, 0), w, 1);
        const float dt = 0.1f;
        const int steps = 12;
        for (int i = 0; i < steps; ++i) s.Iterate(nullptr, dt);
        // x_n = x_0 + g dt^2 n (n + 1) / 2, the acceleration divided by the inverse mass.
        const float expected = 100.0f - 50.0f * dt * dt * steps * (steps + 1) / 2.0f / w;
        EXPECT_NEAR(s.GetPos("p").y, expected, 1e-3f) << "inverse mass " << w;
    }
}

TEST(SoftBodySolver, AccelerationFadesByHalfEachStep) {
    CCPSolver s = Enabled();
    s.SetGravity(Vector3D());
    s.AddParticle("p", Vector3D(), 1, 1);
    s.Accelerate("p", Vector3D(400, 0, 0));
    s.Iterate(nullptr, 0.1f);
    EXPECT_NEAR(s.GetPos("p").x, 200.0f * 0.01f, 1e-5f);
    s.Iterate(nullptr, 0.1f);
    // Velocity kept, plus a quarter of the push.
    EXPECT_NEAR(s.GetPos("p").x, 2.0f * 2.0f + 100.0f * 0.01f, 1e-5f);
}

TEST(SoftBodySolver, HardConstraintsConvergeBothWaysAndPinnedParticlesStay) {
    for (const float start : {150.0f, 60.0f}) {
        CCPSolver s = Enabled();
        s.SetGravity(Vector3D());
        s.AddParticle("anchor", Vector3D(0, 0, 0), 0, 1);
        s.AddParticle("bob", Vector3D(start, 0, 0), 1, 1);
        s.AddConstraint("c", "anchor", "bob", 100);
        for (int i = 0; i < 20; ++i) s.Iterate(nullptr, 1.0f / 30.0f);
        EXPECT_NEAR(s.GetDist("anchor", "bob"), 100.0f, 0.5f) << "from " << start;
        EXPECT_EQ(s.GetPos("anchor").x, 0.0f);
    }
}

TEST(SoftBodySolver, SoftConstraintsOnlyPushApart) {
    CCPSolver s = Enabled();
    s.SetGravity(Vector3D());
    s.AddParticle("a", Vector3D(0, 0, 0), 1, 1);
    s.AddParticle("b", Vector3D(150, 0, 0), 1, 1);
    s.AddParticle("c", Vector3D(0, 50, 0), 1, 1);
    s.AddSoftConstraint("far", "a", "b", 100);
    s.AddSoftConstraint("near", "a", "c", 100);
    s.Iterate(nullptr, 0.01f);
    EXPECT_FLOAT_EQ(s.GetPos("b").x, 150.0f);
    EXPECT_GT(s.GetDist("a", "c"), 50.0f);
    EXPECT_LT(s.GetDist("a", "c"), 100.0f);
}

TEST(SoftBodySolver, DegenerateConstraintsStayFinite) {
    CCPSolver s = Enabled();
    s.AddParticle("pin1", Vector3D(0, 0, 0), 0, 1);
    s.AddParticle("pin2", Vector3D(0, 50, 0), 0, 1);
    s.AddParticle("x", Vector3D(5, 5, 5), 1, 1);
    s.AddParticle("y", Vector3D(5, 5, 5), 1, 1);
    s.AddConstraint("pins", "pin1", "pin2", 100);
    s.AddConstraint("same", "x", "y", 0);
    s.AddSoftConstraint("soft", "pin1", "pin2", 100);
    for (int i = 0; i < 10; ++i) s.Iterate(nullptr, 0.05f);
    for (const CCPParticle& p : s.Particles()) EXPECT_TRUE(Finite(p.position)) << p.name;
    EXPECT_EQ(s.GetPos("pin2").y, 50.0f);
}

TEST(SoftBodySolver, EnablingEmptiesOnceAndADisabledSolverDoesNotStep) {
    CCPSolver s;
    s.AddParticle("p", Vector3D(0, 10, 0), 1, 1);
    s.Iterate(nullptr, 1.0f);
    EXPECT_EQ(s.GetPos("p").y, 10.0f);
    s.Enable(true);
    EXPECT_TRUE(s.Particles().empty());
    s.AddParticle("p", Vector3D(0, 10, 0), 1, 1);
    s.Enable(true);
    EXPECT_EQ(s.Particles().size(), 1u);
    s.Enable(false);
    EXPECT_EQ(s.Particles().size(), 1u);
}

TEST(SoftBodySolver, BoneFramesComeFromTheirParticles) {
    CCPSolver s = Enabled();
    s.AddParticle("o", Vector3D(10, 20, 30), 1, 1);
    s.AddParticle("x0", Vector3D(0, 0, 0), 1, 1);
    s.AddParticle("x1", Vector3D(5, 0, 0), 1, 1);
    s.AddParticle("y1", Vector3D(0, 7, 0), 1, 1);
    s.AddBone("b", "o", "x0", "x1", "x0", "y1", 3);
    s.AddBone("broken", "o", "x0", "missing", "x0", "y1", 0);
    const Matrix4D f = s.BoneFrame(s.Bones()[0]);
    // Rows: X x Y0, X, row 0 x X; the origin's position.
    EXPECT_FLOAT_EQ(f(0, 2), 1.0f);
    EXPECT_FLOAT_EQ(f(1, 0), 1.0f);
    EXPECT_FLOAT_EQ(f(2, 1), 1.0f);
    EXPECT_FLOAT_EQ(f(3, 1), 20.0f);
    EXPECT_EQ(s.Bones()[1].xTo, -1);
    const Matrix4D identity = s.BoneFrame(s.Bones()[1]);
    EXPECT_FLOAT_EQ(identity(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(identity(3, 0), 0.0f);
}

// A static level object whose sphere queries report one contact pushing up by 3 units.
class CFloorContact : public CEngineObject {
public:
    bool OnEvict() override { return true; }
    bool OnReset(IDirect3DDevice8*, CEngine*) override { return true; }
    bool Update(CEngine*) override { return true; }
    int Render(IDirect3DDevice8*, CEngine*) override { return 0; }
    void CollideSphere(const Vector3D& start, const Vector3D&, float, void* contacts) override {
        if (start.y < 0.0f) static_cast<SphereContacts*>(contacts)->push_back({Vector3D(0, 1, 0), 3.0f});
    }
};

using SoftBodyFunctions = physicstest::PhysicsFixture;

// The level answers sphere queries through a static object. Only a level's own objects can be
// static: the floor joins the level, which deletes it.
class SoftBodyContacts : public SoftBodyFunctions {
protected:
    void AddFloor() {
        auto* floor = new CFloorContact;
        level->QueueAddition(floor, true);
        level->AddStaticObject(engine.get(), floor);
    }
};

TEST_F(SoftBodyContacts, ContactsPushOutAndFrictionHoldsTheSlide) {
    AddFloor();
    ASSERT_EQ(Run("cloth = InsertObject('cube', 0, 0, 0) CP_enable(cloth, 1) CP_setGravity(cloth)"
                  " CP_addParticle(cloth, 'anchor', 0, -1, 0, 0) CP_addParticle(cloth, 'slid', 30, -1, 0)"
                  " CP_addParticle(cloth, 'free', -30, -1, 0) CP_setFriction(cloth, 'free', 1)"
                  " CP_addConstraint(cloth, 'c1', 'anchor', 'slid', 20) CP_addConstraint(cloth, 'c2', 'anchor', 'free', 20)"),
              0);
    Model("cloth")->GetSolver().SetIterations(1);
    ASSERT_EQ(Run("CP_iterate(cloth, 0.1)"), 0);
    const auto pos = [this](const char* name) { return Numbers(std::string("CP_getPos(cloth, '") + name + "')"); };
    // Pulled to 20, pushed out of the floor; friction 0 keeps the previous x, friction 1 the pull.
    EXPECT_EQ(pos("slid"), (std::vector<double>{30, 2, 0}));
    EXPECT_EQ(pos("free"), (std::vector<double>{-20, 2, 0}));
    EXPECT_EQ(pos("anchor"), (std::vector<double>{0, -1, 0}));
}

TEST_F(SoftBodyFunctions, ScriptFunctionsReadAndChangeTheSolver) {
    ASSERT_EQ(Run("jelly = InsertObject('cube', 0, 0, 0)"), 0);
    // Without an object nothing happens and nothing comes back.
    EXPECT_EQ(Results("CP_getPos(0, 'a')"), "");
    EXPECT_EQ(Results("CP_getDist(nil)"), "");
    // Missing particles read as zeros.
    EXPECT_EQ(Results("CP_getPos(jelly, 'nobody')"), "0,0,0");
    EXPECT_EQ(Results("CP_getDist(jelly, 'a', 'b')"), "0");
    ASSERT_EQ(Run("CP_addParticle(jelly, 'a', 1, 2, 3) CP_addParticle(jelly, 'B', 1, 2, 13)"
                  " CP_addParticle(jelly) CP_addConstraint(jelly, 'c', 'a', 'missing')"),
              0);
    EXPECT_EQ(Results("CP_getPos(jelly, 'A')"), "1,2,3");
    EXPECT_EQ(Results("CP_getDist(jelly, 'a', 'b')"), "10");
    EXPECT_EQ(Results("CP_getPos(jelly, 'Undefined')"), "0,0,0");
    CCPSolver& solver = Model("jelly")->GetSolver();
    EXPECT_TRUE(solver.Constraints().empty());
    // Disabled: no step, but particles can be moved.
    ASSERT_EQ(Run("CP_iterate(jelly, 1) CP_move(jelly, 'a', 7, 8, 9)"), 0);
    EXPECT_EQ(Results("CP_getPos(jelly, 'a')"), "7,8,9");
    ASSERT_EQ(Run("CP_enable(jelly, 1) CP_addParticle(jelly, 'p', 0, 0, 0, 1, 4) CP_setInvMass(jelly, 'p', 0.5)"
                  " CP_setGravity(jelly, 0, -10, 0) CP_addCollisionObject(jelly, jelly) CP_addBone(jelly, 'bone', 'p')"),
              0);
    ASSERT_EQ(solver.Particles().size(), 1u);
    EXPECT_FLOAT_EQ(solver.Particles()[0].invMass, 0.5f);
    EXPECT_FLOAT_EQ(solver.Particles()[0].radius, 4.0f);
    EXPECT_EQ(solver.GetGravity().y, -10.0f);
    EXPECT_EQ(solver.CollisionObjects().size(), 1u);
    ASSERT_EQ(solver.Bones().size(), 1u);
    EXPECT_EQ(solver.Bones()[0].origin, 0);
    EXPECT_EQ(solver.Bones()[0].xFrom, -1);
    // The engine's frame time is the default step.
    ASSERT_EQ(Run("CP_iterate(jelly)"), 0);
    EXPECT_NEAR(solver.Particles()[0].position.y, -10.0f * engine->GetFrameTime() * engine->GetFrameTime() / 0.5f, 1e-5f);
}

// A number that is not finite, where a CP_ function reads a number, refuses the call with a log
// line: nothing reaches the particles. Names that read as numbers are still names.
TEST_F(SoftBodyFunctions, NumbersThatAreNotFiniteAreRefused) {
    ASSERT_EQ(Run("jelly = InsertObject('cube', 0, 0, 0) CP_enable(jelly, 1) CP_addParticle(jelly, 'a', 1, 2, 3)"
                  " CP_addParticle(jelly, 'b', 1, 2, 13)"),
              0);
    ExpectRefused({
        {"CP_addParticle(jelly, 'c', 0/0)", "CP_addParticle: argument 3 is not a finite number, the call is refused"},
        {"CP_move(jelly, 'a', 0, 1/0, 0)", "CP_move: argument 4 is not a finite number, the call is refused"},
        {"CP_setInvMass(jelly, 'a', 'nan')", "CP_setInvMass: argument 3 is not a finite number, the call is refused"},
        {"CP_setGravity(jelly, 0, -1/0, 0)", "CP_setGravity: argument 3 is not a finite number, the call is refused"},
        {"CP_accelerate(jelly, 'b', 0/0, 0, 0)", "CP_accelerate: argument 3 is not a finite number, the call is refused"},
        {"CP_addConstraint(jelly, 'c', 'a', 'b', 0/0)", "CP_addConstraint: argument 5 is not a finite number, the call is refused"},
        {"CP_setFriction(jelly, 'a', 1/0)", "CP_setFriction: argument 3 is not a finite number, the call is refused"},
        {"CP_iterate(jelly, 0/0)", "CP_iterate: argument 2 is not a finite number, the call is refused"},
    });
    CCPSolver& solver = Model("jelly")->GetSolver();
    EXPECT_EQ(solver.Particles().size(), 2u);
    EXPECT_TRUE(solver.Constraints().empty());
    ASSERT_EQ(Run("CP_iterate(jelly, 0.1)"), 0);
    for (const CCPParticle& p : solver.Particles()) {
        EXPECT_TRUE(Finite(p.position));
        EXPECT_EQ(p.friction, 0.0f);
    }
    // A particle named "inf" is a name, not a number.
    ASSERT_EQ(Run("CP_addParticle(jelly, 'inf', 5, 6, 7)"), 0);
    EXPECT_EQ(Results("CP_getPos(jelly, 'inf')"), "5,6,7");
}

// A script adding particles and constraints without end fills the solver only so far, logged once.
TEST_F(SoftBodyFunctions, TheSolversListsStopAtTheirLimit) {
    ASSERT_EQ(Run("jelly = InsertObject('cube', 0, 0, 0) CP_enable(jelly, 1)"
                  " for i = 1, 65540 do CP_addParticle(jelly, 'p', i) CP_addConstraint(jelly, '', 'p', 'p', 1) end"),
              0);
    CCPSolver& solver = Model("jelly")->GetSolver();
    EXPECT_EQ(solver.Particles().size(), CCPSolver::kMaxEntries);
    EXPECT_EQ(solver.Constraints().size(), CCPSolver::kMaxEntries);
    const std::string line = "Soft body: more than 65536 particles, constraints or bones are not added";
    EXPECT_EQ(std::count(log.begin(), log.end(), line), 1);
}

}  // namespace
