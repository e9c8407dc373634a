// The physics world: include, the step and the write-back into objects, the force callback's
// gravity, sinking, buoyancy, fades and resets, and what happens when objects and bodies go away.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>

#include "PhysicsFixture.h"
#include "engine/vyxLevel.h"
#include "environment/water/vyxWater.h"

namespace {

using physicstest::PhysicsFixture;
namespace kit = vyxPlatform::physics;

// The fixture's include has already made `world`; the checks read its name, its kind and whether
// the level holds it, then ask the script for the type of two registered functions to show the
// function table is in place.
TEST_F(PhysicsFixture, IncludeMakesAWorldInTheLevelAndRegistersTheTable) {
    EXPECT_EQ(world->GetName(), "Newton");
    EXPECT_EQ(world->GetKind(), 100);
    EXPECT_TRUE(level->Contains(world));
    EXPECT_EQ(Results("type(newbox)"), "function");
    EXPECT_EQ(Results("type(aiagent_target)"), "function");
    // Any letter case; a second world is a world of its own.
    EXPECT_NE(Number("include('NEWTON.DLL')"), 0);
    EXPECT_NE(Number("include('Newton.dll')"), Number("world"));
    // An unknown library name answers 0, and the log size taken first shows that nothing was
    // logged for it.
    const size_t logged = log.size();
    EXPECT_EQ(Results("include('physics.dll')"), "0");
    EXPECT_EQ(log.size(), logged);
}

TEST_F(PhysicsFixture, FunctionsRefuseAnythingButAWorld) {
    ASSERT_EQ(Run("box = InsertObject('cube', 0, 0, 0)"), 0);
    // Each call passes something other than a world as the first argument: an object handle, zero,
    // and a number no world has. Each returns nothing, and none may make a body, which the last
    // check confirms.
    EXPECT_EQ(Results("newbox(box, box)"), "");
    EXPECT_EQ(Results("newbox(0, box)"), "");
    EXPECT_EQ(Results("newbox(12345, box)"), "");
    EXPECT_EQ(Results("getspeed(world, box)"), "");   // no body yet
    // collidewithworld answers 0 rather than nothing, both with no arguments at all and when the
    // object named has no body.
    EXPECT_EQ(Results("collidewithworld()"), "0");
    EXPECT_EQ(Results("collidewithworld(world, box, 1, 2)"), "0");
    EXPECT_EQ(Body("box"), nullptr);
}

TEST_F(PhysicsFixture, ABodyFallsAndItsObjectFollows) {
    ASSERT_EQ(Run("box = InsertObject('cube', 0, -300, 0) newbox(world, box, 1)"), 0);
    // Sinking is switched off so that gravity alone moves the body.
    ASSERT_EQ(Run("nosink(world, box, 0)"), 0);
    Step(0.5f);
    // g = 980 in metres: half a second of free fall drops the body 122.5 m.
    EXPECT_NEAR(BodyAt("box").y, -300.0f - 12250.0f, 250.0f);
    EXPECT_NEAR(Where("box").y, BodyAt("box").y, 1e-2f);
}

TEST_F(PhysicsFixture, ObjectsAboveFiftyAreWrittenAtFiftyUnlessTheyRideTheSurface) {
    ASSERT_EQ(Run("box = InsertObject('cube', 0, 400, 0) newbox(world, box, 1) nogravity(world, box, 1)"
                  " nosink(world, box, 0)"),
              0);
    Step(0.1f);
    // Gravity is off, so the body stays at 400, yet the height written into the object is capped
    // at 50.
    EXPECT_NEAR(BodyAt("box").y, 400.0f, 1.0f);
    EXPECT_FLOAT_EQ(Where("box").y, 50.0f);
    // Riding the flat surface at 0, the object eases a fifth of the way down each frame.
    ASSERT_EQ(Run("transformflags(world, box, 1, 0, 1)"), 0);
    // One update is one frame: a fifth of the 50-unit gap to the surface goes, leaving 40, and the
    // body is moved to where the object now is.
    world->Update(engine.get());
    EXPECT_NEAR(Where("box").y, 50.0f * 0.8f, 0.5f);
    EXPECT_NEAR(BodyAt("box").y, Where("box").y, 0.5f);
}

TEST_F(PhysicsFixture, StayingUnderTheSurfaceHoldsTheBodyAtTheWater) {
    engine->GetWater()->SetLevel(-30.0f);
    ASSERT_EQ(Run("box = InsertObject('cube', 0, 0, 0) newbox(world, box, 1) nogravity(world, box, 1)"
                  " nosink(world, box, 0) transformflags(world, box, 1, 1)"),
              0);
    // The box starts at 0, above the water at -30, and one update puts both the body and the
    // object exactly at the water height.
    world->Update(engine.get());
    EXPECT_FLOAT_EQ(BodyAt("box").y, -30.0f);
    EXPECT_FLOAT_EQ(Where("box").y, -30.0f);
}

TEST_F(PhysicsFixture, TheObjectKeepsItsScaleAndOptionallyItsOwnTurn) {
    ASSERT_EQ(Run("box = InsertObject('cube', 0, -500, 0, 0, 0.5, 0, 2, 2, 2) newbox(world, box, 1)"
                  " nogravity(world, box, 1) nosink(world, box, 0)"),
              0);
    world->Update(engine.get());
    // The matrix written back from the body keeps the object's own scale of 2 on x and on z.
    const Matrix4D& m = *Handle("box")->AsTransformable()->GetWorldMatrix();
    EXPECT_NEAR(m.GetScale().x, 2.0f, 1e-4f);
    EXPECT_NEAR(m.GetScale().z, 2.0f, 1e-4f);
    // The body turns; with the body's rotation off the object keeps its own.
    const float spin[3] = {0, 5, 0};
    // At 5 radians a second about y, the body turns one radian in the 0.2 s stepped below, which
    // the object's x axis would show if it followed the body.
    kit::BodySetOmega(Body("box"), spin);
    ASSERT_EQ(Run("transformflags(world, box, 0, 0, 0, 1)"), 0);
    const Vector3D before = Handle("box")->AsTransformable()->GetWorldMatrix()->GetXAxis();
    Step(0.2f);
    const Vector3D after = Handle("box")->AsTransformable()->GetWorldMatrix()->GetXAxis();
    EXPECT_NEAR((after - before).Length(), 0.0f, 1e-4f);
}

TEST_F(PhysicsFixture, NearTheSurfaceBodiesArePushedDownUnlessDeep) {
    struct SCase {
        float y;
        float sink;
        float expectedDrop;   // in the first frame, as a multiple of the plain gravity's drop
    };
    ASSERT_EQ(Run("box = InsertObject('cube', 0, 0, 0) newbox(world, box, 1) nogravity(world, box, 1)"), 0);
    // Gravity is off for the box, so any downward speed after one frame comes from the sink push
    // alone. At the surface with a factor of 10 it is 10 × 980 × dt; at -100 or -250, or with a
    // factor of 0, it stays 0.
    for (const SCase c : {SCase{0, 10, 10}, SCase{-100, 10, 0}, SCase{0, 0, 0}, SCase{-250, 10, 0}}) {
        SCOPED_TRACE(c.y);
        kit::CKitBody* body = Body("box");
        Matrix4D m(1.0f);
        // The kit takes heights in metres, a hundredth of object units, so a case at -250 is
        // placed at -2.5.
        m.SetPosition(Vector3D(0, c.y * 0.01f, 0));
        kit::BodySetMatrix(body, m.Data());
        const float none[3] = {0, 0, 0};
        // The velocity is zeroed for each case, so what is measured is one frame's push and
        // nothing carried over from the last case.
        kit::BodySetVelocity(body, none);
        Data("box")->sinkFactor = c.sink;
        world->Update(engine.get());
        // The frame time is read after the update, and the expected speed is scaled by it.
        const float dt = engine->GetFrameTime();
        Vector3D v;
        kit::BodyGetVelocity(body, &v.x);
        EXPECT_NEAR(v.y, -980.0f * c.expectedDrop * dt, 1.0f);
    }
}

TEST_F(PhysicsFixture, GravityZeroSwitchesTheForceCallbackOff) {
    // Auto-disable is off so that the body keeps being stepped; the sideways drift of 3 is the
    // value a fade or a reset would change.
    ASSERT_EQ(Run("box = InsertObject('cube', 0, -500, 0) newbox(world, box, 1) nosink(world, box, 0)"
                  " autodisable(world, box, 0)"),
              0);
    const float drift[3] = {0, 0, 3};
    kit::BodySetVelocity(Body("box"), drift);
    // reset only sets a request, and the fade of 100 is strong; both act in the force callback,
    // which gravity 0 has turned off, so the drift survives and the request stays pending.
    ASSERT_EQ(Run("gravity(0) reset(world, box) linearfade(world, box, 100)"), 0);
    Step(0.5f);
    Vector3D v;
    kit::BodyGetVelocity(Body("box"), &v.x);
    EXPECT_FLOAT_EQ(v.z, 3.0f);   // no fade, no reset
    EXPECT_FLOAT_EQ(v.y, 0.0f);
    EXPECT_TRUE(Data("box")->resetRequested);
    // gravity() with no argument turns the callback on again, and the very next update handles the
    // pending reset and clears the flag.
    ASSERT_EQ(Run("gravity()"), 0);
    world->Update(engine.get());
    EXPECT_FALSE(Data("box")->resetRequested);
}

TEST_F(PhysicsFixture, TheSpeedClampActsOnlyWithALinearFade) {
    ASSERT_EQ(Run("box = InsertObject('cube', 0, -500, 0) newbox(world, box, 1) nogravity(world, box, 1)"
                  " nosink(world, box, 0) autodisable(world, box, 0) linearfade(world, box, 0, 1, 2)"),
              0);
    const float fast[3] = {10, 0, 0};
    kit::BodySetVelocity(Body("box"), fast);
    world->Update(engine.get());
    // With a fade of 0 the limit of 2 is not applied, so the first value getspeed returns stays
    // 10.
    EXPECT_NEAR(Numbers("getspeed(world, box)")[0], 10.0, 1e-3);
    ASSERT_EQ(Run("linearfade(world, box, 0.001, 1, 2)"), 0);
    world->Update(engine.get());
    // A fade of 0.001 slows almost nothing, yet one update brings 10 down to exactly 2, so it is
    // the clamp that acted.
    EXPECT_NEAR(Numbers("getspeed(world, box)")[0], 2.0, 1e-3);
}

TEST_F(PhysicsFixture, AFloatingBoxSettlesAtTheDepthItsDensityGives) {
    ASSERT_EQ(Run("box = InsertObject('cube', 0, 0, 0) newbox(world, box, 1) nosink(world, box, 0)"
                  " buoyancy(world, box, 1, 2, 1, 1) autodisable(world, box, 0)"),
              0);
    // Six seconds let the bobbing settle, and the box is allowed 3 units either side of the
    // surface at 0.
    Step(6.0f);
    EXPECT_NEAR(BodyAt("box").y, 0.0f, 3.0f);
    // Without water nothing holds it up.
    level->SetWater(nullptr);
    Step(0.5f);
    EXPECT_LT(BodyAt("box").y, -1000.0f);
}

TEST_F(PhysicsFixture, ADeletedObjectTakesItsBodyAlong) {
    ASSERT_EQ(Run("box = InsertObject('cube', 0, 0, 0) newbox(world, box, 1)"
                  " other = InsertObject('cube', 300, 0, 0) newbox(world, other, 1)"
                  " slider(world, other, box, 1, 0, 0, 0, 0, 1, 0)"),
              0);
    kit::CKitBody* body = Body("box");
    const std::uint64_t number = kit::BodyId(body);
    ASSERT_NE(Data("other")->sliderJoint, nullptr);
    // The other object's links are pointed at the box by hand, so the test can see the removal
    // clear them along with the slider joint.
    Data("other")->otherObject = Handle("box")->AsTransformable();
    Data("other")->otherBody = body;
    ASSERT_EQ(Run("Destroy(box)"), 0);
    // Destroy only queues the removal; the body, its joint and the links go when the level flushes
    // its pending work.
    level->FlushPending(engine.get());
    EXPECT_EQ(world->Bodies().size(), 1u);
    EXPECT_EQ(kit::FindBody(world->Kit(), number), nullptr);
    EXPECT_EQ(Data("other")->sliderJoint, nullptr);
    EXPECT_EQ(Data("other")->otherObject, nullptr);
    EXPECT_EQ(Data("other")->otherBody, nullptr);
    Step(0.1f);
    // Switching off a slider that was already cleared returns nothing and must not reach the freed
    // joint.
    EXPECT_EQ(Results("slider(world, other, nil, 0)"), "");
}

TEST_F(PhysicsFixture, DeleteobjDestroysTheBodyAndItsJointsEverywhere) {
    ASSERT_EQ(Run("a = InsertObject('cube', 0, 0, 0) newbox(world, a, 1)"
                  " b = InsertObject('cube', 300, 0, 0) newbox(world, b, 1)"
                  " slider(world, a, b, 1, 0, 0, 0, 0, 1, 0) hinge(world, b, nil, 1, 0, 0, 0, 0, 0, 1)"
                  " pinup(world, b, 0, 1, 0)"),
              0);
    ASSERT_NE(Data("a")->sliderJoint, nullptr);
    ASSERT_EQ(Run("deleteobj(world, b)"), 0);
    // Unlike Destroy, deleteobj removes the body at once, with no flush, and also clears the
    // slider stored on a.
    EXPECT_EQ(Body("b"), nullptr);
    EXPECT_EQ(Data("a")->sliderJoint, nullptr);
    // Switching the lost joint off, or stepping, touches nothing that is gone.
    EXPECT_EQ(Run("slider(world, a, b, 0) deleteobj(world, b) hinge(world, b, nil, 0)"), 0);
    Step(0.1f);
    // The object itself stays.
    EXPECT_NE(Handle("b"), nullptr);
}

TEST_F(PhysicsFixture, ASecondBodyMakerReplacesTheFirstBody) {
    ASSERT_EQ(Run("box = InsertObject('cube', 0, -500, 0) newbox(world, box, 1)"), 0);
    // The ray at -460 crosses the 100-unit cube, whose middle is at -500 and top at -450, and a
    // leading 1 in the answer marks the hit.
    EXPECT_EQ(Results("intersectall(world, -300, -460, 0, 300, -460, 0)")[0], '1');
    ASSERT_EQ(Run("newsphere(world, box, 20)"), 0);
    // The radius of 20 units is 0.2 m in the kit, so the sphere's volume is 4/3·π·0.2³ = 4.18879 ×
    // 0.008 ≈ 0.0335.
    EXPECT_NEAR(kit::ConvexVolume(kit::BodyGetShape(Body("box"))), 4.18879f * 0.008f, 1e-4f);
    // Only one body is tracked for the object, so the sphere replaced the cube and was not added
    // next to it.
    EXPECT_EQ(world->Bodies().size(), 1u);
    // The cube's body is gone from the kit: a ray through where its top was meets nothing.
    EXPECT_EQ(Results("intersectall(world, -300, -460, 0, 300, -460, 0)"), "0,0,0,0,0,0,-1");
}

TEST_F(PhysicsFixture, NumbersPassedAsBodiesMustBeLiveBodies) {
    ASSERT_EQ(Run("box = InsertObject('cube', 0, -500, 0) newbox(world, box, 1) nogravity(world, box, 1)"
                  " nosink(world, box, 0)"),
              0);
    // The body number is carried as a double, the form the script's numbers take, and written out
    // in decimal for the script text.
    const double number = static_cast<double>(kit::BodyId(Body("box")));
    const std::string body = std::to_string(static_cast<unsigned long long>(number));
    // A number no body has, zero, and the object handle given where a body number belongs all
    // leave the box still.
    EXPECT_EQ(Run("impulsebody(world, 12345, 1, 1, 1) impulsebody(world, 0, 1) impulsebody(world, box, 1)"), 0);
    EXPECT_NEAR(Numbers("getspeed(world, box)")[0], 0.0, 1e-6);
    ASSERT_EQ(Run("impulsebody(world, " + body + ", 0, 0, 4)"), 0);
    EXPECT_NEAR(Numbers("getspeed(world, box)")[3], 4.0, 1e-3);
    // After deleteobj the old number names no live body, so the impulse that follows lands
    // nowhere.
    ASSERT_EQ(Run("deleteobj(world, box) impulsebody(world, " + body + ", 0, 0, 4)"), 0);
    // A body made after it, though in the dead body's memory, has a number of its own.
    ASSERT_EQ(Run("newbox(world, box, 1) nogravity(world, box, 1) impulsebody(world, " + body + ", 0, 0, 4)"), 0);
    EXPECT_NE(static_cast<double>(kit::BodyId(Body("box"))), number);
    EXPECT_EQ(Results("getspeed(world, box)"), "0,0,0,0");
}

// A game that drops and removes a crate a frame: no handle or body number of a removed crate names
// the crate that lives after it, whatever memory it took over.
TEST_F(PhysicsFixture, RemovedCratesNameNoLaterCrate) {
    // Every handle and body number seen so far; a later crate whose number shows up here would be
    // naming a removed one.
    std::set<double> dead;
    for (int frame = 0; frame < 30; ++frame) {
        ASSERT_EQ(Run("crate = InsertObject('cube', 0, -500, 0) newbox(world, crate, 1)"), 0);
        const double handle = Number("crate"), body = static_cast<double>(kit::BodyId(Body("crate")));
        // Handles and body numbers are compared as plain numbers, and an object's handle must not
        // equal its body's number.
        EXPECT_NE(handle, body);
        EXPECT_EQ(dead.count(handle) + dead.count(body), 0u) << "frame " << frame;
        dead.insert({handle, body});
        // enemy and enemyBody keep the last crate's handle and body number after the crate is
        // gone.
        ASSERT_EQ(Run("enemy, enemyBody = crate, " + std::to_string(static_cast<std::uint64_t>(body)) + " Destroy(crate)"), 0);
        level->FlushPending(engine.get());
    }
    ASSERT_EQ(Run("friend = InsertObject('cube', 0, -500, 0) newbox(world, friend, 1) nogravity(world, friend, 1)"
                  " nosink(world, friend, 0)"),
              0);
    ASSERT_NE(Body("friend"), nullptr);
    EXPECT_EQ(dead.count(Number("friend")) + dead.count(static_cast<double>(kit::BodyId(Body("friend")))), 0u);
    // Each row aims a command at the dead crate's handle or body number and then checks the
    // friend's speed is untouched; getspeed on the dead handle itself answers nothing.
    RunCases({
        {"impulse(world, enemy, 0, 0, 4)", "getspeed(world, friend)", "0,0,0,0"},
        {"impulsebody(world, enemyBody, 0, 0, 4)", "getspeed(world, friend)", "0,0,0,0"},
        {"force(world, enemy, 0, 0, 4)", "getspeed(world, friend)", "0,0,0,0"},
        {"", "getspeed(world, enemy)", ""},
        {"nogravity(world, enemy, 0)", "getspeed(world, friend)", "0,0,0,0"},
        {"deleteobj(world, enemy)", "getspeed(world, friend)", "0,0,0,0"},
    });
    // deleteobj on the stale handle has left the friend's body in place.
    EXPECT_NE(Body("friend"), nullptr);
    Step(0.2f);
    EXPECT_NEAR(Numbers("getspeed(world, friend)")[0], 0.0, 1e-6);   // gravity still off
}

}  // namespace
