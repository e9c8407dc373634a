// The rigid-body kit on its own: falling, resting, sleeping, buoyancy, rays, joints, contacts,
// shapes and the triangle-collision stream.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/physics/vyxPhysicsKit.h"

namespace kit = vyxPlatform::physics;

namespace {

// Read by Gravity on every force callback, so a test can change it between bodies. SetUp puts it
// back to 9.8, so one test's value never carries into the next.
float g_gravity = 9.8f;

// Force callback that sets the body's force to its weight along -y, using the mass the body
// reports at each call, so it follows later BodySetMass changes; a mass of 2 at g 9.8 gives (0,
// -19.6, 0).
void Gravity(kit::CKitBody* body) {
    float m, ix, iy, iz;
    kit::BodyGetMass(body, &m, &ix, &iy, &iz);
    const float f[3] = {0, -g_gravity * m, 0};
    kit::BodySetForce(body, f);
}

// Builds a column-major 4x4 identity with the translation in elements 12 to 14, which is where
// Position and the tests read a body's place back from.
std::array<float, 16> At(float x, float y, float z) {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

class KitTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_gravity = 9.8f;
        world = kit::CreateWorld();
    }
    void TearDown() override { kit::DestroyWorld(world); }

    // Makes a cube body from a fresh shape. A mass of zero or less leaves the body without mass or
    // gravity, so it stays where placed and serves as a static obstacle, as the base box and the
    // ray targets do.
    kit::CKitBody* Box(float size, float mass, const std::array<float, 16>& place) {
        kit::CKitShape* shape = kit::CreateBox(world, size, size, size, nullptr);
        kit::CKitBody* body = kit::CreateBody(world, shape);
        kit::ReleaseShape(world, shape);
        if (mass > 0) {
            // Solid-cube inertia m·s²/6 about each axis: a 1 m cube of mass 3 gets 0.5.
            const float i = mass * size * size / 6;
            kit::BodySetMass(body, mass, i, i, i);
            kit::BodySetForceCallback(body, Gravity);
        }
        kit::BodySetMatrix(body, place.data());
        return body;
    }
    // One static triangle, large, facing up at y = 0.
    kit::CKitBody* TriangleFloor(int attribute = 7) {
        kit::CKitShape* tree = kit::CreateTreeCollision(world);
        kit::TreeCollisionBeginBuild(tree);
        // At z = 0 the triangle reaches from about x -30.8 to 30.8, so it lies under both the
        // origin and x = 10, where the rest tests drop their boxes.
        const float v[9] = {-50, 0, -50, 0, 0, 80, 50, 0, -50};
        // Three vertices with a 12-byte stride, three packed floats each; the attribute stays on
        // the face and comes back through ray hits and contacts.
        kit::TreeCollisionAddFace(tree, 3, v, 12, attribute);
        kit::TreeCollisionEndBuild(tree, false);
        kit::CKitBody* body = kit::CreateBody(world, tree);
        kit::ReleaseShape(world, tree);
        return body;
    }
    static std::array<float, 3> Position(const kit::CKitBody* body) {
        float m[16];
        kit::BodyGetMatrix(body, m);
        return {m[12], m[13], m[14]};
    }
    // The 1e-4 margin stops float drift from adding a frame: thirty additions of 1/30 can land
    // just under 1.0, which would otherwise run a 31st step for Run(1.0f).
    void Run(float seconds, float frame = 1.0f / 30.0f) {
        for (float t = 0; t < seconds - 1e-4f; t += frame) kit::Step(world, frame);
    }

    kit::CKitWorld* world = nullptr;
};

TEST_F(KitTest, FreeFallFollowsTheClosedFormAtBothGravities) {
    for (float g : {9.8f, 980.0f}) {
        g_gravity = g;
        kit::CKitBody* box = Box(1, 2, At(0, 0, 0));
        kit::BodySetAutoFreeze(box, false);
        Run(1.0f);
        // Closed form y = -g t²/2: -4.9 at 9.8 and -490 at 980, with a 2% band (0.098 and 9.8) for
        // the integrator's error.
        const float expected = -0.5f * g * 1.0f * 1.0f;
        EXPECT_NEAR(Position(box)[1], expected, std::fabs(expected) * 0.02f) << "g = " << g;
        kit::DestroyBody(world, box);
    }
}

TEST_F(KitTest, ABoxRestsOnABoxAndOnATriangleAndSleeps) {
    for (float g : {9.8f, 980.0f}) {
        g_gravity = g;
        kit::CKitBody* floor = TriangleFloor();
        kit::CKitBody* dropped = Box(1, 1, At(0, 3, 0));
        // Mass 0 makes this box static, with its top at y 1.
        kit::CKitBody* base = Box(1, 0, At(10, 0.5f, 0));
        kit::CKitBody* stacked = Box(1, 1, At(10, 4, 0));
        Run(4.0f);
        // A unit box rests with its centre half its size above what holds it: 0.5 on the triangle
        // at y 0 and 1.5 on the static base whose top is at 1.
        EXPECT_NEAR(Position(dropped)[1], 0.5f, 0.03f) << "on the triangle, g = " << g;
        EXPECT_NEAR(Position(stacked)[1], 1.5f, 0.03f) << "on the box, g = " << g;
        EXPECT_TRUE(kit::IsBodyFrozen(dropped)) << g;
        EXPECT_TRUE(kit::IsBodyFrozen(stacked)) << g;
        // The floor goes too, so the second gravity starts in an empty world.
        for (kit::CKitBody* b : {floor, dropped, base, stacked}) kit::DestroyBody(world, b);
    }
}

TEST_F(KitTest, AFastFallDoesNotTunnelThroughOneTriangle) {
    g_gravity = 980.0f;
    TriangleFloor();
    kit::CKitBody* box = Box(0.3f, 1, At(0, 200, 0));
    // A box placed off its body's origin makes a compound shape: it is swept as well.
    const auto offset = At(0, 0.5f, 0);
    kit::CKitShape* shape = kit::CreateBox(world, 0.3f, 0.3f, 0.3f, offset.data());
    kit::CKitBody* placed = kit::CreateBody(world, shape);
    kit::ReleaseShape(world, shape);
    kit::BodySetMass(placed, 1, 0.1f, 0.1f, 0.1f);
    kit::BodySetForceCallback(placed, Gravity);
    const auto high = At(5, 200, 0);
    kit::BodySetMatrix(placed, high.data());
    // At 980 and 0.1 s frames the box is near 627 m/s after falling 200 m and moves tens of metres
    // per step against a 0.3 m box, so only a swept test can keep it above the triangle.
    Run(3.0f, 0.1f);
    // Resting, the 0.3 box's centre is 0.15 above the floor, inside (0, 0.3).
    EXPECT_GT(Position(box)[1], 0.0f);
    EXPECT_LT(Position(box)[1], 0.3f);
    // The placed body's box sits 0.5 above its origin, so with that box's centre resting at 0.15
    // the origin is at -0.35, inside (-0.5, -0.2).
    EXPECT_GT(Position(placed)[1], -0.5f);
    EXPECT_LT(Position(placed)[1], -0.2f);
}

TEST_F(KitTest, AutoFreezeOffKeepsTheBodyAwake) {
    TriangleFloor();
    kit::CKitBody* box = Box(1, 1, At(0, 0.5f, 0));
    // The resting boxes of the rest test are frozen after 4 s; with auto-freeze off this one,
    // resting from the start, must stay awake for 3 s.
    kit::BodySetAutoFreeze(box, false);
    Run(3.0f);
    EXPECT_FALSE(kit::IsBodyFrozen(box));
}

TEST_F(KitTest, FreezeStopsABodyAndUnfreezeLetsItFall) {
    kit::CKitBody* box = Box(1, 1, At(0, 10, 0));
    kit::FreezeBody(world, box);
    Run(0.5f);
    // Exact equality: a frozen body is not moved by a step at all, not even by rounding.
    EXPECT_FLOAT_EQ(Position(box)[1], 10.0f);
    kit::UnfreezeBody(world, box);
    Run(0.5f);
    // Half a second of free fall is about 1.2 m, so an unfrozen box ends below 9.
    EXPECT_LT(Position(box)[1], 9.0f);
}

TEST_F(KitTest, ABodyLeavingTheWorldBoxIsFrozen) {
    const float lo[3] = {-5, -5, -5}, hi[3] = {5, 5, 5};
    kit::SetWorldSize(world, lo, hi);
    kit::CKitBody* box = Box(1, 1, At(0, 0, 0));
    // Falling from 0, the box would pass y = -5 after about 1 s and reach -19.6 by 2 s; staying
    // above -7 shows it was stopped near the boundary.
    Run(2.0f);
    EXPECT_TRUE(kit::IsBodyFrozen(box));
    EXPECT_GT(Position(box)[1], -7.0f);
}

// Water surface height, reached by FlatWater through its context pointer.
struct SWater {
    float level = 0;
};

// Plane callback that ignores the point asked and gives (0, 1, 0, -level), the plane y = level; it
// returns true every time.
bool FlatWater(void* context, const float*, float* plane) {
    plane[0] = 0;
    plane[1] = 1;
    plane[2] = 0;
    plane[3] = -static_cast<SWater*>(context)->level;
    return true;
}

SWater g_water;
// Fluid density relative to the body, passed by Floating; each buoyancy test sets it before making
// its bodies.
float g_density = 2;

// Sets the weight through Gravity first and then adds the buoyancy force, so the lift comes on top
// of the weight; the weight vector is computed from the current g_gravity and mass.
void Floating(kit::CKitBody* body) {
    Gravity(body);
    float m, ix, iy, iz;
    kit::BodyGetMass(body, &m, &ix, &iy, &iz);
    const float weight[3] = {0, -g_gravity * m, 0};
    kit::BodyAddBuoyancyForce(body, g_density, 1.0f, 1.0f, weight, FlatWater, &g_water);
}

// A 1 m cube of fluid density d (relative to the body) floats 1/d deep; below 1 it sinks.
TEST_F(KitTest, BuoyancyFloatsABoxAtTheDepthItsDensityGives) {
    struct SCase {
        float density, centre;
    };
    // Each box is a 1 m cube of mass 3. At density 2 it floats half deep, centre on the water line
    // at 0; at 4 it floats a quarter deep, bottom at -0.25 and centre at 0.25.
    for (const SCase c : {SCase{2, 0.0f}, SCase{4, 0.25f}}) {
        g_density = c.density;
        kit::CKitBody* box = Box(1, 3, At(0, 2, 0));
        kit::BodySetForceCallback(box, Floating);
        kit::BodySetAutoFreeze(box, false);
        Run(8.0f);
        EXPECT_NEAR(Position(box)[1], c.centre, 0.03f) << "density " << c.density;
        kit::DestroyBody(world, box);
    }
    // At density 0.5 the lift is less than the weight, so the box sinks and rests on the triangle
    // with its centre at 0.5. The floor is added only now, so it could not hold up the floating
    // cases.
    g_density = 0.5f;
    TriangleFloor();
    kit::CKitBody* sinker = Box(1, 1, At(0, 2, 0));
    kit::BodySetForceCallback(sinker, Floating);
    Run(8.0f);
    EXPECT_NEAR(Position(sinker)[1], 0.5f, 0.05f);
}

TEST_F(KitTest, BuoyancyTurnsAnOffsetBodyUpright) {
    g_density = 2;
    // The body's mass sits at the bottom of its box, like a keel: upside down, the lift turns it over.
    const auto offset = At(0, 0.5f, 0);
    kit::CKitShape* shape = kit::CreateBox(world, 1, 1, 1, offset.data());
    kit::CKitBody* body = kit::CreateBody(world, shape);
    kit::ReleaseShape(world, shape);
    kit::BodySetMass(body, 1, 0.2f, 0.2f, 0.2f);
    // Y and Z negated turn the body half round about X, so its origin, the bottom of its box, is
    // now on top.
    const std::array<float, 16> upsideDown = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
    kit::BodySetMatrix(body, upsideDown.data());
    // A small spin about X tips the body off the balanced upside-down pose, where the lift gives
    // no turning moment.
    const float tilt[3] = {0.2f, 0, 0};
    kit::BodySetOmega(body, tilt);
    kit::BodySetForceCallback(body, Floating);
    kit::BodySetAutoFreeze(body, false);
    Run(10.0f);
    float m[16];
    kit::BodyGetMatrix(body, m);
    EXPECT_GT(m[5], 0.9f);   // the body's Y axis points up again
}

// Ray-hit record for Nearest. Its starting t of 2 is above every hit fraction these tests expect
// (0 to 1), so the first real hit is taken.
struct SHit {
    kit::CKitBody* body = nullptr;
    float t = 2;
    int attribute = -1;
    float normal[3] = {0, 0, 0};
    kit::CKitBody* skip = nullptr;
    int calls = 0;
};

// Ray filter returning the nearest fraction seen so far. A skipped body, or a hit no nearer than
// the best, returns the current best and changes nothing; a nearer hit is recorded and its t
// returned. calls counts every report.
float Nearest(kit::CKitBody* body, const float* normal, int attribute, void* user, float t) {
    auto* hit = static_cast<SHit*>(user);
    ++hit->calls;
    if (body == hit->skip || t >= hit->t) return hit->t;
    hit->body = body;
    hit->t = t;
    hit->attribute = attribute;
    std::memcpy(hit->normal, normal, sizeof hit->normal);
    return t;
}

TEST_F(KitTest, WorldRaysReportTheNearestBodyThroughTheFilter) {
    kit::CKitBody* floor = TriangleFloor(42);
    kit::CKitBody* near = Box(1, 0, At(0, 1, 3));
    kit::CKitBody* far = Box(1, 0, At(0, 1, 6));
    // along is the segment's end point: from z 0 to 10, the near box's face at z 2.5 is t 0.25 and
    // the far box's at 5.5 is t 0.55; the face met looks toward -z.
    const float from[3] = {0, 1, 0}, along[3] = {0, 1, 10};
    SHit hit;
    kit::WorldRayCast(world, from, along, Nearest, &hit);
    EXPECT_EQ(hit.body, near);
    EXPECT_NEAR(hit.t, 0.25f, 0.01f);
    EXPECT_NEAR(hit.normal[2], -1.0f, 1e-3f);
    // The filter passes the near box over: the far one is found behind it.
    SHit skipping;
    skipping.skip = near;
    kit::WorldRayCast(world, from, along, Nearest, &skipping);
    EXPECT_EQ(skipping.body, far);
    EXPECT_NEAR(skipping.t, 0.55f, 0.01f);
    // Straight down: the triangle, with its attribute.
    const float down[3] = {0, -5, 0};
    SHit ground;
    kit::WorldRayCast(world, from, down, Nearest, &ground);
    EXPECT_EQ(ground.body, floor);
    EXPECT_EQ(ground.attribute, 42);
    EXPECT_NEAR(ground.t, 1.0f / 6.0f, 1e-3f);
    EXPECT_NEAR(ground.normal[1], 1.0f, 1e-3f);
}

// Shapes placed by an offset, on static and on moving bodies: each stands and collides where the
// offset puts it, the body keeps the frame it was given, and a static one keeps both through a mass
// and a joint.
struct SPlaced {
    const char* name;
    bool capsule;    // else a box
    bool turned;     // the offset turns the shape a quarter about Z as well as moving it
};

class PlacedShapes : public KitTest, public ::testing::WithParamInterface<SPlaced> {
protected:
    // A 4 x 1 x 4 slab (or a capsule of radius 0.5 along the slab's width) placed 2 along x and
    // 1 down from its body's frame.
    kit::CKitShape* Shape() const {
        const SPlaced& c = GetParam();
        std::array<float, 16> offset = At(2, -1, 0);
        if (c.turned) {
            // A quarter turn about Z: the shape's x axis becomes y.
            offset[0] = 0, offset[1] = 1, offset[4] = -1, offset[5] = 0;
        }
        // The turned capsule stands along y. Top's 1.0 and the -3.0 bottom in the next test are -1
        // ± 2, half of the length 4.
        if (c.capsule) return kit::CreateCapsule(world, 0.5f, 4, offset.data());
        // The turned box is made 1 × 4 × 4, so after the quarter turn about Z it is again 4 wide
        // and 1 high, like the unturned slab.
        return c.turned ? kit::CreateBox(world, 1, 4, 4, offset.data()) : kit::CreateBox(world, 4, 1, 4, offset.data());
    }
    // The top of the shape above its body's frame.
    float Top() const { return GetParam().capsule && GetParam().turned ? 1.0f : -0.5f; }
};

TEST_P(PlacedShapes, StandAndCollideWhereTheirOffsetPutsThem) {
    kit::CKitShape* shape = Shape();
    kit::CKitBody* slab = kit::CreateBody(world, shape);
    kit::ReleaseShape(world, shape);
    const auto place = At(5, 3, -1);
    kit::BodySetMatrix(slab, place.data());
    float m[16];
    kit::BodyGetMatrix(slab, m);
    // Exact equality on every element: the shape's offset must not show in the body's matrix.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], place[static_cast<size_t>(i)]) << "the frame given, element " << i;
    // A ray straight down meets the shape's top, not the frame's.
    const float from[3] = {7, 10, -1}, to[3] = {7, 0, -1};
    SHit hit;
    kit::WorldRayCast(world, from, to, Nearest, &hit);
    EXPECT_EQ(hit.body, slab);
    // The ray runs from y 10 down to 0, so the height met is 10 - 10t; with the body at y 3 a slab
    // top is at 2.5, met at t 0.75.
    EXPECT_NEAR(10 - hit.t * 10, 3 + Top(), 0.02f);
    // A box dropped onto a flat top rests on it (off a round one it would roll).
    if (!GetParam().capsule) {
        kit::CKitBody* box = Box(0.5f, 1, At(7, 6, -1));
        Run(3.0f);
        // The 0.5 box rests with its centre 0.25 above the top: 2.75 on a slab.
        EXPECT_NEAR(Position(box)[1], 3 + Top() + 0.25f, 0.03f);
    }
    // Hung by a joint at its frame and given mass, it swings from the joint, its frame still there.
    const float pivot[3] = {5, 3, -1};
    // The pivot is the body's frame origin, and there is no second body.
    ASSERT_NE(kit::CreateBall(world, pivot, slab, nullptr), nullptr);
    kit::BodyGetMatrix(slab, m);
    // Making the joint must leave the frame at y 3.
    EXPECT_EQ(m[13], 3.0f);
    // Giving the static body mass must not move its frame either; the next reads check x 5 and y
    // 3.
    kit::BodySetMass(slab, 1, 1, 1, 1);
    kit::BodySetForceCallback(slab, Gravity);
    kit::BodyGetMatrix(slab, m);
    EXPECT_NEAR(m[12], 5.0f, 1e-5f);
    EXPECT_NEAR(m[13], 3.0f, 1e-5f);
    Run(2.0f);
    kit::BodyGetMatrix(slab, m);
    // After 2 s of swinging, the frame origin must still be within 0.05 of the pivot (5, 3, -1).
    EXPECT_NEAR(std::hypot(m[12] - 5, m[13] - 3, m[14] + 1), 0.0f, 0.05f) << "the frame stays at the joint";
}

TEST_P(PlacedShapes, OnAMovingBodyRestOnTheFloorWithTheirLowestPoint) {
    TriangleFloor();
    kit::CKitShape* shape = Shape();
    kit::CKitBody* body = kit::CreateBody(world, shape);
    kit::ReleaseShape(world, shape);
    kit::BodySetMass(body, 1, 1, 1, 1);
    kit::BodySetForceCallback(body, Gravity);
    // Held upright: only its height is free to settle.
    const float up[3] = {0, 1, 0};
    // The up vector keeps the body's y axis upright, so it cannot tip over the offset.
    kit::CreateUpVector(world, up, body);
    kit::BodySetMatrix(body, At(0, 4, 0).data());
    Run(3.0f);
    // The lowest point is 1.5 below the frame (the offset -1 less half of 1) for the slabs and the
    // flat capsule, and 3 below (-1 less 2) for the upright capsule; at rest that point touches y
    // 0.
    const float bottom = GetParam().capsule && GetParam().turned ? -3.0f : -1.5f;
    EXPECT_NEAR(Position(body)[1] + bottom, 0.0f, 0.05f);
}

// Box or capsule, each with and without the quarter turn; the lambda names each instance by its
// name field.
INSTANTIATE_TEST_SUITE_P(Offsets, PlacedShapes,
                         ::testing::Values(SPlaced{"Box", false, false}, SPlaced{"TurnedBox", false, true},
                                           SPlaced{"Capsule", true, false}, SPlaced{"TurnedCapsule", true, true}),
                         [](const ::testing::TestParamInfo<SPlaced>& info) { return std::string(info.param.name); });

TEST_F(KitTest, ShapeRaysWorkInShapeSpace) {
    const auto offset = At(2, 0, 0);
    kit::CKitShape* box = kit::CreateBox(world, 2, 2, 2, offset.data());
    float normal[3];
    int attribute = -1;
    const float from[3] = {10, 0, 0}, to[3] = {0, 0, 0};
    // The offset box spans x 1 to 3; the ray from x 10 to 0 meets x = 3 at t 0.7, with the normal
    // along +x.
    EXPECT_NEAR(kit::ShapeRayCast(box, from, to, normal, &attribute), 0.7f, 0.01f);
    EXPECT_NEAR(normal[0], 1.0f, 1e-3f);
    EXPECT_EQ(attribute, 0);
    const float above[3] = {10, 5, 0}, beyond[3] = {0, 5, 0};
    // At y 5 the ray passes over the box, which spans y -1 to 1; the miss comes back as a value
    // above 1.
    EXPECT_GT(kit::ShapeRayCast(box, above, beyond, normal, &attribute), 1.0f);
    kit::ReleaseShape(world, box);
}

TEST_F(KitTest, VolumesOfTheConvexShapes) {
    struct SCase {
        const char* name;
        kit::CKitShape* shape;
        float volume;
    };
    const float pi = 3.14159265f;
    const float tetra[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float flat[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    kit::CKitShape* a = kit::CreateBox(world, 1, 1, 1, nullptr);
    const auto apart = At(5, 0, 0);
    kit::CKitShape* b = kit::CreateBox(world, 2, 1, 1, apart.data());
    kit::CKitShape* parts[2] = {a, b};
    // Capsule radius 1, length 4: a cylinder of length 2 (2π) plus two half spheres (4π/3). The
    // ellipsoid's axes 2, 1 and 0.5 multiply to 1, giving the sphere's 4π/3. The compound's parts
    // do not overlap (x -0.5 to 0.5 and 4 to 6), so their volumes add: 1 + 2 = 3.
    const std::vector<SCase> cases = {
        {"box", kit::CreateBox(world, 1, 2, 3, nullptr), 6},
        {"sphere", kit::CreateEllipsoid(world, 1, 1, 1, nullptr), 4 * pi / 3},
        {"ellipsoid", kit::CreateEllipsoid(world, 2, 1, 0.5f, nullptr), 4 * pi / 3},
        {"capsule", kit::CreateCapsule(world, 1, 4, nullptr), pi * 2 + 4 * pi / 3},
        {"cylinder", kit::CreateCylinder(world, 1, 2, nullptr), 2 * pi},
        {"hull", kit::CreateConvexHull(world, 4, tetra, 12, nullptr), 1.0f / 6},
        {"compound", kit::CreateCompound(world, 2, parts), 3},
    };
    for (const SCase& c : cases) {
        ASSERT_NE(c.shape, nullptr) << c.name;
        EXPECT_NEAR(kit::ConvexVolume(c.shape), c.volume, c.volume * 1e-3f) << c.name;
        kit::ReleaseShape(world, c.shape);
    }
    // All four points of flat lie in z = 0, so they enclose no volume and no hull is made.
    EXPECT_EQ(kit::CreateConvexHull(world, 4, flat, 12, nullptr), nullptr);
    // The compound's parts are released only after the compound itself was.
    kit::ReleaseShape(world, a);
    kit::ReleaseShape(world, b);
}

// Process callback returning 0 for contacts on a face with attribute 7 and 1 for any other; the
// reject test expects a 0 to drop the contact.
int RejectAttribute7(const kit::CKitContact* contact, void*) { return kit::ContactFaceAttribute(contact) == 7 ? 0 : 1; }

struct SSeen {
    int begins = 0, contacts = 0;
    float normalY = 0;
    kit::CKitBody* first = nullptr;
    kit::CKitBody* second = nullptr;
};

// Begin callback recording the pair's order as reported; with its return of 1 the test sees
// contacts follow.
int CountBegin(kit::CKitBody* a, kit::CKitBody* b, void* user) {
    auto* seen = static_cast<SSeen*>(user);
    ++seen->begins;
    seen->first = a;
    seen->second = b;
    return 1;
}

// Keeps the normal's y of the latest contact only.
int CountProcess(const kit::CKitContact* contact, void* user) {
    auto* seen = static_cast<SSeen*>(user);
    ++seen->contacts;
    float p[3], n[3];
    kit::ContactPositionAndNormal(contact, p, n);
    seen->normalY = n[1];
    return 1;
}

TEST_F(KitTest, ContactsGoThroughThePairsCallbacksWithTheStaticBodySecond) {
    SSeen seen;
    const int group = kit::DefaultMaterialGroup(world);
    // Both groups are the default one, so every pair here goes through these callbacks; no end
    // callback is given.
    kit::SetMaterialCollisionCallbacks(world, group, group, &seen, CountBegin, CountProcess, nullptr);
    kit::CKitBody* floor = TriangleFloor(3);
    // The box's bottom starts 0.1 above the floor, so it touches within the first steps of 0.3 s.
    kit::CKitBody* box = Box(1, 1, At(0, 0.6f, 0));
    Run(0.3f);
    EXPECT_GT(seen.begins, 0);
    EXPECT_GT(seen.contacts, 0);
    EXPECT_EQ(seen.first, box);
    EXPECT_EQ(seen.second, floor);
    EXPECT_NEAR(seen.normalY, 1.0f, 1e-3f);
}

TEST_F(KitTest, ARejectedFaceLetsTheBodyFallThroughEvenFast) {
    const int group = kit::DefaultMaterialGroup(world);
    // Only the process callback is set, with no user data.
    kit::SetMaterialCollisionCallbacks(world, group, group, nullptr, nullptr, RejectAttribute7, nullptr);
    TriangleFloor(7);
    for (float g : {9.8f, 980.0f}) {
        g_gravity = g;
        kit::CKitBody* box = Box(1, 1, At(0, 5, 0));
        kit::BodySetAutoFreeze(box, false);
        Run(1.5f);
        // From 5 a box falls well past -1 in 1.5 s at either gravity (about 11 m at 9.8), so
        // ending above -1 would mean the face held it.
        EXPECT_LT(Position(box)[1], -1.0f) << g;
        kit::DestroyBody(world, box);
    }
}

struct SLimit {
    float limit = 0.3f;
};
SLimit g_limit;

// Limit callback: past either bound it asks the update to stop at that bound and returns 1; inside
// ±limit it returns 0 and asks nothing.
int HingeStops(kit::CKitJoint* joint, kit::SJointUpdate* update) {
    const float angle = kit::HingeGetAngle(joint);
    if (angle > g_limit.limit) kit::JointUpdateStopAt(update, g_limit.limit);
    else if (angle < -g_limit.limit) kit::JointUpdateStopAt(update, -g_limit.limit);
    else return 0;
    return 1;
}

// The same rule as HingeStops, on the slider's position.
int SliderStops(kit::CKitJoint* joint, kit::SJointUpdate* update) {
    const float position = kit::SliderGetPosition(joint);
    if (position > g_limit.limit) kit::JointUpdateStopAt(update, g_limit.limit);
    else if (position < -g_limit.limit) kit::JointUpdateStopAt(update, -g_limit.limit);
    else return 0;
    return 1;
}

TEST_F(KitTest, AHingeSwingsToItsLimitAndStops) {
    // A bar hinged at its end about Z; gravity swings it down until the callback's stop.
    kit::CKitShape* shape = kit::CreateBox(world, 2, 0.2f, 0.2f, nullptr);
    kit::CKitBody* bar = kit::CreateBody(world, shape);
    kit::ReleaseShape(world, shape);
    kit::BodySetMass(bar, 1, 0.1f, 0.4f, 0.4f);
    kit::BodySetForceCallback(bar, Gravity);
    kit::BodySetAutoFreeze(bar, false);
    const auto place = At(1, 0, 0);
    kit::BodySetMatrix(bar, place.data());
    const float pivot[3] = {0, 0, 0}, pin[3] = {0, 0, 1};
    // The pivot is the bar's near end: the bar is 2 long and centred at x 1.
    kit::CKitJoint* hinge = kit::CreateHinge(world, pivot, pin, bar, nullptr);
    kit::JointSetLimitCallback(hinge, HingeStops);
    Run(3.0f);
    // The swing may come out as either sign of angle, hence the absolute value.
    EXPECT_NEAR(std::fabs(kit::HingeGetAngle(hinge)), 0.3f, 0.05f);
    const auto p = Position(bar);
    EXPECT_NEAR(std::hypot(p[0], p[1]), 1.0f, 0.02f);   // still on its hinge
    // The centre, 1 from the hinge and turned 0.3 down, sits at y = -sin 0.3, about -0.296.
    EXPECT_NEAR(p[1], -std::sin(0.3f), 0.06f);
}

TEST_F(KitTest, ASliderFallsToItsStop) {
    kit::CKitBody* box = Box(0.5f, 1, At(0, 0, 0));
    kit::BodySetAutoFreeze(box, false);
    const float pivot[3] = {0, 0, 0}, pin[3] = {0, 1, 0};
    // With the pin along y the box can only slide vertically, so it drops to the -0.3 stop and
    // keeps x at 0.
    kit::CKitJoint* slider = kit::CreateSlider(world, pivot, pin, box, nullptr);
    kit::JointSetLimitCallback(slider, SliderStops);
    Run(2.0f);
    EXPECT_NEAR(kit::SliderGetPosition(slider), -0.3f, 0.02f);
    EXPECT_NEAR(Position(box)[1], -0.3f, 0.02f);
    EXPECT_NEAR(Position(box)[0], 0.0f, 1e-3f);
}

int g_limitCalls = 0;
// Counts every limit query and returns 0, so it never stops the joint.
int CountSubsteps(kit::CKitJoint*, kit::SJointUpdate*) {
    ++g_limitCalls;
    return 0;
}

// A step is cut into equal substeps of at most 1/120 s, as many as StepSubsteps says (what a bare
// Bullet world is stepped in to be compared); the joints' limits are asked in each.
TEST_F(KitTest, AStepIsCutIntoSubstepsOfAtMostAHundredAndTwentiethOfASecond) {
    kit::CKitBody* bar = Box(1, 1, At(1, 0, 0));
    const float pivot[3] = {0, 0, 0}, pin[3] = {0, 0, 1};
    kit::CKitJoint* hinge = kit::CreateHinge(world, pivot, pin, bar, nullptr);
    kit::JointSetLimitCallback(hinge, CountSubsteps);
    struct SCase {
        float dt;
        int substeps;
    };
    // 1/30 s as the engine's clock smooths it is a hair over four substeps.
    const SCase cases[] = {{1.0f / 120, 1}, {1.0f / 30, 4}, {0.0333333388f, 5}, {0.034f, 5},
                           {0.1f, 12},      {1.0f, 64},     {0.0f, 0},          {-1.0f, 0}};
    for (const SCase& c : cases) {
        g_limitCalls = 0;
        kit::Step(world, c.dt);
        // The count StepSubsteps reports must match the limit calls the real step made.
        EXPECT_EQ(kit::StepSubsteps(c.dt), c.substeps) << c.dt;
        EXPECT_EQ(g_limitCalls, c.substeps) << c.dt;
    }
    // A joint is asked while it has a callback, and never once destroyed.
    const auto callsInAFrame = [this] {
        g_limitCalls = 0;
        kit::Step(world, 1.0f / 30);
        return g_limitCalls;
    };
    // A null callback stops the queries.
    kit::JointSetLimitCallback(hinge, nullptr);
    EXPECT_EQ(callsInAFrame(), 0);
    kit::JointSetLimitCallback(hinge, CountSubsteps);
    // Setting the same callback twice still gives 4 queries a frame, not 8.
    kit::JointSetLimitCallback(hinge, CountSubsteps);
    EXPECT_EQ(callsInAFrame(), 4);
    kit::DestroyJoint(world, hinge);
    // Once the joint is destroyed, a step asks nothing.
    EXPECT_EQ(callsInAFrame(), 0);
}

struct SDestroyed {
    std::vector<kit::CKitJoint*> joints;
};

// Records each joint the world reports destroyed, in order.
void HeardDestroyed(void* user, kit::CKitJoint* joint) { static_cast<SDestroyed*>(user)->joints.push_back(joint); }

TEST_F(KitTest, DestroyingABodyDestroysItsJointsAndSaysSo) {
    SDestroyed heard;
    kit::SetJointDestroyCallback(world, HeardDestroyed, &heard);
    kit::CKitBody* a = Box(1, 1, At(0, 0, 0));
    kit::CKitBody* b = Box(1, 1, At(2, 0, 0));
    const float pivot[3] = {1, 0, 0};
    kit::CKitJoint* ball = kit::CreateBall(world, pivot, a, b);
    const float pin[3] = {1, 0, 0};
    // Cone limits on the joint, which destroying the body must still remove and report once.
    kit::BallSetConeLimits(ball, pin, 0.5f, 0.2f);
    EXPECT_EQ(kit::BodyJointCount(b), 1);
    // Taken before the destroy, since a cannot be asked afterwards.
    const std::uint64_t numberA = kit::BodyId(a);
    kit::DestroyBody(world, a);
    ASSERT_EQ(heard.joints.size(), 1u);
    EXPECT_EQ(heard.joints[0], ball);
    EXPECT_EQ(kit::BodyJointCount(b), 0);
    EXPECT_EQ(kit::FindBody(world, numberA), nullptr);
    EXPECT_EQ(kit::FindBody(world, kit::BodyId(b)), b);
    // The world is stepped afterwards with b alone and no joint.
    Run(0.2f);
}

TEST_F(KitTest, TheUpVectorKeepsABodyUpright) {
    kit::CKitBody* box = Box(1, 1, At(0, 0, 0));
    kit::BodySetAutoFreeze(box, false);
    const float pin[3] = {0, 1, 0};
    kit::CreateUpVector(world, pin, box);
    const float spin[3] = {3, 2, 0};
    // The x part of the spin would tip the box; m[5], the y part of its y axis, must stay near 1.
    kit::BodySetOmega(box, spin);
    Run(1.0f);
    float m[16];
    kit::BodyGetMatrix(box, m);
    EXPECT_NEAR(m[5], 1.0f, 0.02f);
}

TEST_F(KitTest, RagDollBonesHangFromTheirParentsAndReportTheirPlace) {
    g_gravity = 9.8f;
    kit::CKitRagDoll* doll = kit::CreateRagDoll(world);
    kit::RagDollBegin(doll);
    kit::RagDollSetForceCallback(doll, Gravity);
    kit::CKitShape* shape = kit::CreateBox(world, 0.2f, 1, 0.2f, nullptr);
    const float size[3] = {0.2f, 1, 0.2f};
    // below is given relative to the parent bone: -1 from the root at y 5 puts the lower bone at
    // world y 4, as the check on m[13] expects.
    const auto root = At(0, 5, 0), below = At(0, -1, 0);
    int tags[2] = {1, 2};
    kit::CKitRagDollBone* top = kit::RagDollAddBone(doll, nullptr, &tags[0], 1, root.data(), shape, size);
    kit::CKitRagDollBone* low = kit::RagDollAddBone(doll, top, &tags[1], 1, below.data(), shape, size);
    kit::ReleaseShape(world, shape);
    kit::RagDollEnd(doll);
    EXPECT_EQ(kit::RagDollBoneGetUserData(low), &tags[1]);
    // The bone's body leads back to the same bone.
    EXPECT_EQ(kit::BodyGetRagDollBone(kit::RagDollBoneGetBody(low)), low);
    float m[16];
    kit::RagDollBoneGetWorldMatrix(low, m);
    EXPECT_FLOAT_EQ(m[13], 4.0f);
    const float pin[3] = {0, -1, 0};
    kit::RagDollBoneSetLimits(low, pin, 0, 0.5f, 0.1f, nullptr, 0, 0);
    Run(1.0f);
    float t[16];
    kit::RagDollBoneGetWorldMatrix(top, t);
    kit::RagDollBoneGetWorldMatrix(low, m);
    // The joint holds the lower bone's origin where the upper one carries it.
    const float dx = m[12] - (t[12] - t[4]), dy = m[13] - (t[13] - t[5]), dz = m[14] - (t[14] - t[6]);
    EXPECT_LT(std::sqrt(dx * dx + dy * dy + dz * dz), 0.02f);
    kit::DestroyRagDoll(world, doll);
}

// ---- The triangle-collision stream ----

struct SStream {
    // Bytes written so far, and the read cursor into them.
    std::vector<std::uint8_t> bytes;
    std::size_t at = 0;
};

void WriteTo(void* handle, const void* data, std::size_t size) {
    auto* s = static_cast<SStream*>(handle);
    s->bytes.insert(s->bytes.end(), static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
}

// Refuses a read that runs past the end and leaves the cursor unmoved, so a cut stream fails. The
// subtraction never goes below zero, as at only grows by reads that fit.
bool ReadFrom(void* handle, void* buffer, std::size_t size) {
    auto* s = static_cast<SStream*>(handle);
    if (size > s->bytes.size() - s->at) return false;
    std::memcpy(buffer, s->bytes.data() + s->at, size);
    s->at += size;
    return true;
}

// Builds a tree of unit triangles along x, triangle i covering x i to i+1 with attribute i+1,
// writes it to memory and releases the tree.
SStream Serialized(kit::CKitWorld* world, int triangles) {
    kit::CKitShape* tree = kit::CreateTreeCollision(world);
    kit::TreeCollisionBeginBuild(tree);
    for (int i = 0; i < triangles; ++i) {
        const float x = static_cast<float>(i);
        const float v[9] = {x, 0, 0, x + 1, 0, 1, x + 1, 0, 0};
        kit::TreeCollisionAddFace(tree, 3, v, 12, i + 1);
    }
    kit::TreeCollisionEndBuild(tree, false);
    SStream stream;
    kit::TreeCollisionSerialize(tree, WriteTo, &stream);
    kit::ReleaseShape(world, tree);
    return stream;
}

TEST_F(KitTest, TheTriangleStreamRoundTrips) {
    SStream stream = Serialized(world, 5000);
    // The triangles, then the tree: a node per triangle and per joining of two, and its headers.
    const std::size_t tree = 12u + 5000u * 40u;
    ASSERT_GE(stream.bytes.size(), tree + 16u);
    std::uint32_t nodes = 0, headers = 0;
    std::memcpy(&nodes, &stream.bytes[tree], 4);
    // A binary tree over 5000 leaves has 4999 joining nodes: 9999 in all.
    EXPECT_EQ(nodes, 2u * 5000u - 1u);
    // Nodes take 16 bytes each, followed by a 32-bit header count.
    const std::size_t headerAt = tree + 4u + nodes * 16u;
    ASSERT_GE(stream.bytes.size(), headerAt + 4u);
    std::memcpy(&headers, &stream.bytes[headerAt], 4);
    // Headers take 20 bytes each, and 8 more bytes end the stream exactly.
    EXPECT_EQ(stream.bytes.size(), headerAt + 4u + headers * 20u + 8u);
    kit::CKitShape* back = kit::CreateTreeCollisionFromSerialization(world, ReadFrom, &stream);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(kit::TreeCollisionFaceCount(back), 5000);
    int lo = 0, hi = 0;
    kit::TreeCollisionAttributeRange(back, &lo, &hi);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 5000);
    // At x 10.75, triangle 10 spans z 0 to 0.75, so the ray at z 0.5, going from y 1 to -1, meets
    // it at t 0.5 with attribute 11.
    const float from[3] = {10.75f, 1, 0.5f}, to[3] = {10.75f, -1, 0.5f};
    float normal[3];
    int attribute = 0;
    EXPECT_NEAR(kit::ShapeRayCast(back, from, to, normal, &attribute), 0.5f, 1e-4f);
    EXPECT_EQ(attribute, 11);
    kit::ReleaseShape(world, back);
}

TEST_F(KitTest, DamagedTriangleStreamsAreRefused) {
    const SStream good = Serialized(world, 3);
    const float nan = std::nanf("");
    struct SCase {
        const char* name;
        std::size_t at;
        std::vector<std::uint8_t> bytes;   // written over the stream at `at`; empty: cut there
    };
    std::vector<std::uint8_t> nanBytes(4);
    std::memcpy(nanBytes.data(), &nan, 4);
    // "count larger" writes 4 where 3 triangles were written; "tree node count" sits at 12 + 3 ×
    // 40 = 132, where 2 × 3 - 1 = 5 belongs; "cut" ends inside the stream; "checksum" flips the
    // low bit of the first of the last 8 bytes.
    const std::vector<SCase> cases = {
        {"magic", 0, {'X'}},
        {"version", 4, {3}},
        {"count larger", 8, {4}},
        {"count huge", 8, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"not finite", 12 + 40 + 8, nanBytes},
        {"flipped bit", 20, {0x40}},
        {"checksum", good.bytes.size() - 8, {static_cast<std::uint8_t>(good.bytes[good.bytes.size() - 8] ^ 1)}},
        {"tree node count", 12 + 120, {4}},
        {"cut", 100, {}},
        {"header only", 12, {}},
    };
    for (const SCase& c : cases) {
        // Each case starts from a fresh copy with the cursor at 0, so no damage carries into the
        // next case.
        SStream damaged = good;
        // An empty byte list cuts the stream at `at` instead of writing over it.
        if (c.bytes.empty()) damaged.bytes.resize(c.at);
        else std::copy(c.bytes.begin(), c.bytes.end(), damaged.bytes.begin() + static_cast<long>(c.at));
        EXPECT_EQ(kit::CreateTreeCollisionFromSerialization(world, ReadFrom, &damaged), nullptr) << c.name;
    }
}

}  // namespace
