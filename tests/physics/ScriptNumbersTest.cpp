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
    void ExpectFiniteBodies() { ExpectFiniteBodies(*world); }
    void ExpectFiniteBodies(const CPhysicsWorld& in) {
        for (const auto& [object, body] : in.Bodies()) {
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
    ExpectRefused({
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
    });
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
                             "impulse: argument 3 (1e+30) clamped to 1e+06", "impulse: argument 6 (1e+30) clamped to 1e+06",
                             "newsphere: argument 3 (1e+30) clamped to 1e+06", "newsphere: argument 6 (1e+30) clamped to 1e+09",
                             "gravity: argument 1 (-1e+30) clamped to -1e+09"})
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

// Numbers that mean nothing for a body: a mass or an inertia below 0 refuses the call (0 stays a
// static body); masses and inertias too small for any force to stay finite, viscosities, speed
// limits and frictions below 0, sizes beyond the world's reach are brought into range.
TEST_F(ScriptNumbers, MassesBelowZeroAreRefusedAndMeaninglessNumbersBroughtIntoRange) {
    ExpectRefused({
        {"mass(world, box, -5)", "mass: argument 3 (-5) is below 0, the call is refused"},
        {"mass(world, box, 2, 1, -1, 1)", "mass: argument 5 (-1) is below 0, the call is refused"},
        {"newbox(world, other, -1e-30)", "newbox: argument 3 (-1e-30) is below 0, the call is refused"},
        {"newsphere(world, other, 10, 10, 10, -2)", "newsphere: argument 6 (-2) is below 0, the call is refused"},
    });
    float m, ix, iy, iz;
    kit::BodyGetMass(Body("box"), &m, &ix, &iy, &iz);
    EXPECT_EQ(m, 1.0f);
    EXPECT_EQ(iy, 1.0f);
    EXPECT_NEAR(kit::ConvexVolume(kit::BodyGetShape(Body("other"))), 1.0f, 1e-4f);   // still the cube's box

    const SLoggedCall clamped[] = {
        {"mass(world, box, 1e-30, 1e-50, 0, 1e30)", "mass: argument 3 (1e-30) clamped to 0.001"},
        {"mass(world, box, 1e-30, 1e-50, 0, 1e30)", "mass: argument 4 (1e-50) clamped to 1e-06"},
        {"mass(world, box, 1e-30, 1e-50, 0, 1e30)", "mass: argument 6 (1e+30) clamped to 1e+09"},
        {"buoyancy(world, box, 1, 1, -3, -1e30)", "buoyancy: argument 5 (-3) clamped to 0"},
        {"buoyancy(world, box, 1, 1, -3, -1e30)", "buoyancy: argument 6 (-1e+30) clamped to 0"},
        {"linearfade(world, box, 1, 1, -2)", "linearfade: argument 5 (-2) clamped to 0"},
        {"setmaterial(world, box, 'friction', -1, 0.5)", "setmaterial: argument 4 (-1) clamped to 0"},
        {"newbox(world, other, 1, 1e30)", "newbox: size 10001 m clamped to 10000 m"},
    };
    for (const SLoggedCall& c : clamped) {
        SCOPED_TRACE(c.call);
        ASSERT_EQ(Run(c.call), 0);
        EXPECT_TRUE(Logged(c.line));
    }
    kit::BodyGetMass(Body("box"), &m, &ix, &iy, &iz);
    EXPECT_FLOAT_EQ(m, 1e-3f);
    EXPECT_FLOAT_EQ(ix, 1e-6f);
    EXPECT_EQ(iy, 0.0f);   // does not turn about y
    EXPECT_FLOAT_EQ(iz, 1e9f);
    EXPECT_EQ(Data("box")->linearViscosity, 0.0f);
    EXPECT_EQ(Data("box")->angularViscosity, 0.0f);
    EXPECT_EQ(Data("box")->maxSpeed, 0.0f);
    // A mass of 0 is a static body, as it always was.
    ASSERT_EQ(Run("mass(world, box, 0)"), 0);
    kit::BodyGetMass(Body("box"), &m, &ix, &iy, &iz);
    EXPECT_EQ(m, 0.0f);
}

// Extremes (1e30 and 1e-30 either way, and 0) given in every place of the body makers, joints,
// forces, impulses, masses, fades, buoyancy, materials and the gravity. Bullet pairs bodies in an
// order their addresses decide, so ten worlds meet the same calls in ten orders: every one steps
// with every body finite.
TEST_F(ScriptNumbers, ExtremesEverywhereLeaveEveryBodyFiniteInTenWorlds) {
    ASSERT_EQ(Run(R"(
function pick() local v = { 1e30, -1e30, 1e-30, -1e-30, 0, 1, 100 } return v[random(1, 7)] end
function extremes(w)
  local makers = { newbox, newhollowbox, newconvexhull, newcylinder, newsphere, newcapsule, newbellipse }
  local objs = {}
  for i = 1, 24 do
    objs[i] = InsertObject(mod(i, 2) == 0 and 'cube' or 'plank', random(-1500, 1500), random(-250, 300), random(-1500, 1500))
    makers[mod(i, 7) + 1](w, objs[i], pick(), pick(), pick(), pick(), pick(), pick(), pick(), pick(), pick())
  end
  return objs
end
function poke(w, objs)
  for i = 1, getn(objs) do
    local o, other = objs[i], objs[random(1, getn(objs))]
    local f = random(1, 11)
    if f == 1 then force(w, o, pick(), pick(), pick())
    elseif f == 2 then impulse(w, o, pick(), pick(), pick(), pick(), pick(), pick())
    elseif f == 3 then mass(w, o, pick(), pick(), pick(), pick())
    elseif f == 4 then hinge(w, o, other, 1, pick(), pick(), pick(), pick(), pick(), pick()) hingelimit(w, o, pick())
    elseif f == 5 then slider(w, o, other, 1, pick(), pick(), pick(), pick(), pick(), pick()) sliderlimits(w, o, pick(), pick())
    elseif f == 6 then pinup(w, o, pick(), pick(), pick(), 1)
    elseif f == 7 then enable(w, o, 1, pick(), pick(), pick(), pick())
    elseif f == 8 then linearfade(w, o, pick(), 1, pick()) angularfade(w, o, pick())
    elseif f == 9 then buoyancy(w, o, 1, pick(), pick(), pick()) nosink(w, o, pick())
    elseif f == 10 then setmaterial(w, o, 'friction', pick(), pick())
    else gravity(pick()) end
  end
end)"),
              0);
    for (int run = 0; run < 10; ++run) {
        SCOPED_TRACE(run);
        ASSERT_EQ(Run("randomseed(" + std::to_string(run + 1) + ") w = include('newton.dll')"
                      " geometry(w, InsertObject('floor', 0, -300, 0)) objs = extremes(w)"),
                  0);
        auto* w = dynamic_cast<CPhysicsWorld*>(Handle("w"));
        ASSERT_NE(w, nullptr);
        for (int frame = 0; frame < 60; ++frame) {
            if (frame % 10 == 0) ASSERT_EQ(Run("poke(w, objs)"), 0);
            w->Update(engine.get());
        }
        ExpectFiniteBodies(*w);
        ASSERT_EQ(Run("gravity(980) for i = 1, getn(objs) do Destroy(objs[i]) end Destroy(w)"), 0);
        level->FlushPending(engine.get());
    }
}

}  // namespace
