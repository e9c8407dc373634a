// The vector functions against hand-computed values, registered into a bare Lua state: they need no
// engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "script/ScriptFunctionsFixture.h"
#include "script/vyxScriptFunctions.h"
#include "support/ParamNames.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

// The value is given to Lua as the global PI and is used in the expected angles. It has 15
// significant digits, which is well inside the 1e-5 relative tolerance of the comparison.
constexpr double kPi = 3.14159265358979;

// Each case pairs a Lua chunk with the numbers it must return, in order. The count is checked as
// well as the values.
struct VectorCase {
    const char* call;
    std::vector<double> expected;
};

// gtest calls this to name a failing case, so a failure shows the Lua call instead of a byte dump
// of the struct.
void PrintTo(const VectorCase& c, std::ostream* os) { *os << c.call; }

// A bare state with the vector functions and PI.
lua_State* NewVectorState() {
    // No standard library is opened here, so a chunk can reach only the registered vector
    // functions and PI.
    lua_State* L = luaL_newstate();
    for (const vyxLib::ScriptFunction& f : vyxLib::VectorScriptFunctions()) {
        lua_pushcfunction(L, f.function);
        lua_setglobal(L, f.name);
    }
    lua_pushnumber(L, kPi);
    lua_setglobal(L, "PI");
    return L;
}

class VectorFunctions : public ::testing::TestWithParam<VectorCase> {
protected:
    // Each case gets a fresh state that TearDown closes, so no global set by one chunk carries
    // over to the next.
    void SetUp() override { L = NewVectorState(); }
    void TearDown() override { lua_close(L); }

    lua_State* L = nullptr;
};

TEST_P(VectorFunctions, GiveTheHandComputedValues) {
    const VectorCase& c = GetParam();
    // The vector functions are computed with no engine present, which shows that none of them
    // looks one up.
    ASSERT_EQ(vyxLib::GetEngine(), nullptr);   // no engine is needed
    const std::vector<double> got = scripttest::CallNumbers(L, c.call);
    // The sizes are compared first, so the loop below never indexes past the shorter vector.
    ASSERT_EQ(got.size(), c.expected.size()) << c.call;
    // The tolerance is relative above magnitude 1 and absolute below it. An expected 150000 allows
    // an error of 1.5, while an expected 0.6 allows 1e-5.
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], c.expected[i], 1e-5 * std::max(1.0, std::fabs(c.expected[i]))) << c.call << " #" << i;
}

// Dist2Line returns the distance to the nearest point of the segment, the unit vector from that
// point towards P, and P's fraction along the line. The fraction is not clamped: P at x = -4 on a
// segment of length 10 gives -0.4, while the distance 5 is measured to the end at the origin.
// DivVector divides only when the divisor is large enough: 0.00002 gives 1 / 0.00002 = 50000,
// while 0.000001 leaves the vector as it was.
INSTANTIATE_TEST_SUITE_P(
    Table, VectorFunctions,
    ::testing::Values(
        VectorCase{"AddVectors(1, 2, 3, 4, 5, 6)", {5, 7, 9}},
        VectorCase{"AddVectors()", {0, 0, 0}},   // every argument defaults to 0
        VectorCase{"SubVectors(1, 2, 3, 4, 6, 8)", {-3, -4, -5}},
        VectorCase{"MulVector(1, -2, 3, 2.5)", {2.5, -5, 7.5}},
        VectorCase{"MulVector(1, 2, 3)", {0, 0, 0}},
        VectorCase{"DivVector(2, 4, 6, -0.5)", {-4, -8, -12}},
        VectorCase{"DivVector(2, 4, 6, 0)", {2, 4, 6}},          // too small a divisor: unchanged
        VectorCase{"DivVector(2, 4, 6, 0.000001)", {2, 4, 6}},
        VectorCase{"DivVector(1, 2, 3, 0.00002)", {50000, 100000, 150000}},
        VectorCase{"DotProduct(1, 2, 3, 4, -5, 6)", {12}},
        VectorCase{"CrossProduct(1, 0, 0, 0, 1, 0)", {0, 0, 1}},
        VectorCase{"CrossProduct(1, 2, 3, 4, 5, 6)", {-3, 6, -3}},
        VectorCase{"VectorLength(3, 4, 12)", {13}},
        VectorCase{"Normalize(0, 3, 4)", {0, 0.6, 0.8}},
        VectorCase{"Normalize()", {0, 1, 0}},   // no direction: up
        VectorCase{"MirrorVector(0, 1, 0, 1, -1, 0)", {1, 1, 0}},
        VectorCase{"MirrorVector(0, 2, 0, 1, -1, 0)", {1, 7, 0}},   // the normal is taken as given
        VectorCase{"Vector2Angle(0.05, 7, 0.05)", {0}},             // y plays no part
        VectorCase{"Vector2Angle(0, 0, 5)", {2 * kPi}},
        VectorCase{"Vector2Angle(3, 100, 0)", {1.5 * kPi}},
        VectorCase{"Vector2Angle(0, 0, -1)", {kPi}},
        VectorCase{"Vector2Angle(-1, 0, 0)", {2.5 * kPi}},
        VectorCase{"Vector2Angle(-1, 0, -1)", {2.75 * kPi}},
        VectorCase{"Vector2Angle(-1, 0, -2)", {kPi - std::atan(0.5)}},   // a whole turn below 2pi - atan2
        VectorCase{"Dist2Line(0, 0, 0, 10, 0, 0, 5, 3, 0)", {3, 0, 1, 0, 0.5}},
        VectorCase{"Dist2Line(0, 0, 0, 10, 0, 0, -4, 3, 0)", {5, -0.8, 0.6, 0, -0.4}},
        VectorCase{"Dist2Line(0, 0, 0, 10, 0, 0, 14, 0, 3)", {5, 0.8, 0, 0.6, 1.4}},
        VectorCase{"Dist2Line(1, 1, 1, 1, 1, 1, 1, 4, 5)", {5, 0, 0.6, 0.8, 0}},   // a segment of no length
        VectorCase{"Dist2Line(0, 0, 0, 10, 0, 0, 5, 0, 0)", {0, 0, 0, 0, 0.5}},    // P on the segment
        VectorCase{"RotateVector(1, 0, 0, 0, PI / 2, 0)", {0, 0, 1}},
        VectorCase{"RotateVector(0, 1, 0, PI / 2, 0, 0)", {0, 0, -1}},
        VectorCase{"RotateVector(1, 0, 0, 0, 0, PI / 2)", {0, -1, 0}},
        VectorCase{"RotateVector(0, 1, 0, 0, 0, PI / 2)", {1, 0, 0}},
        VectorCase{"RotateVector(0, 0, 1, 0, PI / 2, 0)", {-1, 0, 0}},
        // Quarter turns in pairs: about z, then x, then y (each pair gives another vector the
        // other way round).
        VectorCase{"RotateVector(1, 0, 0, PI / 2, PI / 2, 0)", {0, 0, 1}},
        VectorCase{"RotateVector(0, 0, 1, PI / 2, PI / 2, 0)", {0, 1, 0}},
        VectorCase{"RotateVector(0, 1, 0, PI / 2, 0, PI / 2)", {1, 0, 0}},
        VectorCase{"RotateVector(0, 1, 0, 0, PI / 2, PI / 2)", {0, 0, 1}},
        VectorCase{"RotateVector(1, 0, 0, PI / 2, PI / 2, PI / 2)", {-1, 0, 0}}),
    [](const ::testing::TestParamInfo<VectorCase>& info) { return testsupport::TestName(info.param.call); });

// This test has no fixture, so the state is closed by hand at the end. A table argument fails the
// call, while the strings '3' and '4' convert to numbers and give a length of 5.
TEST(VectorFunctionArguments, ANonNumberRaisesTheArgumentError) {
    lua_State* L = NewVectorState();
    EXPECT_EQ(scripttest::CallResults(L, "AddVectors(1, {}, 3)"), "error");
    EXPECT_EQ(scripttest::CallResults(L, "VectorLength('3', '4')"), "5");   // numeric strings convert
    lua_close(L);
}

}  // namespace
