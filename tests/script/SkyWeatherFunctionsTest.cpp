/*
 * Drives the sky dome, weather, debris-triangle and day/night-coverage script functions through
 * the fixture's Lua state. The tests check both what each call answers and what it changes in the
 * engine. Table suites give each command one CommandCase row, compared against CallResults text,
 * while the TEST_F cases follow one object through a run of calls. Objects a script inserts come
 * back to Lua as numbers, and Global turns such a global back into the C++ object. Weather and the
 * inserts act only once LoadEmptyLevel has made a level.
 */
#include <gtest/gtest.h>

#include <string>

#include "ScriptFunctionsFixture.h"
#include "content/textures/vyxTextureStages.h"
#include "engine/vyxLevel.h"
#include "environment/sky/vyxDayNightCoverage.h"
#include "environment/sky/vyxMovableTris.h"
#include "environment/sky/vyxSkyDome.h"
#include "environment/sky/vyxWeather.h"

namespace {

using scripttest::ScriptFunctions;

// The live object a Lua global's handle names.
template <typename T>
T* Global(lua_State* L, const char* name) {
    lua_getglobal(L, name);
    // The handle travels as a Lua number and is cast back to an integer; dynamic_cast then gives
    // null when the object is not a T, so callers assert non-null before use.
    const auto handle = static_cast<std::uintptr_t>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return dynamic_cast<T*>(CEngine::HandleToObject(handle));
}

// One table row: name becomes the test's suffix through the instantiation's lambda, call is the
// Lua expression, and results is the CallResults text expected, with "error" for a raised error.
struct CommandCase {
    const char* name;
    const char* call;
    const char* results;
};

// gtest finds this by argument lookup and prints a failing row as its Lua call rather than as the
// struct's bytes.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.call; }

class SkyDomeCommands : public ScriptFunctions, public ::testing::WithParamInterface<CommandCase> {};

// 'on' and 'ENABLE' both answer 1, so command words ignore case; a fresh engine reports hour 12;
// an unknown command or planets word answers 0, while a missing hours value or last axis number
// raises an error.
INSTANTIATE_TEST_SUITE_P(
    Table, SkyDomeCommands,
    ::testing::Values(CommandCase{"On", "SkyDome('on')", "1"}, CommandCase{"Enable", "SkyDome('ENABLE')", "1"},
                      CommandCase{"Off", "SkyDome('off')", "1"}, CommandCase{"Time", "SkyDome('time', 25)", "1"},
                      CommandCase{"GetTime", "SkyDome('get_time')", "12"},
                      CommandCase{"SunSize", "SkyDome('sunsize', 40)", "1"},
                      CommandCase{"DispOff", "SkyDome('disp_off')", "1"},
                      CommandCase{"AddPlanet", "SkyDome('planets', 'ADD', 'moon', 2, 5, 90, 0.1, 0, 1, 0)", "1"},
                      CommandCase{"ClearPlanets", "SkyDome('planets', 'clear')", "1"},
                      CommandCase{"UnknownPlanetWord", "SkyDome('planets', 'spin')", "0"},
                      CommandCase{"Unknown", "SkyDome('sunrise')", "0"},
                      CommandCase{"TimeWithoutHours", "SkyDome('time')", "error"},
                      CommandCase{"PlanetWithoutAxis", "SkyDome('planets', 'add', 'moon', 2, 5, 90, 0.1, 0, 1)",
                                  "error"},
                      CommandCase{"NoCommand", "SkyDome()", "error"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(SkyDomeCommands, AnswerAsTheirTableSays) { EXPECT_EQ(Call(GetParam().call), GetParam().results); }

TEST_F(ScriptFunctions, SkyDomeCommandsChangeTheSky) {
    CSkyDome* sky = engine->GetSkyDome();
    Call("SkyDome('on')");
    EXPECT_TRUE(engine->IsSkyEnabled());
    // Hour -1 reads back as 23, so the hour wraps round the day rather than stopping at 0.
    Call("SkyDome('time', -1)");
    EXPECT_EQ(Call("SkyDome('get_time')"), "23");
    Call("SkyDome('sunsize', 40)");
    EXPECT_FLOAT_EQ(sky->GetSunSize(), 40.0f);
    Call("SkyDome('disp_off')");
    EXPECT_FALSE(sky->IsRenderable());
    Call("SkyDome('disp_on')");
    EXPECT_TRUE(sky->IsRenderable());
    // With -20 in fifth place the planet gets a negative spin rate, and the all-zero last three
    // numbers still give an axis whose y is 1.
    Call("SkyDome('planets', 'add', 'moon', 2, -20, 90, 0.1, 0, 0, 0)");
    ASSERT_EQ(sky->GetPlanets().size(), 1u);
    EXPECT_LT(sky->GetPlanets()[0].spinRate, 0.0f);
    EXPECT_FLOAT_EQ(sky->GetPlanets()[0].axis.y, 1.0f);
    Call("SkyDome('planets', 'clear')");
    EXPECT_TRUE(sky->GetPlanets().empty());
    Call("SkyDome('off')");
    EXPECT_FALSE(engine->IsSkyEnabled());
}

// No 'on' comes first: 'color' still answers four numbers, the fourth above 0.9 at hour 15 and
// below 0.05 at hour 3, none negative.
TEST_F(ScriptFunctions, SkyDomeColourGivesFourNumbersEvenWithTheSkyOff) {
    Call("SkyDome('time', 15)");
    const std::vector<double> noon = scripttest::CallNumbers(State(), "SkyDome('color')");
    ASSERT_EQ(noon.size(), 4u);
    EXPECT_GT(noon[3], 0.9);
    Call("SkyDome('time', 3)");
    const std::vector<double> night = scripttest::CallNumbers(State(), "SkyDome('color')");
    ASSERT_EQ(night.size(), 4u);
    for (double c : night) EXPECT_GE(c, 0.0);
    EXPECT_LT(night[3], 0.05);
}

// Before any level exists the engine has no weather object, and the call answers 0 instead of
// raising.
TEST_F(ScriptFunctions, WeatherAnswersZeroUntilALevelMadeIt) {
    EXPECT_EQ(Call("Weather('storm', 0)"), "0");
    EXPECT_EQ(engine->GetWeather(), nullptr);
}

class WeatherCommands : public ScriptFunctions, public ::testing::WithParamInterface<CommandCase> {
protected:
    // The base SetUp makes the engine first; loading the level afterwards creates the weather
    // object each row talks to.
    void SetUp() override {
        ScriptFunctions::SetUp();
        engine->LoadEmptyLevel("sea");
    }
};

// Switch words answer 0, a change of kind answers 1 even with a negative length, an unknown kind
// answers 0, and a kind without length or rain without a count raises an error.
INSTANTIATE_TEST_SUITE_P(
    Table, WeatherCommands,
    ::testing::Values(CommandCase{"On", "Weather('on')", "0"}, CommandCase{"Rain", "Weather('rain', 50)", "0"},
                      CommandCase{"DispOff", "Weather('DISP_OFF')", "0"},
                      CommandCase{"Storm", "Weather('storm', 3)", "1"},
                      CommandCase{"FineIsCurrent", "Weather('fine', 5)", "1"},
                      CommandCase{"NegativeLength", "Weather('overcast', -1)", "1"},
                      CommandCase{"Unknown", "Weather('snow', 1)", "0"},
                      CommandCase{"KindWithoutLength", "Weather('cloudy')", "error"},
                      CommandCase{"RainWithoutCount", "Weather('rain')", "error"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(WeatherCommands, AnswerAsTheirTableSays) { EXPECT_EQ(Call(GetParam().call), GetParam().results); }

TEST_F(ScriptFunctions, WeatherCommandsChangeTheWeather) {
    engine->LoadEmptyLevel("sea");
    CWeather* weather = engine->GetWeather();
    ASSERT_NE(weather, nullptr);
    Call("Weather('on')");
    EXPECT_TRUE(engine->IsWeatherEnabled());
    // 50.7 becomes 50 drops: the count is cut to a whole number.
    Call("Weather('rain', 50.7)");
    EXPECT_EQ(weather->GetMaxDrops(), 50);
    Call("Weather('disp_off')");
    EXPECT_FALSE(weather->IsRenderable());
    Call("Weather('disp_on')");
    EXPECT_TRUE(weather->IsRenderable());
    // A storm of length 0 does not hold up the fine change that follows.
    EXPECT_EQ(Call("Weather('storm', 0)"), "1");
    EXPECT_EQ(Call("Weather('fine', 5)"), "1");
    EXPECT_EQ(Call("Weather('cloudy', 5)"), "0") << "a change that runs refuses the next";
    EXPECT_EQ(weather->GetKind(), CWeather::FINE);
    Call("Weather('off')");
    EXPECT_FALSE(engine->IsWeatherEnabled());
}

// With no level, each insert answers 0 and writes its own line to log.txt in the fixture's
// temporary folder.
TEST_F(ScriptFunctions, InsertsWithoutALevelLogAndGiveZero) {
    EXPECT_EQ(Call("InsertMovableTris()"), "0");
    EXPECT_EQ(Call("InsertDayNightCoverage(0, 0, 0, 10, 10, 10)"), "0");
    const std::string log = dir.Read("log.txt");
    EXPECT_NE(log.find("Can't insert movable tris in NULL level"), std::string::npos);
    EXPECT_NE(log.find("Can't insert terrain in NULL level"), std::string::npos);
}

TEST_F(ScriptFunctions, DebrisJoinsTheLevelAndTakesTriangles) {
    engine->LoadEmptyLevel("sea");
    engine->SwitchLevel("sea");
    for (const char* name : {"Material[crate] - [0]", "Material[crate] - [1]"})
        ASSERT_TRUE(engine->AddLevelMaterial(new CTextureStages(), engine->GetLevel(), name));
    ASSERT_EQ(Run("debris = InsertMovableTris()"), 0);
    auto* debris = Global<CMovableTris>(State(), "debris");
    ASSERT_NE(debris, nullptr);
    EXPECT_TRUE(engine->GetLevel()->Contains(debris));
    // After 'ADD' come three vertices of three numbers each, then lifetime 2, material 1 and
    // velocity (0, 50, 0); the answer is the triangle count, here 1.
    EXPECT_EQ(Call("Fnc(debris, 'ADD', 0, 0, 0, 10, 0, 0, 0, 0, 10, 2, 1, 0, 50, 0)"), "1");
    ASSERT_EQ(debris->GetCount(), 1u);
    const CDebrisTriangle& t = debris->GetTriangles().front();
    EXPECT_EQ(t.lifetime, 2.0f);
    EXPECT_EQ(t.material, 1);
    EXPECT_EQ(t.velocity.y, 50.0f);
    // The edges (10,0,0) and (0,0,10) from the first vertex have cross product (0,-100,0), so the
    // unit normal has ny -1.
    EXPECT_FLOAT_EQ(t.vertices[0].ny, -1.0f);
    // A material given by its level name resolves to its index, 0 here.
    EXPECT_EQ(Call("Fnc(debris, 'add', 0, 0, 0, 10, 0, 0, 0, 0, 10, 2, 'Material[crate] - [0]', 0, 0, 0)"), "2");
    EXPECT_EQ(debris->GetTriangles().back().material, 0);
    // Too few numbers raise an error; an unknown command answers nothing.
    EXPECT_EQ(Call("Fnc(debris, 'add', 0, 0, 0)"), "error");
    EXPECT_EQ(Call("Fnc(debris, 'other')"), "");
}

// A triangle whose material names no material of the current level would draw as none at all: it is
// refused with one line naming the material.
TEST_F(ScriptFunctions, DebrisOfNoLevelMaterialIsRefusedWithALine) {
    engine->LoadEmptyLevel("sea");
    engine->SwitchLevel("sea");
    ASSERT_TRUE(engine->AddLevelMaterial(new CTextureStages(), engine->GetLevel(), "Material[crate] - [0]"));
    ASSERT_EQ(Run("debris = InsertMovableTris()"), 0);
    // Each row replaces the material argument: names keep their case, so the lower-case name is
    // refused; indexes outside the level's one material are refused; '0, 0/0' keeps material 0 but
    // makes the velocity's x NaN.
    const struct {
        const char* material;
        const char* line;
    } cases[] = {
        {"'nomat'", "CMovableTris: a triangle of material \"nomat\" was refused"},
        {"'material[crate] - [0]'", "CMovableTris: a triangle of material \"material[crate] - [0]\" was refused"},
        {"9999", "CMovableTris: a triangle of material 9999 was refused"},
        {"1", "CMovableTris: a triangle of material 1 was refused"},
        {"-1", "CMovableTris: a triangle of material -1 was refused"},
        {"-2", "CMovableTris: a triangle of material -2 was refused"},
        {"0, 0/0", "CMovableTris: a triangle with numbers that are not finite was refused"},
    };
    for (const auto& c : cases) {
        // The log's length before the call lets substr(logged) hold only this call's output,
        // proving one line per refusal; the answer is the count, still 0.
        const size_t logged = dir.Read("log.txt").size();
        EXPECT_EQ(Call(std::string("Fnc(debris, 'add', 0, 0, 0, 10, 0, 0, 0, 0, 10, 2, ") + c.material + ", 0, 0, 0)"),
                  "0")
            << c.material;
        EXPECT_EQ(dir.Read("log.txt").substr(logged), std::string(c.line) + "\n") << c.material;
    }
    EXPECT_EQ(Call("Fnc(debris, 'add', 0, 0, 0, 10, 0, 0, 0, 0, 10, 2, 0, 0, 0, 0)"), "1");
    // The level that held the materials is gone: nothing names one.
    engine->LoadEmptyLevel("shore");
    engine->SwitchLevel("shore");
    // The answer stays 1 because it is the count and this triangle was refused: on 'shore' index 0
    // names no material.
    EXPECT_EQ(Call("Fnc(debris, 'add', 0, 0, 0, 10, 0, 0, 0, 0, 10, 2, 0, 0, 0, 0)"), "1");
    EXPECT_NE(dir.Read("log.txt").find("CMovableTris: a triangle of material 0 was refused"), std::string::npos);
}

TEST_F(ScriptFunctions, CoverageAnswersItsQueries) {
    engine->LoadEmptyLevel("sea");
    engine->SwitchLevel("sea");
    ASSERT_EQ(Run("box = InsertDayNightCoverage(100, 0, 0, 1100, 10, 500)"), 0);
    auto* box = Global<CDayNightCoverage>(State(), "box");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetMin().x, 100.0f);
    EXPECT_EQ(box->GetMax().z, 500.0f);
    // LocalTime answers two numbers with a position or without one; 'localtime' and 'gettime' show
    // command names ignore case.
    EXPECT_EQ(Call("Fnc(box, 'LocalTime', 1000, 5, 6)"), "4 2");
    EXPECT_EQ(Call("Fnc(box, 'localtime')"), "4 1");
    EXPECT_EQ(Call("Fnc(box, 'SetTime', 80)"), "");
    EXPECT_EQ(Call("Fnc(box, 'GetTime')"), "80");
    Call("Fnc(box, 'Additive', 1)");
    EXPECT_TRUE(box->IsAdditive());
    Call("Fnc(box, 'Animate', 0)");
    box->Update(engine.get());
    EXPECT_EQ(Call("Fnc(box, 'gettime')"), "80");
    // 'Texture' without its argument raises an error, as does a missing command, while an unknown
    // command answers nothing.
    EXPECT_EQ(Call("Fnc(box, 'Texture')"), "error");
    EXPECT_EQ(Call("Fnc(box)"), "error");
    EXPECT_EQ(Call("Fnc(box, 'sunrise')"), "");
}

}  // namespace
