// The Water dispatcher as the game's scripts call it: the exact "level" query, the level setter, the
// switches, the ocean's set-up with its bounds, ripples and the surface queries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/vyxLog.h"
#include "environment/water/vyxOceanChoppy.h"
#include "environment/water/vyxRippleGrid.h"
#include "environment/water/vyxWater.h"
#include "script/ScriptFunctionsFixture.h"

namespace {

// The fixture loads and switches to an empty level "sea" and takes its water. Log lines are
// collected into log, and TearDown removes the sink so that no line is written into a vector of a
// finished test.
class WaterFunction : public scripttest::ScriptFunctions {
protected:
    void SetUp() override {
        ScriptFunctions::SetUp();
        engine->LoadEmptyLevel("sea");
        engine->SwitchLevel("sea");
        water = engine->GetWater();
        ASSERT_NE(water, nullptr);
        vyxLib::SetLogSink([this](const std::string& line) { log.push_back(line); });
    }
    void TearDown() override { vyxLib::SetLogSink(nullptr); }
    // Valid only after an init has made the ocean.
    std::uint32_t Columns() const { return water->GetOcean()->GetColumns(); }

    CWater* water = nullptr;
    std::vector<std::string> log;
};

// The setup chunk runs first, and then the call's results, joined as text, must equal expected.
struct WaterCall {
    const char* name;
    const char* setup;
    const char* call;
    const char* expected;
};
void PrintTo(const WaterCall& c, std::ostream* os) { *os << c.name; }

class WaterCalls : public WaterFunction, public ::testing::WithParamInterface<WaterCall> {};

TEST_P(WaterCalls, GiveTheirResults) {
    const WaterCall& c = GetParam();
    ASSERT_EQ(Run(c.setup), 0) << c.setup;
    EXPECT_EQ(Call(c.call), c.expected) << c.call;
}

// The case of the command word picks the action. 'level' with two coordinates queries the surface,
// while 'Level' or 'LeVeL' with one number sets the level and gives 1. A lowercase 'level' with no
// number is an error.
INSTANTIATE_TEST_SUITE_P(
    Commands, WaterCalls,
    ::testing::Values(
        WaterCall{"LevelQueriesTheFlatLevelBeforeInit", "", "Water('level', 100, 200)", "0"},
        WaterCall{"CapitalLevelSetsTheLevel", "", "Water('Level', 5)", "1"},
        WaterCall{"TheQuerySeesTheSetLevel", "Water('LeVeL', -12.5)", "Water('level', 100, 200)", "-12.5"},
        WaterCall{"SettingWithoutANumberIsAnError", "", "Water('LEVEL')", "error"},
        WaterCall{"TheCommandIsRequired", "", "Water()", "error"},
        WaterCall{"EnableIgnoresCaseAndGivesZero", "", "Water('ENABLE')", "0"},
        WaterCall{"AnUnknownWordGivesZero", "", "Water('splash', 1)", "0"},
        WaterCall{"BelowIsZeroAboveWater", "", "Water('below')", "0"},
        WaterCall{"InitGivesZero", "", "Water('init', 3)", "0"},
        WaterCall{"IndWithoutCacheUsesThePosition", "Water('init', 3)", "Water('ind', -1000, -2000)", "0 -8"},
        WaterCall{"IndWithCacheNamesAVertex", "Water('init', 3, 0, 0.0008, 30, 10, 100, 100, 300, 300, 1)",
                 "Water('ind', 0, 0)", "4 4"},
        WaterCall{"DropWithoutRipplesIsIgnored", "Water('init', 3)", "Water('drop', 4, 4)", "0"},
        WaterCall{"TheQueryAfterInitReadsTheSurface", "Water('Level', 77) Water('init', 3, -40, 0)",
                 "Water('level', 10, 10)", "0"}),
    [](const ::testing::TestParamInfo<WaterCall>& info) { return std::string(info.param.name); });

// Once the level has no water, every call gives 0, including a call that names no command, which
// otherwise is an error.
TEST_F(WaterFunction, WithoutALevelEveryCallGivesZero) {
    engine->SwitchLevel("nowhere");
    ASSERT_EQ(engine->GetWater(), nullptr);
    EXPECT_EQ(Call("Water('level', 1, 2)"), "0");
    EXPECT_EQ(Call("Water('Level', 3)"), "0");
    EXPECT_EQ(Call("Water()"), "0");
}

// Each line runs on the state the lines before it left.
TEST_F(WaterFunction, TheSwitchesFollowTheirCommandsInTurn) {
    // The steps run in order on one state. 'foam' without a number turns foam off and with 1 turns
    // it on, while 'infinite' with 0.5 counts as on. 'godrays' without a size turns god rays off
    // and keeps the size 512.
    struct Step {
        const char* code;
        bool renderable, updatable, foam, infinite, godRays;
        float godRaySize;
    };
    const Step steps[] = {
        {"", false, true, true, true, true, 1024.0f},   // a level's water starts hidden
        {"Water('enable')", true, true, true, true, true, 1024.0f},
        {"Water('OFF')", false, false, true, true, true, 1024.0f},
        {"Water('On')", true, true, true, true, true, 1024.0f},
        {"Water('disable')", false, false, true, true, true, 1024.0f},
        {"Water('foam') Water('infinite', 0)", false, false, false, false, true, 1024.0f},
        {"Water('FOAM', 1) Water('infinite', 0.5)", false, false, true, true, true, 1024.0f},
        {"Water('godrays', 1, 512)", false, false, true, true, true, 512.0f},
        {"Water('godrays')", false, false, true, true, false, 512.0f},   // without a size the size stays
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.code);
        ASSERT_EQ(Run(step.code), 0);
        EXPECT_EQ(water->IsRenderable(), step.renderable);
        EXPECT_EQ(water->IsUpdatable(), step.updatable);
        EXPECT_EQ(water->IsFoam(), step.foam);
        EXPECT_EQ(water->IsInfinite(), step.infinite);
        EXPECT_EQ(water->IsGodRays(), step.godRays);
        EXPECT_FLOAT_EQ(water->GetGodRaySize(), step.godRaySize);
    }
}

// After SetBelow(true) the query gives 1 instead of 0.
TEST_F(WaterFunction, BelowReportsTheCameraUnderTheSurface) {
    water->SetBelow(true);
    EXPECT_EQ(Call("Water('below')"), "1");
}

// The default ocean is a 32 by 32 grid, which gives 32 * 32 = 1024 vertices, and it has no ripple
// grid.
TEST_F(WaterFunction, InitWithoutArgumentsMakesTheDefaultOcean) {
    ASSERT_EQ(Run("Water('init')"), 0);
    ASSERT_NE(water->GetOcean(), nullptr);
    EXPECT_EQ(Columns(), 32u);
    EXPECT_EQ(water->GetOcean()->GetRows(), 32u);
    EXPECT_FLOAT_EQ(water->GetGridExtent(), 300.0f);
    EXPECT_FLOAT_EQ(water->GetWaveHeightRange(), 300.0f);
    EXPECT_FLOAT_EQ(water->GetCellSize(), 600.0f);
    EXPECT_EQ(water->GetRippleGrid(), nullptr);
    EXPECT_EQ(water->Vertices().size(), 1024u);
}

// The first init number n gives 2^n columns. 4.9 truncates to 4 and gives 16. Zero and negative
// values are raised to 1 and give 2, a huge value is held at 8 and gives 256, and ripples raise 1
// to 2, giving 4. Every case except the truncation logs "out of range".
struct BoundCase {
    const char* name;
    const char* call;
    std::uint32_t columns;
    bool logged;
};
void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }

class WaterInitBounds : public WaterFunction, public ::testing::WithParamInterface<BoundCase> {};

TEST_P(WaterInitBounds, HoldTheSizeWithALogLine) {
    const BoundCase& c = GetParam();
    ASSERT_EQ(Run(c.call), 0);
    EXPECT_EQ(Columns(), c.columns);
    bool logged = false;
    // Any captured line that contains the phrase counts, so the order and the number of log lines
    // do not matter.
    for (const std::string& line : log) logged |= line.find("out of range") != std::string::npos;
    EXPECT_EQ(logged, c.logged);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, WaterInitBounds,
    ::testing::Values(BoundCase{"ZeroBecomesOne", "Water('init', 0)", 2, true},
                      BoundCase{"NegativeBecomesOne", "Water('init', -7.9)", 2, true},
                      BoundCase{"FractionsTruncate", "Water('init', 4.9)", 16, false},
                      BoundCase{"HugeStopsAtEight", "Water('init', 1e12)", 256, true},
                      BoundCase{"RipplesNeedTwo", "Water('init', 1, -40, 0.0008, 30, 10, 100, 100, 300, 300, 0, 1)", 4, true}),
    [](const ::testing::TestParamInfo<BoundCase>& info) { return std::string(info.param.name); });

// Numbers that would turn the ocean to NaN (the sea gone, the level query NaN, every floating body
// sunk) are refused one by one, by name, and the last init's value (the default before the first)
// is used in their place; waves too large to compute refuse the whole init.
struct RefusalCase {
    // Each case holds an optional earlier init, the refused init, and a substring that the log
    // must contain.
    const char* name;
    const char* setup;
    const char* call;
    const char* logged;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class WaterInitRefusals : public WaterFunction, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(WaterInitRefusals, KeepTheSeaFinite) {
    const RefusalCase& c = GetParam();
    ASSERT_EQ(Run(c.setup), 0);
    ASSERT_EQ(Run(c.call), 0);
    bool logged = false;
    for (const std::string& line : log) logged |= line.find(c.logged) != std::string::npos;
    EXPECT_TRUE(logged) << c.logged;
    ASSERT_NE(water->GetOcean(), nullptr);
    // After a refusal the ocean must still exist with finite vertices, and level queries at three
    // points, one far from the origin, must parse to finite numbers.
    for (const Vector3D& v : water->Vertices()) ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    for (const char* query : {"Water('level', 0, 0)", "Water('level', 1234, -567)", "Water('level', -9000, 40)"}) {
        const std::string level = Call(query);
        EXPECT_TRUE(std::isfinite(std::strtod(level.c_str(), nullptr))) << query << " gave " << level;
    }
}

// A refused number is replaced by the previous init's value or by the default: amplitude 0.0008,
// patch 100, wind x 30, range and extent 300. After an init with 0.002, a refused amplitude keeps
// 0.002. The NaN cases match only a prefix of the log line.
INSTANTIATE_TEST_SUITE_P(
    Arguments, WaterInitRefusals,
    ::testing::Values(
        RefusalCase{"NegativeAmplitude", "", "Water('init', 4, -40, -0.5)", "Water: init amplitude -0.5 refused, 0.0008 kept"},
        RefusalCase{"TheLastAmplitudeIsKept", "Water('init', 4, -40, 0.002)", "Water('init', 4, -40, -1)",
                    "Water: init amplitude -1 refused, 0.002 kept"},
        RefusalCase{"ZeroPatchWidth", "", "Water('init', 4, -40, 0.0008, 30, 10, 0)", "Water: init patch width 0 refused, 100 kept"},
        RefusalCase{"NegativePatchDepth", "", "Water('init', 4, -40, 0.0008, 30, 10, 100, -5)",
                    "Water: init patch depth -5 refused, 100 kept"},
        RefusalCase{"NaNPatchWidth", "", "Water('init', 4, -40, 0.0008, 30, 10, 0/0)", "nan refused, 100 kept"},
        RefusalCase{"ZeroWaveHeightRange", "", "Water('init', 4, -40, 0.0008, 30, 10, 100, 100, 0)",
                    "Water: init wave height range 0 refused, 300 kept"},
        RefusalCase{"NegativeWaveHeightRange", "", "Water('init', 4, -40, 0.0008, 30, 10, 100, 100, -30)",
                    "Water: init wave height range -30 refused, 300 kept"},
        RefusalCase{"NaNWaveHeightRange", "", "Water('init', 4, -40, 0.0008, 30, 10, 100, 100, 0/0)",
                    "Water: init wave height range"},
        RefusalCase{"ZeroGridExtent", "", "Water('init', 4, -40, 0.0008, 30, 10, 100, 100, 300, 0)",
                    "Water: init grid extent 0 refused, 300 kept"},
        RefusalCase{"InfiniteWind", "", "Water('init', 4, -40, 0.0008, 1/0)", "Water: init wind x inf refused, 30 kept"},
        RefusalCase{"NaNChoppiness", "", "Water('init', 4, 0/0)", "Water: init choppiness"},
        RefusalCase{"WavesTooLarge", "Water('init', 4)", "Water('init', 4, -40, 1e38)", "too large to compute"},
        RefusalCase{"WavesFarTallerThanTheirRange", "Water('init', 4)", "Water('init', 4, -40, 1e30)",
                    "times their height range (at most 1000)"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// Within one init, a refused wave height range of -1 keeps 300 while the grid extent of 200 still
// applies. An amplitude of 3e38 refuses the whole init, so the same ocean with 16 columns stays.
// An amplitude of 0.08 is accepted and builds a new 32-column ocean.
TEST_F(WaterFunction, RefusedNumbersLeaveTheRestOfTheInitToRun) {
    ASSERT_EQ(Run("Water('init', 4, -40, 0.0008, 30, 10, 100, 100, -1, 200)"), 0);
    EXPECT_EQ(Columns(), 16u);
    EXPECT_FLOAT_EQ(water->GetWaveHeightRange(), 300.0f);
    EXPECT_FLOAT_EQ(water->GetGridExtent(), 200.0f);
    // Waves too large keep the ocean as it was.
    const COceanChoppy* ocean = water->GetOcean();
    ASSERT_EQ(Run("Water('init', 5, -40, 3e38)"), 0);
    EXPECT_EQ(water->GetOcean(), ocean);
    EXPECT_EQ(Columns(), 16u);
    // A stormy sea, its amplitude a hundred times the default's, is no such sea.
    ASSERT_EQ(Run("Water('init', 5, -40, 0.08, 60, 20, 100, 100, 30)"), 0);
    EXPECT_NE(water->GetOcean(), ocean);
    EXPECT_EQ(Columns(), 32u);
}

// The last init argument, 1, turns on a 32-cell ripple grid. A drop outside the grid is held
// inside it: 0, 1000 and -3 land at cells 1, 30 and 1, and 7.8 truncates to 7. Each drop raises
// its cell by 32 * 0.2.
TEST_F(WaterFunction, ADropIsHeldInsideTheRippleGrid) {
    ASSERT_EQ(Run("Water('init', 5, -40, 0.0008, 30, 10, 100, 100, 300, 300, 0, 1)"), 0);
    CRippleGrid* ripples = water->GetRippleGrid();
    ASSERT_NE(ripples, nullptr);
    ASSERT_EQ(ripples->GetSize(), 32u);
    EXPECT_FLOAT_EQ(ripples->GetHeight(1, 30), 0.0f);
    EXPECT_EQ(Call("Water('drop', 0, 1000)"), "0");
    EXPECT_FLOAT_EQ(ripples->GetHeight(1, 30), 32 * 0.2f);
    EXPECT_EQ(Call("Water('drop', 7.8, -3)"), "0");
    EXPECT_FLOAT_EQ(ripples->GetHeight(7, 1), 32 * 0.2f);
}

}  // namespace
