// The object functions called from Lua as the game's scripts call them: InsertObject end to end,
// then tables of calls per group with their results and effects.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ObjectScriptFixture.h"
#include "content/textures/vyxMaterial.h"
#include "engine/vyxIntersectInfo.h"
#include "engine/vyxMatrixObject.h"
#include "engine/vyxSphereContact.h"
#include "script/host/vyxScriptHost.h"
#include "script/vyxObjectFunctions.h"

namespace {

using scripttest::Case;
using scripttest::ObjectScriptFixture;


// Turns an object's Lua handle number into text so it can be pasted into a chunk.
std::string HandleText(const CEngineObject* object) { return std::to_string(vyxLib::ObjectToLua(object)); }

// Each test starts with two boats inserted in order, obj then other, so other is the last object
// in the level.
class ObjectFunctions : public ObjectScriptFixture {
protected:
    void SetUp() override {
        ObjectScriptFixture::SetUp();
        WriteModel("boat");
        ASSERT_EQ(Run("obj = InsertObject('boat')\nother = InsertObject('boat')"), 0);
        ASSERT_NE(Model("obj"), nullptr);
    }
    // The handle of the template, an engine object in the level without a placement.
    std::string TemplateHandle() { return HandleText(Model("obj")->GetTemplate()); }
};

// Compares all sixteen entries within 1e-4 and names the row and column of any miss.
void ExpectMatrixNear(const Matrix4D& expected, const Matrix4D& actual) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(expected(r, c), actual(r, c), 1e-4f) << "at " << r << "," << c;
}

// ---------------------------------------------------------------------------------------------
// InsertObject

// Counts the device resets it is given.
class ResetProbe : public CEngineObject {
public:
    bool OnEvict() override { return true; }
    bool OnReset(IDirect3DDevice8* device, CEngine*) override {
        // Adds one only when a device pointer arrives, so a reset with a null device leaves the
        // count at 0.
        resets += device != nullptr;
        return true;
    }
    bool Update(CEngine*) override { return true; }
    int Render(IDirect3DDevice8*, CEngine*) override { return 0; }
    int resets = 0;
};

// A bare engine has no device: the Reset call still runs without error, and the probe receives no
// device.
TEST(ObjectFunctionsWithoutDevice, ResetDoesNothing) {
    testsupport::TempDir dir;
    CEngine engine;
    // Registers the script functions once the engine exists, and the test then uses that engine
    // host's Lua state directly.
    vyxLib::RegisterScriptFunctions();
    ResetProbe probe;
    const std::string code = "Reset(" + HandleText(&probe) + ")";
    EXPECT_EQ(CLua4Compat::DoBuffer(engine.GetScriptHost()->GetLuaState(), code.data(), code.size(), "test"), 0);
    EXPECT_EQ(probe.resets, 0);
}

TEST(InsertObjectWithoutLevel, LogsAndReturnsZero) {
    testsupport::TempDir dir;
    CEngine engine;
    std::vector<std::string> log;
    // The sink collects every log line into the local vector.
    vyxLib::SetLogSink([&log](const std::string& line) { log.push_back(line); });
    vyxLib::RegisterScriptFunctions();
    lua_State* L = engine.GetScriptHost()->GetLuaState();
    const std::string code = "r = InsertObject('boat')";
    EXPECT_EQ(CLua4Compat::DoBuffer(L, code.data(), code.size(), "test"), 0);
    // The sink is cleared while log is still in scope, because the lambda holds a reference to it.
    vyxLib::SetLogSink(nullptr);
    // Without a level, InsertObject returns 0 and logs exactly one line.
    EXPECT_EQ(engine.GetScriptHost()->GetGlobalNumber("r"), 0.0);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "Can't insert object in NULL level");
}

// Two inserts of one template load it once, so template_OnLoad runs a single time with "fish". b's
// last argument sets its prefix to shark, so fish_InitialUpdate runs only for a.
TEST_F(ObjectFunctions, InsertObjectLoadsTheTemplateOnceAndQueuesAnOwnedObject) {
    WriteModel("fish");
    ASSERT_EQ(Run("loads = 0\nfunction template_OnLoad(name) loads = loads + 1; loaded = name end\n"
                  "inits = 0\nfunction fish_InitialUpdate(o) inits = inits + 1 end\n"
                  "updates = 0\nfunction fish_Update(o) updates = updates + 1 end\n"
                  "a = InsertObject('fish')\nb = InsertObject('fish', 1, 2, 3, 0, 1.5707963, 0, 2, 2, 2, 'shark')"),
              0);
    EXPECT_EQ(Number("loads"), 1.0);
    EXPECT_EQ(Results("loaded"), "fish");
    EXPECT_EQ(Number("inits"), 1.0);   // b is a shark by then
    CPMObject* a = Model("a");
    CPMObject* b = Model("b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->GetScriptPrefix(), "fish");
    EXPECT_EQ(b->GetScriptPrefix(), "shark");
    // a points at the engine's shared "fish" template.
    EXPECT_EQ(a->GetTemplate(), engine->Templates().at("fish").get());

    // Both are in the level's list at once, owned by it.
    int owned = 0;
    // Counts the entries that are a or b and marked owned, so 2 means both are queued and owned at
    // once.
    for (const CLevel::SEntry& e : level->Objects()) owned += (e.object == a || e.object == b) && e.owned;
    EXPECT_EQ(owned, 2);

    // Animation 0 at frame 0, with no frame before it.
    EXPECT_EQ(Results("GetAnimationID(a), GetFrame(a), GetPrevFrame(a)"), "0,0,-1");
    // Only the template's defaults: at the origin, unrotated, scale 1.
    ExpectMatrixNear(Matrix4D(1.0f), *a->GetWorldMatrix());
    // b's position comes from the second to fourth InsertObject arguments.
    EXPECT_EQ(Results("GetPosition(b)"), "1,2,3");
    ASSERT_EQ(Run("sx, sy, sz = GetScale(b)"), 0);
    for (const char* s : {"sx", "sy", "sz"}) EXPECT_NEAR(Number(s), 2.0, 1e-5);
    // About Y by a quarter turn, in place on the rows: x goes to z.
    ASSERT_EQ(Run("dx, dy, dz = TransDir(b, 1, 0, 0)"), 0);
    EXPECT_NEAR(Number("dx"), 0.0, 1e-4);
    // The scale of 2 makes the turned direction's z component 2.
    EXPECT_NEAR(Number("dz"), 2.0, 1e-4);

    EXPECT_EQ(Number("updates"), 0.0);
    // Update functions run on an engine update, not on insertion.
    engine->Update(engine.get());
    EXPECT_EQ(Number("updates"), 1.0);   // a's update; b calls shark_Update
}

// A template first used in the level on screen is made ready as it joins: its environment-mapped
// batches draw from the first frame, not only after the next level switch.
TEST_F(ObjectFunctions, ATemplateFirstUsedInTheShownLevelIsReadyAtOnce) {
    // hull gets an environment map name before the fish template exists, so its batches can only
    // take it up during the insert.
    engine->GetMaterial("hull")->envMapName = "sky";
    WriteModel("fish");
    ASSERT_EQ(Run("a = InsertObject('fish')"), 0);
    ASSERT_NE(Model("a"), nullptr);
    EXPECT_TRUE(Model("a")->GetTemplate()->HasEnvMappedBatches());
}

// The prefix 'whale' from the last argument is set before InitialUpdate runs, so
// whale_InitialUpdate is the one called rather than boat_InitialUpdate.
TEST_F(ObjectFunctions, InsertObjectPrefixFromTheScriptIsSetBeforeInitialUpdate) {
    ASSERT_EQ(Run("seen = ''\nfunction whale_InitialUpdate(o) seen = 'whale' end\n"
                  "function boat_InitialUpdate(o) seen = 'boat' end\n"
                  "w = InsertObject('boat', 0, 0, 0, 0, 0, 0, 1, 1, 1, 'whale')"),
              0);
    EXPECT_EQ(Results("seen"), "whale");
}

TEST_F(ObjectFunctions, InsertObjectFailuresAndArgumentErrors) {
    // The warning names the script line that asked (a tail call leaves none to name).
    EXPECT_EQ(Results("InsertObject('missing')"), "");
    EXPECT_TRUE(Logged("Warning: Can't load template [missing], asked for by InsertObject"));
    EXPECT_EQ(Run("\nn = getn({ InsertObject('missing') })"), 0);
    EXPECT_TRUE(Logged("Warning: Can't load template [missing], asked for by InsertObject at [string \"test\"]:2"));
    // A script's text reaches the log as it is, never as a format.
    EXPECT_EQ(Results("InsertObject('odd%s%n%d')"), "");
    EXPECT_TRUE(Logged("Warning: Can't load template [odd%s%n%d], asked for by InsertObject"));
    // A missing or non-string template name raises a Lua error, and so does Object without a
    // command.
    EXPECT_NE(Run("InsertObject()"), 0);
    EXPECT_NE(Run("InsertObject({})"), 0);
    EXPECT_NE(Run("Object(obj)"), 0);
    EXPECT_NE(Run("Object(0)"), 0);   // the command is required even without an object
}

// ---------------------------------------------------------------------------------------------
// Lookup, flags, names and properties

TEST_F(ObjectFunctions, ResetRebuildsOnTheEnginesDevice) {
    // The fixture's engine has a device, so Reset passes it to OnReset once. Reset(0) reaches no
    // object.
    ResetProbe probe;
    ASSERT_EQ(Run("Reset(" + HandleText(&probe) + ")\nReset(0)"), 0);
    EXPECT_EQ(probe.resets, 1);
}

TEST_F(ObjectFunctions, LookupAndCounting) {
    // The count is read from the level, so the expectation covers whatever the level held besides
    // the two boats.
    const std::string count = std::to_string(level->GetObjectCount());
    // Indices truncate toward zero, so -0.5 reads index 0, while -1, the count itself and 1e300
    // fall outside and return 0. SameObjects returns 1 only for one live handle given twice, and 0
    // or an unknown number gives 0. FindObject follows the current name, so the old name returns 0
    // after a rename.
    RunCases({
        {"", "NumObjects()", count.c_str()},
        {"", "ObjectAtIdx(-1)", "0"},
        {"", "ObjectAtIdx(NumObjects())", "0"},
        {"", "ObjectAtIdx(NumObjects() - 1) == other", "true"},
        {"", "ObjectAtIdx(-0.5) == ObjectAtIdx(0)", "true"},   // truncated toward zero
        {"", "ObjectAtIdx(1e300)", "0"},
        {"", "ObjectAtIdx(0) ~= 0", "true"},
        {"", "SameObjects(obj, obj)", "1"},
        {"", "SameObjects(obj, other)", "0"},
        {"", "SameObjects(0, 0)", "0"},
        {"", "SameObjects(12345, 12345)", "0"},
        {"", "ClassID(obj)", "0"},
        {"", "ClassID(0)", ""},
        {"SetName(obj, 'Ketch')", "FindObject('Ketch') == obj", "true"},
        {"", "FindObject('')", "0"},
        {"", "FindObject()", "0"},
        {"SetName(obj, 'Yawl')", "FindObject('Ketch')", "0"},
        {"", "FindObject('Yawl') == obj", "true"},
    });
}

TEST_F(ObjectFunctions, FlagSwitchesTruncateOrCompare) {
    // Setters truncate toward zero and switch on for any nonzero integer: 0.5 and -0.9 give 0,
    // while -1, 2 and -3 give 1. SetRenderable with no value makes GetVisible read 1, and
    // SetUpdateFunction without a name clears the name.
    RunCases({
        {"SetRenderable(obj, 0.5)", "GetRenderable(obj)", "0"},   // integer not 0: 0.5 is 0
        {"SetRenderable(obj, -1)", "GetRenderable(obj)", "1"},
        {"SetRenderable(obj, 0)", "GetVisible(obj)", "0"},
        {"SetRenderable(obj)", "GetVisible(obj)", "1"},
        {"SetUpdatable(obj, -0.9)", "GetUpdatable(obj)", "0"},
        {"SetUpdatable(obj, 2)", "GetUpdatable(obj)", "1"},
        {"SetSupportPauseMode(obj, -3)", "IsSupportPauseMode(obj)", "1"},
        {"SetSupportPauseMode(obj, 0)", "IsSupportPauseMode(obj)", "0"},
        {"SetUpdateFunction(obj, 'ship')", "GetUpdateFunction(obj)", "ship"},
        {"SetUpdateFunction(obj)", "GetUpdateFunction(obj)", ""},
        // Absent, zero, unknown and stale handles do nothing and return nothing.
        {"SetRenderable(0, 0)", "GetRenderable(0)", ""},
        {"SetRenderable(12345, 0)", "GetRenderable(12345)", ""},
        {"", "GetName()", ""},
        {"", "IsSupportPauseMode(0.5)", ""},
    });
    // Every setter above named obj, so other keeps its renderable flag.
    EXPECT_TRUE(Model("other")->IsRenderable());
}

TEST_F(ObjectFunctions, NumbersStringsAndVectors) {
    // Lowercase 'health' reads and writes the object's health field, which starts at 100. 'Health'
    // goes to the number map, so writing it leaves health at 42. A nil name stores under "arg",
    // and SetString with no arguments stores a value read back as "value". 'NAME' is only a map
    // entry, while lowercase 'name' reaches the object's name that FindObject uses. SetVector
    // stores three numbers as text with six decimals, and GetVector parses them back, reading 0
    // for everything after the first number of '4 x 9'.
    RunCases({
        {"", "GetNumber(obj, 'health')", "100"},
        {"", "GetNumber(obj, 'Health')", "0"},   // the map entry, not the health field
        {"SetNumber(obj, 'health', 42)", "GetNumber(obj, 'health')", "42"},
        {"SetNumber(obj, 'Health', 7)", "GetNumber(obj, 'health')", "42"},
        {"SetNumber(obj, nil, 2.5)", "GetNumber(obj)", "2.5"},   // name "arg"
        {"SetString(obj, 'NAME', 'Ketch')", "GetName(obj)", "Ketch"},
        {"SetName(obj, 'Yawl')", "GetString(obj, 'NAME')", "Ketch"},   // the map entry
        {"", "GetString(obj, 'name')", "Yawl"},                       // the object's name
        {"", "FindObject('Yawl') == obj", "true"},
        {"", "GetString(obj, 'colour')", ""},
        {"SetString(obj)", "GetString(obj)", "value"},
        {"SetVector(obj, 'v', 1, -2.5, 3)", "GetString(obj, 'v')", "1.000000 -2.500000 3.000000"},
        {"", "GetVector(obj, 'v')", "1,-2.5,3"},
        {"", "GetVector(obj, 'never')", "0,0,0"},
        {"SetString(obj, 'half', '4 x 9')", "GetVector(obj, 'half')", "4,0,0"},
        {"", "GetVector(0, 'v')", ""},
    });
    CPMObject* object = Model("obj");
    // GetVector on an absent name creates an empty string entry while it reads.
    EXPECT_EQ(object->StringProperties().count("never"), 1u);   // left behind, empty
    // The map's "Health" holds 7, while the health field holds 42.
    EXPECT_EQ(object->NumberProperties().count("Health"), 1u);
    EXPECT_FLOAT_EQ(object->GetHealth(), 42.0f);
}

TEST_F(ObjectFunctions, SetVectorTextStaysWithinItsBound) {
    // 3e38 printed with six decimals makes each number dozens of digits long, and the stored text
    // is cut to 127 characters. 1e300 does not fit a float and prints as inf.
    ASSERT_EQ(Run("SetVector(obj, 'big', 3e38, -3e38, 3e38)\nSetVector(obj, 'inf', 1e300, 0, 0)"), 0);
    const std::string& big = Model("obj")->StringProperties().at("big");
    EXPECT_EQ(big.size(), 127u);
    // The stored text begins with the first number's digits.
    EXPECT_EQ(big.rfind("300000000", 0), 0u);
    EXPECT_EQ(Model("obj")->StringProperties().at("inf"), "inf 0.000000 0.000000");
}

// ---------------------------------------------------------------------------------------------
// Placement and hierarchy

TEST_F(ObjectFunctions, PositionScaleAndTheClipboard) {
    const std::string tmpl = TemplateHandle();
    // CopyTrans(0) leaves the clipboard as it was, so pasting again puts 5,6,7 back over 9,9,9.
    // SetPosition with no values moves obj to the origin, and the scale survives changes of
    // position.
    RunCases({
        {"SetPosition(obj, 1, 2, 3)", "GetPosition(obj)", "1,2,3"},
        {"SetScale(obj, 2, 4, 8)", "GetScale(obj)", "2,4,8"},
        {"", "GetPosition(obj)", "1,2,3"},
        {"SetPosition(obj)", "GetPosition(obj)", "0,0,0"},
        {"", "GetScale(0)", ""},
        {"", "GetEulerRotation(obj, 1, 2, 3)", ""},
        {"SetPosition(obj, 5, 6, 7)\nCopyTrans(obj)\nPasteTrans(other)", "GetPosition(other)", "5,6,7"},
        {"", "GetScale(other)", "2,4,8"},
        {"SetPosition(other, 9, 9, 9)\nCopyTrans(0)\nPasteTrans(other)", "GetPosition(other)", "5,6,7"},
    });
    // An object without a placement copies the identity.
    ASSERT_EQ(Run("CopyTrans(" + tmpl + ")\nPasteTrans(other)"), 0);
    ExpectMatrixNear(Matrix4D(1.0f), *Model("other")->GetWorldMatrix());
    // The template has no placement, so GetPosition on it returns nothing.
    EXPECT_EQ(Results("GetPosition(" + tmpl + ")"), "");
}

TEST_F(ObjectFunctions, SetEulerRotationWithoutSwitchesKeepsScaleAndPosition) {
    ASSERT_EQ(Run("SetScale(obj, 2, 3, 4)\nSetPosition(obj, 1, 2, 3)\nSetEulerRotation(obj, 0.3, 1, -0.7)"), 0);
    // An entry off the diagonal that is larger than 0.1 shows that a rotation was applied.
    EXPECT_GT(std::fabs((*Model("obj")->GetWorldMatrix())(0, 2)), 0.1f);   // rotated
    ASSERT_EQ(Run("SetEulerRotation(obj)"), 0);
    // SetEulerRotation with no angles drops the rotation and rebuilds the matrix as scale times
    // translation from the kept values.
    ExpectMatrixNear(Matrix4D::Scaling(2, 3, 4) * Matrix4D::Translation(1, 2, 3), *Model("obj")->GetWorldMatrix());

    // Angles apply in place about Y, then Z, then X on the scaled rows.
    ASSERT_EQ(Run("SetScale(obj, 1, 1, 1)\nSetEulerRotation(obj, 0.4, 0.5, 0.6)"), 0);
    // In row-vector order Y comes first, then Z, then X, and the position is put back afterwards.
    Matrix4D expected(1.0f);
    expected.RotateY(0.5f);
    expected.RotateZ(0.6f);
    expected.RotateX(0.4f);
    expected.SetPosition(Vector3D(1, 2, 3));
    ExpectMatrixNear(expected, *Model("obj")->GetWorldMatrix());
}

// Quarter turns, alone and in pairs, seen on one direction of the object: each pair would give
// another direction were its angles taken the other way round.
TEST_F(ObjectFunctions, AnglesTurnTheWayAndInTheOrderTheReferenceGives) {
    ASSERT_EQ(Run("function Turned(o, x, y, z) local a, b, c = TransDir(o, x, y, z) "
                  "return floor(a + 0.5), floor(b + 0.5), floor(c + 0.5) end\nQ = PI / 2"),
              0);
    RunCases({
        // A positive ay turns the bow (+z) toward -x, ax raises it, az turns +y toward +x.
        {"o = InsertObject('boat', 0, 0, 0, 0, Q, 0)", "Turned(o, 0, 0, 1)", "-1,0,0"},
        {"o = InsertObject('boat', 0, 0, 0, Q, 0, 0)", "Turned(o, 0, 0, 1)", "0,1,0"},
        {"o = InsertObject('boat', 0, 0, 0, 0, 0, Q)", "Turned(o, 0, 1, 0)", "1,0,0"},
        // InsertObject: about z, then y, then x.
        {"o = InsertObject('boat', 0, 0, 0, Q, 0, Q)", "Turned(o, 0, 1, 0)", "1,0,0"},
        {"o = InsertObject('boat', 0, 0, 0, 0, Q, Q)", "Turned(o, 0, 1, 0)", "0,0,1"},
        {"o = InsertObject('boat', 0, 0, 0, Q, Q, 0)", "Turned(o, 0, 0, 1)", "-1,0,0"},
        // SetEulerRotation: about x, then z, then y.
        {"SetEulerRotation(obj, Q, Q, 0)", "Turned(obj, 0, 0, 1)", "0,1,0"},
        {"SetEulerRotation(obj, Q, 0, Q)", "Turned(obj, 0, 1, 0)", "0,0,-1"},
        {"SetEulerRotation(obj, 0, Q, Q)", "Turned(obj, 0, 1, 0)", "0,0,1"},
        // About its own axes (local): about z, then x, then y.
        {"SetEulerRotation(obj)\nSetEulerRotation(obj, Q, 0, Q, 1)", "Turned(obj, 0, 1, 0)", "1,0,0"},
        {"SetEulerRotation(obj)\nSetEulerRotation(obj, Q, Q, 0, 1)", "Turned(obj, 0, 0, 1)", "0,1,0"},
    });
}

TEST_F(ObjectFunctions, SetEulerRotationLocalAndPost) {
    // Each row starts from this matrix and r: the first switch puts r before m, the second puts it
    // after, and both on give m*r*m. The last rows show that 0.5 in the first switch acts as 1
    // does there, and -1 acts as 0 does.
    const Matrix4D m = Matrix4D::Scaling(2, 2, 2) * Matrix4D::Translation(4, 0, 0);
    Matrix4D r(1.0f);
    r.RotateY(0.5f);
    r.RotateX(0.25f);
    r.RotateZ(0.125f);
    struct Row {
        const char* switches;
        Matrix4D expected;
    };
    for (const Row& row : {Row{"1, 0", r * m}, Row{"0, 1", m * r}, Row{"1, 1", m * r * m}, Row{"0.5, 0", r * m},
                          Row{"-1, 1", m * r}}) {
        SCOPED_TRACE(row.switches);
        // The matrix is reset before each row so the rows do not build on one another.
        Model("obj")->SetLocalMatrix(m);
        ASSERT_EQ(Run(std::string("SetEulerRotation(obj, 0.25, 0.5, 0.125, ") + row.switches + ")"), 0);
        ExpectMatrixNear(row.expected, *Model("obj")->GetWorldMatrix());
    }
}

TEST_F(ObjectFunctions, CopyTransformTwiceAppliesTheOtherTwice) {
    // Each CopyTransform applies other's placement on top of obj's, so (1,0,0) moves by (0,0,5)
    // twice and ends at (1,0,10). The call with 0 leaves obj alone, and other never changes.
    ASSERT_EQ(Run("SetPosition(obj, 1, 0, 0)\nSetPosition(other, 0, 0, 5)\n"
                  "CopyTransform(obj, other)\nCopyTransform(obj, other)\nCopyTransform(obj, 0)"),
              0);
    EXPECT_EQ(Results("GetPosition(obj)"), "1,0,10");
    EXPECT_EQ(Results("GetPosition(other)"), "0,0,5");
}

TEST_F(ObjectFunctions, ParentsAndUnlink) {
    const std::string tmpl = TemplateHandle();
    // RecalcTransform composes other's local (1,0,0) with obj's (10,0,0), so reading other gives
    // 11. Unlink keeps the world placement unless its second value is nonzero after truncation: -1
    // keeps the local (1,0,0), while 0 and 0.5 keep 11. Parenting to tmpl, which is not a model
    // object, detaches other.
    RunCases({
        {"SetPosition(obj, 10, 0, 0)\nSetPosition(other, 1, 0, 0)\nSetParent(other, obj)", "GetParent(other) == obj",
         "true"},
        {"RecalcTransform(other)", "GetPosition(other)", "11,0,0"},   // reading gives the world matrix
        {"", "GetParent(obj)", "0"},
        {"", "GetParent(" + tmpl + ")", ""},
        {"Unlink(other)", "GetParent(other)", "0"},
        {"", "GetPosition(other)", "11,0,0"},   // the world placement is kept
        {"SetParent(other, obj)\nRecalcTransform(other)\nUnlink(other, 0)", "GetPosition(other)", "11,0,0"},
        {"SetParent(other, obj)\nSetPosition(other, 1, 0, 0)\nUnlink(other, -1)", "GetPosition(other)", "1,0,0"},
        {"SetParent(other, obj)\nSetPosition(other, 1, 0, 0)\nUnlink(other, 0.5)", "GetPosition(other)", "11,0,0"},
        {"SetParent(other, obj)\nSetParent(other, " + tmpl + ")", "GetParent(other)", "0"},   // detaches
    });
}

TEST_F(ObjectFunctions, SetPositionKeepsTheRestOfThePlacementAndMovesTheChildren) {
    // Scale, rotation and translation together, so a change to the translation row alone can be
    // seen.
    const Matrix4D place = Matrix4D::Scaling(2, 3, 4) * Matrix4D::RotationY(0.5f) * Matrix4D::Translation(9, 9, 9);
    Model("obj")->SetLocalMatrix(place);
    ASSERT_EQ(Run("SetParent(other, obj)"), 0);
    Model("other")->SetLocalMatrix(Matrix4D::Translation(1, 0, 0));
    // Only obj's translation changes, and the scale and rotation stay in both the world and the
    // local matrix.
    ASSERT_EQ(Run("SetPosition(obj, 5, 6, 7)"), 0);
    Matrix4D moved = place;
    moved.SetPosition(Vector3D(5, 6, 7));
    ExpectMatrixNear(moved, *Model("obj")->GetWorldMatrix());
    ExpectMatrixNear(moved, Model("obj")->GetLocalMatrix());
    // The child follows at once, without a RecalcTransform of its own.
    ExpectMatrixNear(Matrix4D::Translation(1, 0, 0) * moved, *Model("other")->GetWorldMatrix());

    // A child is placed in the world: its local matrix becomes its world matrix with the new
    // translation, which its parent's placement then moves again.
    ASSERT_EQ(Run("SetPosition(other, 1, 2, 3)"), 0);
    // The child's world matrix before the call was its local (1,0,0) times the moved parent.
    // SetPosition swaps only that matrix's translation and stores the result as the local matrix.
    Matrix4D childLocal = Matrix4D::Translation(1, 0, 0) * moved;
    childLocal.SetPosition(Vector3D(1, 2, 3));
    ExpectMatrixNear(childLocal, Model("other")->GetLocalMatrix());
    // The parent then applies again on top, so the world matrix is childLocal times moved.
    ExpectMatrixNear(childLocal * moved, *Model("other")->GetWorldMatrix());
}

TEST_F(ObjectFunctions, SetPositionArguments) {
    // nil reads as 0 and numeric strings convert. A handle of 0 or a handle plus 0.5 names no
    // object, so obj stays at 8,0,0.
    RunCases({
        {"SetPosition(obj, 1, nil, 3)", "GetPosition(obj)", "1,0,3"},
        {"SetPosition(obj, '4', '5.5', 6)", "GetPosition(obj)", "4,5.5,6"},
        {"SetPosition(obj, 8)", "GetPosition(obj)", "8,0,0"},
        {"SetPosition(0, 1, 2, 3)\nSetPosition(obj + 0.5, 1, 2, 3)", "GetPosition(obj)", "8,0,0"},
    });
    struct Refused {
        const char* call;
        const char* error;
    };
    const Refused refused[] = {
        {"SetPosition(obj, 1, 'x', 3)", "bad argument #3 to 'SetPosition' (number expected, got string)"},
        {"SetPosition(obj, 1, 2, {})", "bad argument #4 to 'SetPosition' (number expected, got table)"},
        {"SetPosition('boat', 1, 2, 3)", "bad argument #1 to 'SetPosition' (number expected, got string)"},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.call);
        // Run returns 1 for a raised error, and the message names the argument and both types.
        EXPECT_EQ(Run(c.call), 1);
        EXPECT_NE(CLua4Compat::LastError().find(c.error), std::string::npos) << CLua4Compat::LastError();
        // A refused call leaves the placement unchanged.
        EXPECT_EQ(Results("GetPosition(obj)"), "8,0,0");
    }
}

TEST_F(ObjectFunctions, RadiusBoxAndTransforms) {
    // The template's radius is read before any scaling.
    const float radius = Model("obj")->GetTemplate()->GetRadius();
    ASSERT_EQ(Run("SetScale(obj, 1, 3, 2)\nSetPosition(obj, 1, 2, 3)"), 0);
    // The radius grows by the largest scale factor, 3.
    EXPECT_NEAR(Number("GetRadius(obj)"), radius * 3.0f, 1e-4);
    // The box is the template's -10..10 quad scaled by (1,3,2), so y spans -30..30. A second value
    // of 1 or 0.5 returns the unscaled box. TransPt scales (1,1,0) to (1,3,0) and adds (1,2,3),
    // which gives 2,5,3, while TransDir leaves out the position. With other at (4,6,3) the
    // difference is (3,4,0), so GetDist returns the squared 25, or 5 with the third value set.
    RunCases({
        {"", "GetBox(obj)", "-10,-30,0,10,30,0"},
        {"", "GetBox(obj, 1)", "-10,-10,0,10,10,0"},
        {"", "GetBox(obj, 0.5)", "-10,-10,0,10,10,0"},
        {"", "GetBox(0)", "0,0,0,0,0,0"},
        {"", "GetRadius(0)", ""},
        {"", "TransPt(obj, 1, 1, 0)", "2,5,3"},
        {"", "TransDir(obj, 1, 1, 0)", "1,3,0"},
        {"", "TransPt(0, 1, 1, 0)", ""},
        {"SetScale(obj, 1, 1, 1)\nSetPosition(other, 4, 6, 3)", "GetDist(obj, other)", "25"},
        {"", "GetDist(obj, other, 1)", "5"},
        {"", "GetDist(obj, 0)", ""},
    });
}

TEST_F(ObjectFunctions, IntersectLineReportsTheHitAndItsTag) {
    modeltest::CPmWriter pm = modeltest::FacingQuad();
    // Tags 7 and 9 go on triangles 0 and 1 of the quad.
    pm.SetTag(0, 7);
    pm.SetTag(1, 9);
    WriteModel("tagged", pm);
    ASSERT_EQ(Run("t = InsertObject('tagged')"), 0);
    // Through the lower-right triangle (1) of the quad at z = 0.
    ASSERT_EQ(Run("hit, px, py, pz, nx, ny, nz, tri, mat, u, v, tag = IntersectLine(t, 5, -5, -50, 5, -5, 50)"), 0);
    EXPECT_EQ(Number("hit"), 1.0);
    EXPECT_NEAR(Number("pz"), 0.0, 1e-3);
    EXPECT_EQ(Number("tri"), 1.0);
    EXPECT_EQ(Number("tag"), 9.0);
    EXPECT_NEAR(std::fabs(Number("nz")), 1.0, 1e-3);
    // Without tags the tag is -1.
    ASSERT_EQ(Run("hit, px, py, pz, nx, ny, nz, tri, mat, u, v, tag = IntersectLine(obj, 5, -5, -50, 5, -5, 50)"), 0);
    EXPECT_EQ(Number("tag"), -1.0);
    // A miss, or handle 0, returns only 0.
    EXPECT_EQ(Results("IntersectLine(obj, 50, 50, -50, 50, 50, 50)"), "0");
    EXPECT_EQ(Results("IntersectLine(0, 5, -5, -50, 5, -5, 50)"), "0");
}

// A model object whose line test reports a triangle its template does not have.
class StrayHit : public CPMObject {
public:
    // Reports a hit on triangle 100000, past anything in the quad template.
    bool IntersectLine(CEngine*, CIntersectInfo& hit, const Vector3D&, const Vector3D&) override {
        hit.triangle = 100000;
        return true;
    }
};

TEST_F(ObjectFunctions, IntersectLineReadsNoTagOutsideTheTemplate) {
    modeltest::CPmWriter pm = modeltest::FacingQuad();
    pm.SetTag(1, 9);
    WriteModel("tagged", pm);
    ASSERT_EQ(Run("t = InsertObject('tagged')"), 0);
    StrayHit stray;
    stray.SetTemplate(Model("t")->GetTemplate());
    // stray lives on the stack and is not in the level, so its handle is pushed directly as a Lua
    // global.
    lua_pushnumber(L(), static_cast<lua_Number>(vyxLib::ObjectToLua(&stray)));
    lua_setglobal(L(), "stray");
    ASSERT_EQ(Run("hit, px, py, pz, nx, ny, nz, tri, mat, u, v, tag = IntersectLine(stray, 0, 0, -1, 0, 0, 1)"), 0);
    EXPECT_EQ(Number("tri"), 100000.0);
    // When the triangle lies outside the template, the material reads 65535 and the tag -1.
    EXPECT_EQ(Number("mat"), 65535.0);
    EXPECT_EQ(Number("tag"), -1.0);
}

// A static object that answers sphere sweeps with fixed contacts.
class Bumper : public CEngineObject {
public:
    explicit Bumper(std::vector<SSphereContact> contacts) : m_contacts(std::move(contacts)) {}
    bool OnEvict() override { return true; }
    bool OnReset(IDirect3DDevice8*, CEngine*) override { return true; }
    bool Update(CEngine*) override { return true; }
    int Render(IDirect3DDevice8*, CEngine*) override { return 0; }
    // Appends the same contacts on every sweep and records the radius it was asked for.
    void CollideSphere(const Vector3D&, const Vector3D&, float radius, void* contacts) override {
        lastRadius = radius;
        auto* list = static_cast<SphereContacts*>(contacts);
        list->insert(list->end(), m_contacts.begin(), m_contacts.end());
    }
    float lastRadius = 0.0f;

private:
    std::vector<SSphereContact> m_contacts;
};

TEST_F(ObjectFunctions, MoveBodyPushesOutAlongTheContacts) {
    // With no static objects, the start (1,2,3) comes back with three zeros.
    EXPECT_EQ(Results("MoveBody(10, 1, 2, 3, 4, 5, 6)"), "1,2,3,0,0,0");

    // Moving along +x into a wall facing -x, and onto a floor.
    auto* bumper = new Bumper({{Vector3D(0, 1, 0), 8.0f}, {Vector3D(-1, 0, 0), 4.0f}});
    level->QueueAddition(bumper, true);   // a static object is one of the level's own
    // AddStaticObject puts the bumper where MoveBody's sweep reaches it.
    level->AddStaticObject(engine.get(), bumper);
    EXPECT_EQ(Results("MoveBody(10, 0, 0, 0, 100, 0, 0)"), "-0.5,1,0,1,1,0");
    // MoveBody's first argument is the sphere radius passed to each sweep.
    EXPECT_FLOAT_EQ(bumper->lastRadius, 10.0f);
    // With the eighth value set, the push equals each contact's normal times its depth, summed:
    // (0,1,0)*8 + (-1,0,0)*4 = (-4,8,0).
    EXPECT_EQ(Results("MoveBody(10, 0, 0, 0, 100, 0, 0, 1)"), "-4,8,0,1,1,0");
    // The wall test takes the direction from the target back to the start.
    EXPECT_EQ(Results("MoveBody(10, 0, 0, 0, -100, 0, 0)"), "-0.5,1,0,1,1,1");
}

TEST_F(ObjectFunctions, DestroyedHandlesActLikeZero) {
    CPMObject* object = Model("obj");
    // Destroy only queues, so the object stays in the level until FlushPending. Destroying twice,
    // or destroying 0, raises no error.
    ASSERT_EQ(Run("Destroy(obj)\nDestroy(obj)\nDestroy(0)"), 0);
    EXPECT_TRUE(level->Contains(object));
    level->FlushPending(engine.get());
    // After the flush the handle acts like 0, and GetBox still returns six zeros.
    RunCases({
        {"", "GetName(obj)", ""},
        {"", "SameObjects(obj, obj)", "0"},
        {"SetPosition(obj, 1, 2, 3)", "GetPosition(obj)", ""},
        {"SetParent(other, obj)", "GetParent(other)", "0"},
        {"", "Object(obj, 'getalpha')", ""},
        {"", "GetBox(obj)", "0,0,0,0,0,0"},
    });
}

// The allocator gives a destroyed object's memory to the next object of its size: a handle that a
// game keeps after Destroy still names nothing once another object lives there.
TEST_F(ObjectFunctions, HandlesOfDestroyedObjectsNameNoLaterObject) {
    // One object made and destroyed a frame, as bullets are.
    std::set<double> dead;
    // A new object each frame is destroyed and flushed, and each new handle must differ from every
    // dead one even when the memory is reused.
    for (int frame = 0; frame < 60; ++frame) {
        ASSERT_EQ(Run("bullet = InsertObject('boat')"), 0);
        EXPECT_EQ(dead.count(Number("bullet")), 0u) << "frame " << frame;
        dead.insert(Number("bullet"));
        ASSERT_EQ(Run("Destroy(bullet)"), 0);
        level->FlushPending(engine.get());
    }
    // enemy is destroyed and flushed before friend exists, so friend may take enemy's memory.
    ASSERT_EQ(Run("enemy = InsertObject('boat')\nDestroy(enemy)"), 0);
    level->FlushPending(engine.get());
    ASSERT_EQ(Run("friend = InsertObject('boat', 1, 2, 3)\nSetName(friend, 'friend')"), 0);
    CPMObject* alive = Model("friend");
    ASSERT_NE(alive, nullptr);
    // Every setter through the dead handle must leave friend untouched, and every getter on it
    // must return nothing.
    RunCases({
        {"", "SameObjects(enemy, friend)", "0"},
        {"", "GetName(enemy)", ""},
        {"SetName(enemy, 'ghost')", "GetName(friend)", "friend"},
        {"SetPosition(enemy, 7, 8, 9)", "GetPosition(friend)", "1,2,3"},
        {"SetScale(enemy, 5, 5, 5)", "GetScale(friend)", "1,1,1"},
        {"SetNumber(enemy, 'health', 0)", "GetNumber(friend, 'health')", "100"},
        {"SetRenderable(enemy, 0)", "GetRenderable(friend)", "1"},
        {"SetUpdateFunction(enemy, 'ghost')", "GetUpdateFunction(friend)", "boat"},
        {"SetParent(friend, enemy)", "GetParent(friend)", "0"},
        {"Object(enemy, 'alpha', 0)", "Object(friend, 'getalpha')", "1"},
        {"", "FindObject('friend') == friend", "true"},
    });
    // Destroying the stale handle again does not remove friend.
    ASSERT_EQ(Run("Destroy(enemy)"), 0);
    level->FlushPending(engine.get());
    EXPECT_TRUE(level->Contains(alive));
}

// ---------------------------------------------------------------------------------------------
// The Object dispatcher

TEST_F(ObjectFunctions, ObjectCommandsIgnoreCaseAndReadTheirSwitches) {
    // The dispatcher knows 15 commands, and matinvis has id 14.
    EXPECT_EQ(vyxLib::ObjectCommands().size(), 15u);
    EXPECT_EQ(vyxLib::ObjectCommands().at("matinvis"), 14);
    CPMObject& o = *Model("obj");
    CPMObject& other = *Model("other");
    struct Row {
        std::string chunk;
        std::function<bool()> check;
    };
    const D3DVIEWPORT8 engineViewport = engine->GetViewport();
    // Rows run in order on obj, so each check sees what earlier rows set. Alpha defaults to 1, and
    // appear takes the sign of its value with a default of 1. alphatest is on only for values
    // greater than 0, and on when left out. The viewport truncates 30.9 to 30 and takes its depth
    // range from the engine's viewport, and turning it off keeps the stored rectangle. matinvis
    // with one value shows material 1 again. linkwithtri truncates 1.8 to 1, and handle 0 clears
    // the link and sets the triangle to -1.
    const std::vector<Row> rows = {
        {"Object(obj, 'ALPHA', 0.25)", [&] { return o.GetAlpha() == 0.25f; }},
        {"Object(obj, 'alpha')", [&] { return o.GetAlpha() == 1.0f; }},
        {"Object(obj, 'appear', -1.7)", [&] { return o.GetFadeDirection() == -1; }},
        {"Object(obj, 'appear')", [&] { return o.GetFadeDirection() == 1; }},
        {"Object(obj, 'alphatest', 0.5)", [&] { return o.IsAlphaTest(); }},   // greater than 0
        {"Object(obj, 'alphatest', -1)", [&] { return !o.IsAlphaTest(); }},
        {"Object(obj, 'AlphaTest')", [&] { return o.IsAlphaTest(); }},
        {"Object(obj, 'onscreen', 0)", [&] { return !o.IsOnScreen(); }},
        {"Object(obj, 'onscreen')", [&] { return o.IsOnScreen(); }},
        {"Object(obj, 'uvoffset', 0.5, -0.25)", [&] { return o.GetUOffset() == 0.5f && o.GetVOffset() == -0.25f; }},
        {"Object(obj, 'separatevb', 2)", [&] { return o.IsSeparateVB(); }},
        {"Object(obj, 'separatevb')", [&] { return !o.IsSeparateVB(); }},
        {"Object(obj, 'depthmask', 1)", [&] { return o.IsDepthMask(); }},
        {"Object(obj, 'nocull', 0.1)", [&] { return o.IsNoCull(); }},
        {"Object(obj, 'postrender', 1)", [&] { return o.IsDeferredDraw(); }},
        {"Object(obj, 'viewport', 1, 10, 20, 30.9, 40)",
         [&] {
             const CPMObject::SViewport& v = o.GetViewport();
             return o.HasOwnViewport() && v.x == 10 && v.y == 20 && v.width == 30 && v.height == 40 &&
                    v.minZ == engineViewport.MinZ && v.maxZ == engineViewport.MaxZ;
         }},
        {"Object(obj, 'viewport', 0, 1, 1, 1, 1)", [&] { return !o.HasOwnViewport() && o.GetViewport().x == 10; }},
        // A negative size would wrap to a huge unsigned rectangle.
        {"Object(obj, 'viewport', 1, -5, 0, -30, 40)",
         [&] { return o.GetViewport().x == 0 && o.GetViewport().width == 0 && o.GetViewport().height == 40; }},
        {"Object(obj, 'decal', 'spot', 0, 0, 0, 0, 0, -1, 5)", [&] { return o.GetDecals().size() == 1; }},
        {"Object(obj, 'CLEARDECALS')", [&] { return o.GetDecals().empty(); }},
        {"Object(obj, 'matinvis', 1, 1)", [&] { return o.IsMaterialDrawHidden(1) && !o.IsMaterialDrawHidden(0); }},
        {"Object(obj, 'matinvis', 1)", [&] { return !o.IsMaterialHidden(1); }},
        {"Object(obj, 'matinvis', -1, 1)", [&] { return !o.IsMaterialHidden(0); }},
        {"Object(obj, 'linkwithtri', other, 1.8)",
         [&] { return o.GetLinkedObject() == &other && o.GetLinkedTriangle() == 1; }},
        {"Object(obj, 'linkwithtri', 0, 1)", [&] { return !o.GetLinkedObject() && o.GetLinkedTriangle() == -1; }},
        {"Object(obj, 'no such command', 0)", [&] { return o.GetAlpha() == 1.0f; }},
        {"Object(" + TemplateHandle() + ", 'alpha', 0)", [&] { return o.GetAlpha() == 1.0f; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.chunk);
        ASSERT_EQ(Run(row.chunk), 0);
        EXPECT_TRUE(row.check());
    }
    // Command names ignore case. getalpha returns the alpha, a setting command returns nothing,
    // and values after getalpha are ignored.
    EXPECT_EQ(Results("Object(obj, 'GETALPHA')"), "1");
    EXPECT_EQ(Results("Object(obj, 'alpha', 0.5)"), "");
    EXPECT_EQ(Results("Object(obj, 'GetAlpha', 99)"), "0.5");
}

// An object that is not transformable but keeps a placement, as particle sources do.
class Emitter : public CEngineObject {
public:
    bool OnEvict() override { return true; }
    bool OnReset(IDirect3DDevice8*, CEngine*) override { return true; }
    bool Update(CEngine*) override { return true; }
    int Render(IDirect3DDevice8*, CEngine*) override { return 0; }
    // AsMatrixObject hands out holder, so placement calls read and write it even though the
    // emitter is not a model object.
    void* AsMatrixObject() override { return &holder; }
    SMatrixObject holder;
};

TEST_F(ObjectFunctions, MatrixObjectsKeepTheirPlacementAndFollowAModel) {
    Emitter emitter;
    lua_pushnumber(L(), static_cast<lua_Number>(vyxLib::ObjectToLua(&emitter)));
    lua_setglobal(L(), "emitter");
    const std::string tmpl = TemplateHandle();
    // SetParent on the emitter returns nothing but records obj as the parent in holder, and tmpl
    // and 0 leave that record as it was.
    RunCases({
        {"SetPosition(emitter, 1, 2, 3)\nSetScale(emitter, 2, 2, 2)", "GetPosition(emitter)", "1,2,3"},
        {"", "GetScale(emitter)", "2,2,2"},
        {"SetPosition(obj, 7, 8, 9)\nCopyTrans(obj)\nPasteTrans(emitter)", "GetPosition(emitter)", "7,8,9"},
        {"SetParent(emitter, obj)", "GetParent(emitter)", ""},   // not transformable
        {"SetParent(emitter, " + tmpl + ")\nSetParent(emitter, 0)", "SameObjects(obj, obj)", "1"},
    });
    // The pasted placement reached the holder.
    EXPECT_EQ(emitter.holder.placement.GetPosition().x, 7.0f);
    // Only a model object is followed; anything else leaves the link as it was.
    EXPECT_EQ(emitter.holder.parent, vyxLib::ObjectToLua(Model("obj")));
}

// Unlink clears the linked object and also the triangle, which reads -1 afterwards.
TEST_F(ObjectFunctions, UnlinkAlsoLeavesTheTriangle) {
    ASSERT_EQ(Run("Object(obj, 'linkwithtri', other, 0)"), 0);
    ASSERT_EQ(Model("obj")->GetLinkedObject(), Model("other"));
    ASSERT_EQ(Run("Unlink(obj)"), 0);
    EXPECT_EQ(Model("obj")->GetLinkedObject(), nullptr);
    EXPECT_EQ(Model("obj")->GetLinkedTriangle(), -1);
}

}  // namespace
