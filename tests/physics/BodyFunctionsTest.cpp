// The body functions from Lua: the seven makers' shapes and masses, contact reports, enable,
// impulses, materials, joints and the rays against one body and against the world.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "PhysicsFixture.h"

namespace {

using physicstest::PhysicsFixture;
namespace kit = vyxPlatform::physics;

constexpr float kPi = 3.14159265f;

struct SMaker {
    const char* name;
    const char* call;     // with the object as `o`
    float volume;         // cubic metres
    float mass;
    float ixx;
    std::array<float, 3> extent;   // half sizes of the shape's box in body space, metres
};

std::string PrintMaker(const ::testing::TestParamInfo<SMaker>& info) { return info.param.name; }
void PrintTo(const SMaker& maker, std::ostream* out) { *out << maker.name; }

class BodyMakers : public PhysicsFixture, public ::testing::WithParamInterface<SMaker> {};

TEST_P(BodyMakers, MakeTheirShapeAndMass) {
    const SMaker& c = GetParam();
    // Both objects are inserted every time at y -500, so whichever one a maker call names already
    // exists.
    ASSERT_EQ(Run("o = InsertObject('plank', 0, -500, 0) q = InsertObject('quad', 0, -500, 0)"), 0);
    // The maker's Lua results as numbers: exactly one, the shape's volume, which must match to
    // within 0.2 percent of the expected value.
    const std::vector<double> volume = Numbers(c.call);
    ASSERT_EQ(volume.size(), 1u);
    EXPECT_NEAR(volume[0], c.volume, c.volume * 2e-3);
    // Calls that pass the quad, such as "newbox(world, q)", are checked on the quad's body; every
    // other call is checked on the plank's body.
    kit::CKitBody* body = Body(std::string(c.call).find("(world, q") != std::string::npos ? "q" : "o");
    ASSERT_NE(body, nullptr);
    float m, ixx, iyy, izz;
    // BodyGetMass writes the mass and three diagonal inertia terms; only the mass and the first
    // term are compared.
    kit::BodyGetMass(body, &m, &ixx, &iyy, &izz);
    EXPECT_FLOAT_EQ(m, c.mass);
    EXPECT_NEAR(ixx, c.ixx, 1e-4f);
    Vector3D lo, hi;
    // Passing the identity matrix gives the box in body space. For the plank's box, 100 x 40 x 200
    // units gives half sizes of 0.5, 0.2 and 1.0 metres.
    const Matrix4D identity(1.0f);
    kit::ShapeBoundingBox(kit::BodyGetShape(body), identity.Data(), &lo.x, &hi.x);
    const Vector3D half = (hi - lo) * 0.5f;
    EXPECT_NEAR(half.x, c.extent[0], 0.02f);
    EXPECT_NEAR(half.y, c.extent[1], 0.02f);
    EXPECT_NEAR(half.z, c.extent[2], 0.02f);
}

// The plank is 100 x 40 x 200 units; the quad 20 x 20 and flat.
INSTANTIATE_TEST_SUITE_P(
    Shapes, BodyMakers,
    ::testing::Values(
        SMaker{"Box", "newbox(world, o, 3)", 0.8f, 3, 1, {0.5f, 0.2f, 1.0f}},
        SMaker{"PaddedBox", "newbox(world, o, 1, 20, 10, 0)", 1.2f * 0.5f * 2.0f, 1, 1, {0.6f, 0.25f, 1.0f}},
        SMaker{"FlatBoxIsThick", "newbox(world, q)", 0.008f, 1, 1, {0.1f, 0.1f, 0.1f}},
        SMaker{"HollowBox", "newhollowbox(world, o, 2)", 2 * (0.2f * 0.4f * 2) + 2 * (0.2f * 2) + 2 * (0.2f * 0.4f),
               2, 2 * (0.16f + 4) * 0.058333334f, {0.55f, 0.25f, 1.05f}},
        SMaker{"ConvexHull", "newconvexhull(world, o, 2)", 0.8f, 2, 2 * (0.16f + 4) * 0.058333334f, {0.5f, 0.2f, 1.0f}},
        SMaker{"Cylinder", "newcylinder(world, o)", kPi * 0.25f * 0.4f, 1, 1, {0.5f, 0.2f, 0.5f}},
        SMaker{"Capsule", "newcapsule(world, o)", kPi * 0.04f * 1.6f + kPi * 4 / 3 * 0.008f, 1, 1, {0.2f, 0.2f, 1.0f}},
        SMaker{"Ellipsoid", "newbellipse(world, o)", kPi * 4 / 3 * 0.04f, 1, 1, {0.2f, 0.2f, 1.0f}},
        SMaker{"SphereDefault", "newsphere(world, o)", kPi * 4 / 3 * 1e-6f, 1, 1, {0.01f, 0.01f, 0.01f}},
        SMaker{"SphereGiven", "newsphere(world, o, 10, 20, 30, 5)", kPi * 4 / 3 * 0.006f, 5, 1, {0.1f, 0.2f, 0.3f}}),
    PrintMaker);

// A maker given the world, zero, no object or a number that names no object returns no results at
// all.
TEST_F(PhysicsFixture, MakersNeedAModelObject) {
    ASSERT_EQ(Run("o = InsertObject('plank')"), 0);
    for (const char* call : {"newbox(world, world)", "newbox(world, 0)", "newbox(world)", "newsphere(world, 77)"})
        EXPECT_EQ(Results(call), "") << call;
}

// The cube is 100 units on a side. Under scale (2, 1, 1) the box takes the largest scale on every
// axis: a 2 m cube, so 2 x 2 x 2 = 8 cubic metres.
TEST_F(PhysicsFixture, ABoxOfAScaledObjectTakesItsLargestScale) {
    ASSERT_EQ(Run("o = InsertObject('cube', 0, -500, 0, 0, 0, 0, 2, 1, 1)"), 0);
    EXPECT_NEAR(Numbers("newbox(world, o)")[0], 8.0, 1e-4);
    // The object's own scale stays as given; only the box is made uniform.
    EXPECT_NEAR(Data("o")->scale.x, 2.0f, 1e-5f);
    EXPECT_NEAR(Data("o")->scale.y, 1.0f, 1e-5f);
}

TEST_F(PhysicsFixture, OngroundReportsTheLevelContactOnceThenClears) {
    // The floor becomes the level through geometry, and the box starts 100 units above it.
    ASSERT_EQ(Run("f = InsertObject('floor', 0, -300, 0) geometry(world, f)"
                  " box = InsertObject('cube', 100, -200, 50) newbox(world, box, 1) nosink(world, box, 0)"),
              0);
    // Before any step there is no contact, so all eight values are zero.
    EXPECT_EQ(Results("onground(world, box)"), "0,0,0,0,0,0,0,0");
    Step(1.0f);
    const std::vector<double> first = Numbers("onground(world, box)");
    ASSERT_EQ(first.size(), 8u);
    EXPECT_EQ(first[0], 1);   // ground
    EXPECT_EQ(first[1], 1);   // the level
    EXPECT_EQ(first[2], 0);   // no other object
    // Index 4 is the contact's y, at the floor's height; index 3 is its x, near the box's 100.
    EXPECT_NEAR(first[4], -300.0, 3.0);
    EXPECT_NEAR(first[3], 100.0, 60.0);
    EXPECT_TRUE(first[6] == 0 || first[6] == 1);   // the floor's two faces
    EXPECT_EQ(first[7], 0);
    // A second read with no step in between has ground and level cleared, but the last contact
    // point is kept.
    const std::vector<double> second = Numbers("onground(world, box)");
    EXPECT_EQ(second[0], 0);
    EXPECT_EQ(second[1], 0);
    EXPECT_EQ(second[4], first[4]);   // the contact point stays
}

// The heavy box sits on the floor and the light box lands on it, so the light box's contact is
// with another body, not with the level.
TEST_F(PhysicsFixture, OngroundNamesTheOtherBodyOfAContact) {
    ASSERT_EQ(Run("f = InsertObject('floor', 0, -1000, 0) geometry(world, f)"
                  " low = InsertObject('cube', 0, -950, 0) newbox(world, low, 100) nosink(world, low, 0)"
                  " high = InsertObject('cube', 0, -800, 0) newbox(world, high, 1) nosink(world, high, 0)"),
              0);
    Step(1.0f);
    const std::vector<double> high = Numbers("onground(world, high)");
    EXPECT_EQ(high[0], 1);
    // Index 2 gives the other object's Lua value, and index 7 gives the kit's id for that object's
    // body.
    EXPECT_EQ(high[2], Number("low"));
    EXPECT_EQ(high[7], static_cast<double>(kit::BodyId(Body("low"))));
}

// With the state 0 and no position, the box freezes, and it stays frozen if this is repeated. With
// no state it thaws. A position given with state 0 still thaws it and moves it. A single
// coordinate changes only x and keeps y and z from the row before.
TEST_F(PhysicsFixture, EnableFreezesUnfreezesAndPlacesByArgumentCount) {
    ASSERT_EQ(Run("box = InsertObject('cube', 0, -500, 0) newbox(world, box, 1) nosink(world, box, 0)"), 0);
    struct SCase {
        const char* call;
        bool frozen;
        Vector3D at;
    };
    const SCase cases[] = {
        {"enable(world, box, 0)", true, {0, -500, 0}},
        {"enable(world, box, 0)", true, {0, -500, 0}},
        {"enable(world, box)", false, {0, -500, 0}},
        {"enable(world, box, 0)", true, {0, -500, 0}},
        {"enable(world, box, 0, 10, -600, 30)", false, {10, -600, 30}},
        {"enable(world, box, 1, 5)", false, {5, -600, 30}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.call);
        ASSERT_EQ(Run(c.call), 0);
        // The engine's own flag and the kit's sleep state must agree after every call.
        EXPECT_EQ(Data("box")->frozen, c.frozen);
        EXPECT_EQ(kit::IsBodyFrozen(Body("box")), c.frozen);
        EXPECT_NEAR((BodyAt("box") - c.at).Length(), 0.0f, 1e-3f);
    }
    // A seventh number is an angle in radians; std::to_string writes pi/2 with six decimals.
    ASSERT_EQ(Run("enable(world, box, 1, 0, -500, 0, " + std::to_string(kPi / 2) + ")"), 0);
    Matrix4D m;
    kit::BodyGetMatrix(Body("box"), m.Data());
    // A quarter turn about Y puts a magnitude of 1 in row 0, column 2; the sign depends on the
    // turn's direction, so only its size is checked.
    EXPECT_NEAR(std::fabs(m(0, 2)), 1.0f, 1e-5f);   // a quarter turn about Y
}

// A body the kit put to sleep on a floor that has gone since: every script change wakes it, and it
// falls within half a second.
TEST_F(PhysicsFixture, EveryScriptChangeWakesASleepingBody) {
    // Each call is a different kind of change that must wake a sleeping box.
    const char* const calls[] = {
        "force(world, box, 0, 0, 0)", "SetPosition(box, 0, -500, 0) transform(world, box)",
        "buoyancy(world, box, 0)",    "nogravity(world, box, 0)",
        "mass(world, box, 1)",        "enable(world, box, 1)",
    };
    // Each call gets a fresh slab and box, because both are destroyed at the end of the loop.
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        ASSERT_EQ(Run("slab = InsertObject('floor', 0, -1000, 0) newbox(world, slab, 0)"
                      " box = InsertObject('cube', 0, -930, 0) newbox(world, box, 1)"),
                  0);
        // After three seconds on the slab, the kit must have put the box to sleep, or the test
        // would prove nothing.
        Step(3.0f);
        ASSERT_TRUE(kit::IsBodyFrozen(Body("box")));
        ASSERT_EQ(Run("deleteobj(world, slab)"), 0);
        Step(0.2f);
        const float resting = BodyAt("box").y;
        ASSERT_EQ(Run(call), 0);
        // SetPosition can move the box, so the fall is measured from the lower of its resting
        // height and its height after the call.
        const float start = std::min(resting, BodyAt("box").y);
        Step(0.5f);
        // Falling more than 100 units in half a second shows the box is awake and no longer held
        // by the deleted slab.
        EXPECT_LT(BodyAt("box").y, start - 100.0f);
        ASSERT_EQ(Run("deleteobj(world, box) Destroy(box) Destroy(slab)"), 0);
    }
}

TEST_F(PhysicsFixture, AnImpulseActsOneMetreAboveItsPoint) {
    // Gravity is off so the impulse alone sets the motion.
    ASSERT_EQ(Run("box = InsertObject('cube', 0, -500, 0) newbox(world, box, 1) nogravity(world, box, 1)"
                  " nosink(world, box, 0) impulse(world, box, 2, 0, 0)"),
              0);
    Vector3D w;
    kit::BodyGetOmega(Body("box"), &w.x);
    // The second speed result is 2: an impulse of 2 on a mass of 1.
    EXPECT_NEAR(Numbers("getspeed(world, box)")[1], 2.0, 1e-4);
    EXPECT_NEAR(w.z, -2.0f, 1e-3f);   // r = (0, 1, 0) m, J = (2, 0, 0), inertia 1
}

TEST_F(PhysicsFixture, SetmaterialNeedsItsKindAndSetsThePairsFriction) {
    ASSERT_EQ(Run("f = InsertObject('floor', 0, -300, 0) geometry(world, f)"
                  " a = InsertObject('cube', -500, -250, 0) newbox(world, a, 1) nosink(world, a, 0)"
                  " b = InsertObject('cube', 500, -250, 0) newbox(world, b, 1) nosink(world, b, 0)"),
              0);
    // Leaving out the material kind makes the script fail; giving zero instead of an object
    // returns nothing.
    EXPECT_NE(Run("setmaterial(world, a)"), 0);
    EXPECT_EQ(Results("setmaterial(world, 0)"), "");
    ASSERT_EQ(Run("setmaterial(world, a, 'FRICTION', 0, 0)"), 0);
    // Setting a material gives the body a material group other than -1.
    EXPECT_NE(Data("a")->materialGroup, -1);
    // Both boxes settle on the floor for 0.3 s before the push.
    Step(0.3f);
    const float push[3] = {3, 0, 0};
    // Both boxes get the same 3 m/s push along x straight through the kit.
    kit::BodySetVelocity(Body("a"), push);
    kit::BodySetVelocity(Body("b"), push);
    Step(1.0f);
    // The box with zero friction must slide more than one and a half times as far as the box with
    // the default friction.
    EXPECT_GT(BodyAt("a").x - -500.0f, 1.5f * (BodyAt("b").x - 500.0f));
}

TEST_F(PhysicsFixture, AHingeAndASliderStopAtTheirLimits) {
    // The bar starts 100 units off its hinge in z, so gravity swings it until the 0.4 limit stops
    // it. The slider box falls until it reaches the -30 limit.
    ASSERT_EQ(Run("bar = InsertObject('plank', 0, -500, 100) newbox(world, bar, 1) nosink(world, bar, 0)"
                  " autodisable(world, bar, 0) hinge(world, bar, nil, 1, 0, -500, 0, 1, 0, 0)"
                  " hingelimit(world, bar, 0.4)"
                  " s = InsertObject('cube', 500, -500, 0) newbox(world, s, 1) nosink(world, s, 0)"
                  " autodisable(world, s, 0) slider(world, s, nil, 1, 500, -500, 0, 0, 1, 0)"
                  " sliderlimits(world, s, -30, 30)"),
              0);
    Step(2.0f);
    EXPECT_NEAR(std::fabs(kit::HingeGetAngle(Data("bar")->hingeJoint)), 0.4f, 0.05f);
    // The slider stops 30 units below its start and does not drift in x.
    EXPECT_NEAR(BodyAt("s").y, -530.0f, 2.0f);
    EXPECT_NEAR(BodyAt("s").x, 500.0f, 0.5f);
    // A second "on" keeps the joint; "off" removes it.
    kit::CKitJoint* hinge = Data("bar")->hingeJoint;
    ASSERT_EQ(Run("hinge(world, bar, nil, 1, 0, 0, 0, 0, 0, 1)"), 0);
    EXPECT_EQ(Data("bar")->hingeJoint, hinge);
    ASSERT_EQ(Run("hinge(world, bar) slider(world, s)"), 0);
    EXPECT_EQ(Data("bar")->hingeJoint, nullptr);
    EXPECT_EQ(Data("s")->sliderJoint, nullptr);
    // Turning the slider off leaves the kit body with no joints.
    EXPECT_EQ(kit::BodyJointCount(Body("s")), 0);
}

TEST_F(PhysicsFixture, ClosestobjMeasuresToTheNearestBodyLessItsRadius) {
    // With no bodies the distance is FLT_MAX.
    EXPECT_EQ(Numbers("closestobj(world, 0, 0, 0)")[0], static_cast<double>(FLT_MAX));
    ASSERT_EQ(Run("a = InsertObject('cube', 1000, 0, 0) newbox(world, a)"
                  " b = InsertObject('cube', 0, 0, 400) newbox(world, b)"),
              0);
    // Both cubes come from the same model, so b's radius serves for a as well.
    const float radius = Handle("b")->AsTransformable()->GetRadius();
    EXPECT_NEAR(Numbers("closestobj(world, 0, 0, 0)")[0], 400.0f - radius, 1e-2f);
    // Naming b as the fifth argument leaves it out, so the nearest is then a, 1000 units away.
    EXPECT_NEAR(Numbers("closestobj(world, 0, 0, 0, b)")[0], 1000.0f - radius, 1e-2f);
}

// ---- Rays ----

TEST_F(PhysicsFixture, RaysThatMissGiveTheirFixedResults) {
    ASSERT_EQ(Run("box = InsertObject('cube', 0, -500, 0) newbox(world, box)"), 0);
    // The ray runs from y 500 to y 400 and never reaches the box at -500. Intersect then gives
    // eight zeros, and intersectall gives six zeros and a face id of -1.
    EXPECT_EQ(Results("intersect(world, box, 0, 500, 0, 0, 400, 0)"), "0,0,0,0,0,0,0,0");
    EXPECT_EQ(Results("intersectall(world, 0, 500, 0, 0, 400, 0)"), "0,0,0,0,0,0,-1");
    // Object 0 is the level, which does not exist before geometry.
    EXPECT_EQ(Results("intersect(world, 0, 0, 500, 0, 0, -500, 0)"), "");
    EXPECT_EQ(Results("intersect(world, nil, 0, 500, 0, 0, -500, 0)"), "");
}

// Both cubes lie on the ray's line. The ray meets a's near face at 300 - 50 = 250 units, and b's
// near face at 550.
TEST_F(PhysicsFixture, IntersectallFindsTheNearestHittableBody) {
    ASSERT_EQ(Run("a = InsertObject('cube', 300, -500, 0) newbox(world, a)"
                  " b = InsertObject('cube', 600, -500, 0) newbox(world, b)"),
              0);
    const std::string a = std::to_string(static_cast<unsigned long long>(Number("a")));
    const std::string b = std::to_string(static_cast<unsigned long long>(Number("b")));
    std::vector<double> hit = Numbers("intersectall(world, 0, -500, 0, 1000, -500, 0)");
    ASSERT_EQ(hit.size(), 7u);
    EXPECT_EQ(hit[0], 1);
    EXPECT_NEAR(hit[1], 250.0, 0.5);
    EXPECT_EQ(hit[4], Number("a"));
    // Index 5 is the kit body id; index 6 is -1 because a body, not a level face, was hit.
    EXPECT_EQ(hit[5], static_cast<double>(kit::BodyId(Body("a"))));
    EXPECT_EQ(hit[6], -1);
    // Once collision is switched off for a, the ray passes it and meets b.
    ASSERT_EQ(Run("cancollide(world, a, 0)"), 0);
    hit = Numbers("intersectall(world, 0, -500, 0, 1000, -500, 0)");
    EXPECT_NEAR(hit[1], 550.0, 0.5);
    EXPECT_EQ(hit[4], Number("b"));
}

TEST_F(PhysicsFixture, IntersectCastsInTheSpaceOfAMovedAndTurnedBody) {
    // The cube is yawed by pi/4, so it meets the ray as a diamond.
    ASSERT_EQ(Run("box = InsertObject('cube', 1000, -500, 0, 0, " + std::to_string(kPi / 4) +
                  ", 0) newbox(world, box)"),
              0);
    // The diamond's left corner reaches 70.7 units out; 10 units beside the axis the face is 60.7 out.
    const std::vector<double> hit = Numbers("intersect(world, box, 0, -500, 10, 2000, -500, 10)");
    ASSERT_EQ(hit.size(), 8u);
    EXPECT_EQ(hit[0], 1);
    // The hit distance is 1000 - 60.71 = 939.29 from the ray's start, at z 10. The normal
    // (-0.7071, 0, 0.7071) is the face turned toward -x and +z.
    EXPECT_NEAR(hit[1], 1000.0 - 60.71, 0.5);
    EXPECT_NEAR(hit[3], 10.0, 1e-3);
    EXPECT_NEAR(hit[4], -0.7071, 1e-3);
    EXPECT_NEAR(hit[6], 0.7071, 1e-3);
    EXPECT_EQ(hit[7], 0);
    // Moved by the body: the ray follows it.
    Matrix4D m;
    kit::BodyGetMatrix(Body("box"), m.Data());
    // The kit matrix is in metres. (20, -5, 0) is 2000 and -500 in units, so the same face is now
    // 60.71 short of 2000.
    m.SetPosition(Vector3D(20, -5, 0));
    kit::BodySetMatrix(Body("box"), m.Data());
    EXPECT_NEAR(Numbers("intersect(world, box, 0, -500, 10, 3000, -500, 10)")[1], 2000.0 - 60.71, 0.5);
}

}  // namespace
