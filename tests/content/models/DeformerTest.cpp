// The vertex deformers: each kind's vertex maths against hand-worked values, the cases that must
// leave a model alone, and the Lua function a deformer asks for new parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>
#include <lua.hpp>

#include "content/models/vyxFinDeformer.h"
#include "content/models/vyxPMTemplate.h"
#include "content/models/vyxSineWaveDeformer.h"
#include "content/models/vyxTwistDeformer.h"
#include "content/models/vyxWingsDeformer.h"
#include "engine/TestObject.h"
#include "engine/vyxScene.h"
#include "script/host/vyxScriptHost.h"
#include "support/TempDir.h"

namespace {

// Four packed floats, so &v.x can serve as a float array with a stride of four; w is carried
// along, and every test that checks it expects it untouched.
struct Vertex {
    float x, y, z, w;
};

// Runs one kind's maths on a copy of the vertex with the box given.
using DeformFn = std::function<void(const Vector3D& min, const Vector3D& max, float* v, int n)>;

// Captures the shared_ptr by value, so each copy of the returned std::function shares one deformer
// and keeps it alive after the factory returns. The fields set before wrapping are the ones Deform
// then reads.
template <typename T>
DeformFn Maths(std::shared_ptr<T> d) {
    return [d](const Vector3D& min, const Vector3D& max, float* v, int n) { d->Deform(min, max, v, n); };
}

// The constructor takes only amplitude, wavelength and axis, with an empty function name, so
// offset and phase are written directly afterwards.
DeformFn Sine(float amplitude, float wavelength, int axis, float offset = 0.0f, float phase = 0.0f) {
    auto d = std::make_shared<CSineWaveDeformer>(amplitude, wavelength, axis, "");
    d->offset = offset;
    d->phase = phase;
    return Maths(d);
}

// p and q are set after construction in the same way; their defaults of 0 keep those extra terms
// out of the twist.
DeformFn Twist(float x, float y, float p = 0.0f, float q = 0.0f) {
    auto d = std::make_shared<CTwistDeformer>(x, y, "");
    d->p = p;
    d->q = q;
    return Maths(d);
}

DeformFn Wings(float amplitude, float wavelength, float threshold) {
    return Maths(std::make_shared<CWingsDeformer>(amplitude, wavelength, threshold, ""));
}

DeformFn Fin(float threshold, float scale, float lift) {
    return Maths(std::make_shared<CFinDeformer>(threshold, scale, lift, ""));
}

// Takes the vertex by value and deforms that copy as a mesh of one. The caller's vertex stays as
// it was and can be compared against the result.
Vertex Deformed(const DeformFn& fn, const Vector3D& min, const Vector3D& max, Vertex v) {
    fn(min, max, &v.x, 1);
    return v;
}

// The box of most cases: x -20..10 (uneven, so each wing side has its own edge), y -5..5, z 0..40.
const Vector3D kMin(-20.0f, -5.0f, 0.0f);
const Vector3D kMax(10.0f, 5.0f, 40.0f);

// One hand-worked case: a named deformer, the input vertex and the position it should end at.
struct MathsCase {
    const char* name;
    DeformFn deform;
    Vertex in;
    Vertex expected;
};

// Lets gtest print a failing case by its name rather than dumping the bytes of the std::function
// inside it.
void PrintTo(const MathsCase& c, std::ostream* os) { *os << c.name; }

class DeformerMaths : public ::testing::TestWithParam<MathsCase> {};

TEST_P(DeformerMaths, MovesTheVertexAsWorkedByHand) {
    const MathsCase& c = GetParam();
    const Vertex out = Deformed(c.deform, kMin, kMax, c.in);
    EXPECT_NEAR(out.x, c.expected.x, 1e-4f);
    EXPECT_NEAR(out.y, c.expected.y, 1e-4f);
    EXPECT_NEAR(out.z, c.expected.z, 1e-4f);
    // w is compared exactly, not within a tolerance: no kind may touch it at all.
    EXPECT_EQ(out.w, c.in.w);
}

// Sine waves along z: r = 40, weight 2 - z/40 (offset 0); wavelength 40 puts z = 10 at the crest
// and z = 30 in the trough. Along y: r = 10, weight 2 - (y + 5)/10.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DeformerMaths,
    ::testing::Values(
        MathsCase{"SineAxis0Crest", Sine(2, 40, 0), {1, 2, 10, 7}, {1 + 2 * 1.75f, 2, 10, 7}},
        MathsCase{"SineAxis0Trough", Sine(2, 40, 0), {1, 2, 30, 7}, {1 - 2 * 1.25f, 2, 30, 7}},
        MathsCase{"SineAxis0Phase", Sine(2, 40, 0, 0, std::numbers::pi_v<float> / 2), {1, 2, 0, 7},
                  {1 + 2 * 2.0f, 2, 0, 7}},
        // offset 60: weight -0.5 + 1 - z/40, so the crest moves by 2 * 0.25 and the trough not at all
        MathsCase{"SineAxis0OffsetWeight", Sine(2, 40, 0, 60), {1, 2, 10, 7}, {1 + 2 * 0.25f, 2, 10, 7}},
        MathsCase{"SineAxis0OffsetCutsTail", Sine(2, 40, 0, 60), {1, 2, 30, 7}, {1, 2, 30, 7}},
        // wavelength 8 puts y = 2 at the crest; weight 2 - 0.7
        MathsCase{"SineAxis1", Sine(2, 8, 1), {1, 2, 0, 7}, {1 + 2 * 1.3f, 2, 0, 7}},
        // slope 0.7/40, base 1.7: weight at z = 10 is 1.525; y moves
        MathsCase{"SineAxis2", Sine(2, 40, 2), {1, 2, 10, 7}, {1, 2 + 2 * 1.525f, 10, 7}},
        MathsCase{"SineAxis3DoesNothing", Sine(2, 40, 3), {1, 2, 10, 7}, {1, 2, 10, 7}},
        MathsCase{"SineNegativeAxisDoesNothing", Sine(2, 40, -1), {1, 2, 10, 7}, {1, 2, 10, 7}},
        // half a sine along z: 1 in the middle, 0 at the ends; p adds to x, q to y
        MathsCase{"TwistMiddle", Twist(3, 4, 0.5f, 0.25f), {1, 2, 20, 7}, {4.5f, 6.25f, 20, 7}},
        MathsCase{"TwistQuarter", Twist(3, 4), {1, 2, 10, 7},
                  {1 + 3 * std::sqrt(0.5f), 2 + 4 * std::sqrt(0.5f), 10, 7}},
        MathsCase{"TwistEnd", Twist(3, 4), {1, 2, 0, 7}, {1, 2, 0, 7}},
        // right side: edge 10, wave 2pi x / 8; left side: edge -20, wave -2pi x / 8
        MathsCase{"WingsRight", Wings(2, 8, 3), {6, 1, 0, 7}, {6, 1 - 2 * 0.6f, 0, 7}},
        MathsCase{"WingsLeft", Wings(2, 8, 3), {-6, 1, 0, 7}, {-6, 1 - 2 * 0.3f, 0, 7}},
        MathsCase{"WingsAtThreshold", Wings(2, 8, 3), {3, 1, 0, 7}, {3, 1 + 2 * 0.3f * std::sqrt(0.5f), 0, 7}},
        MathsCase{"WingsInsideThreshold", Wings(2, 8, 3), {2, 1, 0, 7}, {2, 1, 0, 7}},
        // width 30: lift 6 over a reach of 4 raises z by 0.8; x is scaled
        MathsCase{"FinRight", Fin(2, 0.5f, 6), {6, 1, 3, 7}, {3, 1, 3.8f, 7}},
        MathsCase{"FinLeft", Fin(2, 0.5f, 6), {-6, 1, 3, 7}, {-3, 1, 3.8f, 7}},
        MathsCase{"FinAtThreshold", Fin(2, 0.5f, 6), {2, 1, 3, 7}, {1, 1, 3, 7}},
        MathsCase{"FinInsideThreshold", Fin(2, 0.5f, 6), {1, 1, 3, 7}, {1, 1, 3, 7}},
        MathsCase{"FinFractionalLift", Fin(2, 1, 1.5f), {8, 1, 3, 7}, {8, 1, 3.3f, 7}}),
    [](const auto& info) { return std::string(info.param.name); });

// Deforms three vertices in one call, then each alone, and wants the x values bit-equal, since
// EXPECT_EQ has no tolerance. The vertex at z = 20 sits where sin(2π·20/40) is about zero.
TEST(DeformerVertices, EveryVertexOfAMeshIsMovedByItsOwnPosition) {
    const Vertex mesh[3] = {{1, 2, 10, 0}, {1, 2, 30, 0}, {5, 5, 20, 0}};
    Vertex out[3];
    std::memcpy(out, mesh, sizeof mesh);
    // Same parameters as Sine(2, 40, 0), so the only difference from the per-vertex calls is the
    // vertex count.
    CSineWaveDeformer(2, 40, 0, "").Deform(kMin, kMax, &out[0].x, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Deformed(Sine(2, 40, 0), kMin, kMax, mesh[i]).x, out[i].x) << i;
}

// Kinds that must leave every vertex exactly as it was, and finite.
struct StillCase {
    const char* name;
    DeformFn deform;
    Vector3D min, max;
};

void PrintTo(const StillCase& c, std::ostream* os) { *os << c.name; }

class DeformerStill : public ::testing::TestWithParam<StillCase> {};

// Covers posed vertices outside the box, a -0.0 and a vertex below z = 0. Whatever the box, each
// must come back finite and byte-identical.
TEST_P(DeformerStill, LeavesTheMeshUntouched) {
    const StillCase& c = GetParam();
    // posed vertices may lie outside the template's box
    const Vertex mesh[5] = {{6, 1, 0, 1}, {-6, -1, 0, 1}, {12, 3, 0, 1}, {-0.0f, 0, 0, 1}, {6, 1, -3, 1}};
    Vertex out[5];
    std::memcpy(out, mesh, sizeof mesh);
    c.deform(c.min, c.max, &out[0].x, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(std::isfinite(out[i].x) && std::isfinite(out[i].y) && std::isfinite(out[i].z)) << i;
        // memcmp rather than ==: -0.0 == 0.0 is true, so only a byte compare notices the fourth
        // vertex's sign flipping to +0.0, which adding a zero displacement would do.
        EXPECT_EQ(std::memcmp(&out[i], &mesh[i], sizeof(Vertex)), 0) << i;
    }
}

// Boxes with no extent along one axis: z from 0 to 0, y from 2 to 2, or x from 3 to 3. Each case
// pairs one with a deformer that measures along that axis, and expects no movement and nothing
// non-finite.
const Vector3D kFlatZMin(-20, -5, 0), kFlatZMax(10, 5, 0);
const Vector3D kFlatYMin(-20, 2, 0), kFlatYMax(10, 2, 40);
const Vector3D kFlatXMin(3, -5, 0), kFlatXMax(3, 5, 40);
// A z extent of the smallest denormal float, and on the next line an infinite z extent. Both must
// leave the mesh alone rather than yield huge or NaN offsets.
const Vector3D kDenormalZ(10, 5, std::numeric_limits<float>::denorm_min());
const float kInf = std::numeric_limits<float>::infinity();

// Negative amplitude is grouped with zero: the test expects it to move nothing either.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeformerStill,
    ::testing::Values(
        StillCase{"SineZeroAmplitude", Sine(0, 40, 0), kMin, kMax},
        StillCase{"SineNegativeAmplitude", Sine(-2, 40, 0), kMin, kMax},
        StillCase{"SineZeroWavelength", Sine(2, 0, 0), kMin, kMax},
        StillCase{"WingsZeroAmplitude", Wings(0, 8, 0), kMin, kMax},
        StillCase{"WingsZeroWavelength", Wings(2, 0, 0), kMin, kMax},
        // a model flat along the deformer's axis
        StillCase{"SineAxis0FlatZ", Sine(2, 40, 0), kFlatZMin, kFlatZMax},
        StillCase{"SineAxis2FlatZ", Sine(2, 40, 2), kFlatZMin, kFlatZMax},
        StillCase{"SineAxis1FlatY", Sine(2, 40, 1), kFlatYMin, kFlatYMax},
        StillCase{"SineAxis0FlatZNegativeOffset", Sine(2, 40, 0, -5), kFlatZMin, kFlatZMax},
        StillCase{"SineAxis2FlatZNegativeOffset", Sine(2, 40, 2, -5), kFlatZMin, kFlatZMax},
        StillCase{"SineAxis1FlatYNegativeOffset", Sine(2, 40, 1, -5), kFlatYMin, kFlatYMax},
        StillCase{"SineAxis0DenormalZ", Sine(2, 40, 0), Vector3D(-20, -5, 0), kDenormalZ},
        StillCase{"SineAxis0InfiniteBox", Sine(2, 40, 0), Vector3D(-20, -5, -kInf), kMax},
        StillCase{"TwistFlatZ", Twist(3, 4, 1, 1), kFlatZMin, kFlatZMax},
        StillCase{"FinFlatX", Fin(0, 0.5f, 6), kFlatXMin, kFlatXMax},
        StillCase{"WingsNoEdgeEitherSide", Wings(2, 8, 0), Vector3D(0, -5, 0), Vector3D(0, 5, 40)}),
    [](const auto& info) { return std::string(info.param.name); });

// A mesh deformed in one call moves each vertex exactly as deforming it alone does, whatever its
// place in the mesh (the long meshes go four vertices at a time).
struct BatchCase {
    const char* name;
    DeformFn deform;
};

void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.name; }

class DeformerBatch : public ::testing::TestWithParam<BatchCase> {};

TEST_P(DeformerBatch, MovesEveryVertexAsItsOwnCallDoes) {
    // Vertices are compared by bytes below, so NaN and infinite inputs must come out bit-identical
    // in the batched and single calls, not merely both non-finite.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Both sides of and exactly on the thresholds used below, signed zeros, a NaN and infinities.
    const float xs[] = {-25, -8, -3, -2, -1.5f, -0.0f, 0, 1.5f, 2, 3, 8, 25, nan, kInf, -kInf,
                        2.0001f, -2.0001f, 1.9999f, 7, -7, 0.25f, -12.5f, 9};
    std::vector<Vertex> mesh;
    // 23 vertices is not a multiple of four, so the last three fall outside any full group of
    // four. y, z and w come from the index: i = 6 gives y 2, z 1·3.5 - 2 = 1.5 and w 1.5.
    for (std::size_t i = 0; i < std::size(xs); ++i)
        mesh.push_back({xs[i], float(i) - 4.0f, float(i % 5) * 3.5f - 2.0f, float(i) * 0.25f});
    std::vector<Vertex> together = mesh;
    // The whole mesh goes through in one call, with the count narrowed to int.
    GetParam().deform(kMin, kMax, &together[0].x, static_cast<int>(together.size()));
    for (std::size_t i = 0; i < mesh.size(); ++i) {
        const Vertex alone = Deformed(GetParam().deform, kMin, kMax, mesh[i]);
        // A byte compare lets a NaN output match itself, where EXPECT_EQ on the floats would
        // always fail.
        EXPECT_EQ(std::memcmp(&alone, &together[i], sizeof(Vertex)), 0) << "vertex " << i;
    }
}

// Fin thresholds of 0, negative and NaN, plus a negative lift, put xs entries on both sides of
// each threshold. Under a NaN threshold, no ordered comparison with it is true.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeformerBatch,
    ::testing::Values(BatchCase{"Fin", Fin(2, 0.5f, 6)}, BatchCase{"FinZeroThreshold", Fin(0, 1.5f, -2)},
                      BatchCase{"FinNegativeThreshold", Fin(-3, 0.75f, 4)},
                      BatchCase{"FinNaNThreshold", Fin(std::numeric_limits<float>::quiet_NaN(), 2, 2)},
                      BatchCase{"Sine", Sine(2, 40, 0, 1.5f, 0.3f)}, BatchCase{"Twist", Twist(3, 4, 1, 1)},
                      BatchCase{"Wings", Wings(2, 8, 3)}),
    [](const auto& info) { return std::string(info.param.name); });

// With max x of 0 the right edge is 0, so x = 6 is not moved and y stays exactly 1. The left edge
// of -20 still gives 1 - 2·6/20 = 0.4.
TEST(DeformerVertices, WingsWithOneFlatSideStillMoveTheOther) {
    const Vector3D min(-20, -5, 0), max(0, 5, 40);
    const Vertex right = Deformed(Wings(2, 8, 3), min, max, {6, 1, 0, 1});
    EXPECT_EQ(right.y, 1.0f);
    const Vertex left = Deformed(Wings(2, 8, 3), min, max, {-6, 1, 0, 1});
    EXPECT_NEAR(left.y, 1 - 2 * 0.3f, 1e-5f);
}

TEST(DeformerVertices, SineAxis1IsUnaffectedByAFlatZ) {
    // only the extent along the wave's own axis matters
    const Vertex out = Deformed(Sine(2, 8, 1), Vector3D(-20, -5, 0), Vector3D(10, 5, 0), {1, 2, 0, 1});
    // Same numbers as the SineAxis1 case: weight 2 - 0.7 = 1.3 and sin(2π·2/8) = 1, so x = 1 + 2.6
    // = 3.6 even though z has no extent.
    EXPECT_NEAR(out.x, 1 + 2 * 1.3f, 1e-4f);
}

// Pins each kind's name string and type number. The names differ in case from kind to kind, so
// they are compared exactly.
TEST(Deformer, KindNamesAreThoseParamMatches) {
    EXPECT_STREQ(CSineWaveDeformer(1, 1, 0, "").GetKindName(), "SineWave");
    EXPECT_STREQ(CTwistDeformer(0, 0, "").GetKindName(), "Twist");
    EXPECT_STREQ(CWingsDeformer(1, 1, 0, "").GetKindName(), "wings");
    EXPECT_STREQ(CFinDeformer(0, 0, 0, "").GetKindName(), "fins");
    EXPECT_EQ(CSineWaveDeformer(1, 1, 0, "").GetType(), 0);
    EXPECT_EQ(CTwistDeformer(0, 0, "").GetType(), 2);
    EXPECT_EQ(CWingsDeformer(1, 1, 0, "").GetType(), 3);
    EXPECT_EQ(CFinDeformer(0, 0, 0, "").GetType(), 4);
}

// ---- the Lua function asked before every application ----

class DeformerScript : public ::testing::Test {
protected:
    // gtest runs SetUp before every test, so each test gets a fresh engine and its globals
    // (r1..r4, got, handle) never carry over.
    void SetUp() override {
        engine = std::make_unique<CEngine>();
        L = engine->GetScriptHost()->GetLuaState();
        // Records its arguments and answers with the globals r1..r4.
        Lua("function probe(h, a, b, c, d) handle = h; got = format('%g %g %g %g', a or -1, b or -1, c or -1,"
            " d or -1); return r1, r2, r3, r4 end "
            "function broken() error('no parameters today') end");
    }

    // Runs a chunk through the script host under the chunk name "test". The length comes from
    // strlen, so code must be NUL-terminated.
    void Lua(const char* code) { engine->GetScriptHost()->RunBuffer(engine.get(), code, std::strlen(code), "test"); }

    std::string Global(const char* name) {
        lua_getglobal(L, name);
        // lua_tostring gives null for values that are neither strings nor numbers, such as a
        // global never set; that is reported as "<nil>".
        const char* s = lua_tostring(L, -1);
        std::string out = s ? s : "<nil>";
        // The pop returns the stack to its height before the call, so this helper never disturbs
        // the stack-height checks in the tests.
        lua_pop(L, 1);
        return out;
    }

    // Applies with a zero-sized template box (the maths then leaves the vertex alone).
    void Apply(CDeformer& d) {
        // The vertex values are arbitrary: these tests check the Lua call and the fields, not
        // where the vertex goes.
        float v[4] = {1, 2, 3, 1};
        d.Apply(engine.get(), &tmpl, &object, v, 1);
    }

    testsupport::TempDir dir;
    std::unique_ptr<CEngine> engine;
    lua_State* L = nullptr;
    CPMTemplate tmpl{"fish"};
    TestObject object;
};

// Ties a kind to the probe. make builds one naming the given Lua function, and expectedArguments
// is what probe should write to got from the fields the deformer passes.
struct ScriptCase {
    const char* name;
    std::function<CDeformer*(const std::string& function)> make;
    const char* results;  // Lua assignments of r1..r4
    const char* expectedArguments;
    std::function<std::vector<float>(const CDeformer&)> fields;  // the kind's fields in order
    std::vector<float> expectedFields;
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class DeformerScriptKinds : public DeformerScript, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(DeformerScriptKinds, ResultsReplaceTheFields) {
    const ScriptCase& c = GetParam();
    std::unique_ptr<CDeformer> d(c.make("probe"));
    Lua(c.results);
    // Remembers the stack height so the check after Apply shows nothing was left pushed on the Lua
    // stack.
    const int top = lua_gettop(L);
    Apply(*d);
    EXPECT_EQ(lua_gettop(L), top);
    // probe writes nil arguments as -1, so a kind that passes fewer than four shows trailing -1s,
    // as in "1.5 -2 -1 -1".
    EXPECT_EQ(Global("got"), c.expectedArguments);
    lua_getglobal(L, "handle");
    // handle must equal, as a number, what ObjectToLua gives for the test object, so probe's first
    // argument identifies the object being applied to.
    EXPECT_EQ(lua_tonumber(L, -1), static_cast<lua_Number>(vyxLib::ObjectToLua(&object)));
    lua_pop(L, 1);
    // Fields compare exactly as float vectors, so 0.75 and 1.25 must arrive unrounded.
    EXPECT_EQ(c.fields(*d), c.expectedFields);
}

TEST_P(DeformerScriptKinds, AFailingOrMissingFunctionKeepsTheFields) {
    const ScriptCase& c = GetParam();
    // r1..r4 are set first, so a field left unchanged shows the results were ignored, not merely
    // absent.
    Lua(c.results);
    // Covers one name whose function raises a Lua error, one naming no defined global, and the
    // empty string. In each, Apply must keep every field and leave the stack height unchanged.
    for (const char* function : {"broken", "missing", ""}) {
        std::unique_ptr<CDeformer> d(c.make(function));
        const std::vector<float> before = c.fields(*d);
        const int top = lua_gettop(L);
        Apply(*d);
        EXPECT_EQ(lua_gettop(L), top) << function;
        EXPECT_EQ(c.fields(*d), before) << function;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DeformerScriptKinds,
    ::testing::Values(
        ScriptCase{"SineWave",
                   [](const std::string& f) {
                       // Offset 9 is not among the arguments "1.5 40 0.25 1" (amplitude,
                       // wavelength, phase, axis), so it stays 9 while the rest take r1..r4. r4 =
                       // 2.9 becomes axis 2.
                       auto* d = new CSineWaveDeformer(1.5f, 40, 1, f);
                       d->phase = 0.25f;
                       d->offset = 9;
                       return d;
                   },
                   "r1 = 3 r2 = 80 r3 = 0.75 r4 = 2.9", "1.5 40 0.25 1",
                   [](const CDeformer& d) {
                       auto& s = static_cast<const CSineWaveDeformer&>(d);
                       return std::vector<float>{s.amplitude, s.wavelength, s.phase, s.offset,
                                                 static_cast<float>(s.axis)};
                   },
                   {3, 80, 0.75f, 9, 2}},  // the axis takes the integer part
        ScriptCase{"SineWaveNegativeAxis", [](const std::string& f) { return new CSineWaveDeformer(1, 40, 0, f); },
                   "r1 = 1 r2 = 40 r3 = 0 r4 = -1.5", "1 40 0 0",
                   [](const CDeformer& d) {
                       // r4 = -1.5 must give axis -1, so the conversion truncates toward zero;
                       // flooring would give -2.
                       return std::vector<float>{static_cast<float>(static_cast<const CSineWaveDeformer&>(d).axis)};
                   },
                   {-1}},
        ScriptCase{"Twist", [](const std::string& f) { return new CTwistDeformer(1.5f, -2, f); }, "r1 = 4 r2 = 5",
                   "1.5 -2 -1 -1",
                   [](const CDeformer& d) {
                       // Only the two amounts go to Lua, with the other two arguments showing as
                       // -1. p and q stay 0 while xAmount and yAmount become 4 and 5.
                       auto& t = static_cast<const CTwistDeformer&>(d);
                       return std::vector<float>{t.xAmount, t.yAmount, t.p, t.q};
                   },
                   {4, 5, 0, 0}},
        ScriptCase{"Wings",
                   [](const std::string& f) {
                       // Threshold 7 is not passed ("2 30 0.5 -1" shows three arguments), so it
                       // survives while amplitude, wavelength and phase become 6, 12 and 1.25.
                       auto* d = new CWingsDeformer(2, 30, 7, f);
                       d->phase = 0.5f;
                       return d;
                   },
                   "r1 = 6 r2 = 12 r3 = 1.25", "2 30 0.5 -1",
                   [](const CDeformer& d) {
                       auto& w = static_cast<const CWingsDeformer&>(d);
                       return std::vector<float>{w.amplitude, w.wavelength, w.phase, w.threshold};
                   },
                   {6, 12, 1.25f, 7}},
        // the lift stays a number: 2.5 is not cut to 2
        ScriptCase{"Fin", [](const std::string& f) { return new CFinDeformer(3, 0.5f, 2, f); },
                   "r1 = 4 r2 = 0.75 r3 = 2.5", "3 0.5 2 -1",
                   [](const CDeformer& d) {
                       // Threshold, scale and lift are passed and replaced by 4, 0.75 and 2.5;
                       // accumulator is expected to read 0 afterwards.
                       auto& fin = static_cast<const CFinDeformer&>(d);
                       return std::vector<float>{fin.threshold, fin.scale, fin.lift, fin.accumulator};
                   },
                   {4, 0.75f, 2.5f, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
