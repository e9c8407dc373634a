// Numbers scripts give the physics functions: one that is not finite (NaN or infinite, also written
// as text) refuses the call with a log line and changes nothing; extreme ones are clamped with a log
// line, and the world keeps stepping with every body where a number can say.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "PhysicsFixture.h"
#include "SkelWriter.h"

namespace {

using physicstest::PhysicsFixture;
namespace kit = vyxPlatform::physics;

class ScriptNumbers : public PhysicsFixture {
protected:
    void SetUp() override {
        PhysicsFixture::SetUp();
        vyxWriters::CSkelWriter w;
        w.AddBone("Root", "", {-10, -10, -10}, {10, 10, 10}, {0, 0, 0});
        w.AddBone("Arm", "Root", {0, -4, -4}, {30, 4, 4}, {10, 0, 0});
        dir.Write("doll.skel", modeltest::AsText(w.Build()));
        ASSERT_EQ(Run("box = InsertObject('cube', 0, -500, 0) newbox(world, box, 1)"
                      " other = InsertObject('cube', 300, -500, 0) newbox(world, other, 1)"
                      " rope = InsertObject('plank', 0, -800, 0)"
                      " skeleton(world, 'doll', 'doll.skel') skeleton_addragdoll(world, 'doll', 1)"),
                  0);
    }
    // Every body's place, speed and spin are finite numbers.
    void ExpectFiniteBodies() {
        for (const auto& [object, body] : world->Bodies()) {
            Matrix4D m;
            Vector3D v, w;
            kit::BodyGetMatrix(body, m.Data());
            kit::BodyGetVelocity(body, &v.x);
            kit::BodyGetOmega(body, &w.x);
            for (float f : {m.GetPosition().x, m.GetPosition().y, m.GetPosition().z, v.x, v.y, v.z, w.x, w.y, w.z})
                EXPECT_TRUE(std::isfinite(f));
        }
    }
};

TEST_F(ScriptNumbers, ANumberThatIsNotFiniteRefusesTheCall) {
    struct SCase {
        const char* call;
        const char* line;
    };
    const SCase cases[] = {
        {"gravity(0/0)", "gravity: argument 1 is not a finite number, the call is refused"},
        {"force(world, box, 1/0, 0, 0)", "force: argument 3 is not a finite number, the call is refused"},
        {"newbox(world, other, 'nan')", "newbox: argument 3 is not a finite number, the call is refused"},
        {"newsphere(world, other, 10, -1/0)", "newsphere: argument 4 is not a finite number, the call is refused"},
        {"mass(world, box, 1, 0/0)", "mass: argument 4 is not a finite number, the call is refused"},
        {"slider(world, box, other, 1, 0/0)", "slider: argument 5 is not a finite number, the call is refused"},
        {"hinge(world, box, nil, 1, 0, 0, 0, 0, 'inf', 1)", "hinge: argument 9 is not a finite number, the call is refused"},
        {"skeleton_bonelink(world, 'doll', 'Arm', box, 1/0)",
         "skeleton_bonelink: argument 5 is not a finite number, the call is refused"},
        {"skeleton_segments(world, 'hose', rope, 4, 0/0)",
         "skeleton_segments: argument 5 is not a finite number, the call is refused"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(Results(c.call), "");
        EXPECT_TRUE(Logged(c.line));
    }
    EXPECT_EQ(vyxLib::GetPhysicsGravity(), 980.0f);
    EXPECT_EQ(Data("box")->force.x, 0.0f);
    EXPECT_EQ(Data("box")->sliderJoint, nullptr);
    EXPECT_EQ(Data("box")->hingeJoint, nullptr);
    EXPECT_EQ(world->FindSkeleton("doll")->Bone(1)->linkJoint, nullptr);
    EXPECT_EQ(world->FindSkeleton("hose"), nullptr);
    // The sphere was not made: the cube's box still stands for `other`.
    EXPECT_NEAR(kit::ConvexVolume(kit::BodyGetShape(Body("other"))), 1.0f, 1e-4f);
    float m, ix, iy, iz;
    kit::BodyGetMass(Body("box"), &m, &ix, &iy, &iz);
    EXPECT_EQ(ix, 1.0f);
    Step(0.5f);
    ExpectFiniteBodies();
    // The functions with fixed results keep them.
    EXPECT_EQ(Results("collidewithworld(0/0)"), "0");
    EXPECT_EQ(Results("skeleton_bonegetpos(0/0, 'doll', 'Arm')"), "0,0,0");
}

TEST_F(ScriptNumbers, ExtremeNumbersAreClampedAndTheWorldSteps) {
    ASSERT_EQ(Run("force(world, box, 1e30, -1e30, 0) impulse(world, other, 1e30, 0, 0, 1e30, 0, 0)"
                  " newsphere(world, rope, 1e30, 1, 1, 1e30) skeleton_boneforce(world, 'doll', 'Arm', 0, 1e38)"
                  " skeleton_bonelimits(world, 'doll', 'Arm', 1e30, 0, 0, 1e30, -1e30) gravity(-1e30)"),
              0);
    for (const char* line : {"force: argument 3 (1e+30) clamped to 1e+09", "force: argument 4 (-1e+30) clamped to -1e+09",
                             "impulse: argument 6 (1e+30) clamped to 1e+07", "newsphere: argument 3 (1e+30) clamped to 1e+07",
                             "newsphere: argument 6 (1e+30) clamped to 1e+09", "gravity: argument 1 (-1e+30) clamped to -1e+09"})
        EXPECT_TRUE(Logged(line)) << line;
    EXPECT_EQ(vyxLib::GetPhysicsGravity(), -1.0e9f);
    EXPECT_EQ(Data("box")->force.x, 1.0e9f);
    ASSERT_NE(Body("rope"), nullptr);
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(Run("force(world, box, 1e30, 1e30, 1e30) impulse(world, other, -1e30, 1e30, 0)"), 0);
        world->Update(engine.get());
    }
    ExpectFiniteBodies();
}

}  // namespace
