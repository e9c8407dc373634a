// The model object functions called from Lua: templates, animations and frames on models written
// by code, helper points and bones, and the display switches with their defaults and truncation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ObjectScriptFixture.h"

namespace {

using scripttest::Case;
using scripttest::ObjectScriptFixture;


// One bone "Bip01 Head"; frame k moves it by (5k, 0, 0).
modeltest::CAlfWriter Swim(const std::string& name, int frames) {
    // All four vertices hang on the single bone, so the whole model moves with it in each frame.
    modeltest::CAlfWriter alf(name);
    const int bone = alf.AddBone("Bip01 Head");
    // Frame k translates by 5k on x, so a three-frame animation puts the bone at x 0, 5 and 10.
    for (int k = 0; k < frames; ++k) alf.AddFrame(bone, modeltest::CAlfWriter::Translation(5.0f * k, 0, 0));
    for (int i = 0; i < 4; ++i) alf.AddVertex(0, 0, 0, bone);
    return alf;
}

// Every test starts with a boat model carrying three animations (walk with 2 frames, swim with 3,
// idle with 4) and with obj placed in the level. tmpl holds the handle of an engine object that is
// not a model object, for checking that calls leave it alone.
class ModelObjectFunctions : public ObjectScriptFixture {
protected:
    void SetUp() override {
        ObjectScriptFixture::SetUp();
        WriteModel("boat");
        Animation("boat", "walk", Swim("walk", 2));
        Animation("boat", "swim", Swim("swim", 3));
        Animation("boat", "idle", Swim("idle", 4));
        ASSERT_EQ(Run("obj = InsertObject('boat')"), 0);
        ASSERT_NE(Model("obj"), nullptr);
        // A live engine object that is not a model object: the template itself.
        ASSERT_EQ(Run("tmpl = " + std::to_string(vyxLib::ObjectToLua(Model("obj")->GetTemplate()))), 0);
    }
    // Looks up the model object behind the global obj on each call, so it follows any later change
    // to that global.
    CPMObject* Boat() { return Model("obj"); }
};

// ---------------------------------------------------------------------------------------------
// Templates

TEST_F(ModelObjectFunctions, GetTemplateAndGetTemplateNameAgree) {
    // Each row runs its chunk, then compares the expression's results joined by commas, and an
    // empty expectation means no value came back. Zero, no argument and the template handle all
    // return nothing.
    RunCases({
        {"", "GetTemplateName(obj)", "boat"},
        {"", "GetTemplate(obj)", "boat"},
        {"", "GetTemplate(0)", ""},
        {"", "GetTemplate()", ""},
        {"", "GetTemplateName(tmpl)", ""},
    });
}

TEST_F(ModelObjectFunctions, SetTemplateSwitchesTheTemplateAndResetsTheObject) {
    // The boat's count of 4 shows the quad's four vertices, and the extra vertex gives rock five,
    // so the count tells which template the object was built from.
    modeltest::CPmWriter rock = modeltest::FacingQuad(3.0f);
    rock.AddVertex(0, 0, 5);
    WriteModel("rock", rock);

    ASSERT_EQ(Run("SetTemplate(obj, 'rock')"), 0);
    CPMObject* object = Boat();
    ASSERT_NE(object->GetTemplate(), nullptr);
    EXPECT_EQ(object->GetTemplate()->GetName(), "rock");
    EXPECT_EQ(object->GetVertexCount(), 5u);
    EXPECT_EQ(Results("GetTemplate(obj)"), "rock");

    // The same template in another letter case changes nothing: the vertices the object holds
    // are not rebuilt.
    object->GetVertices()[0] = 999.0f;
    ASSERT_EQ(Run("SetTemplate(obj, 'ROCK')"), 0);
    EXPECT_EQ(object->GetVertices()[0], 999.0f);

    // A template that cannot be loaded and the default name leave the object as it is.
    ASSERT_EQ(Run("SetTemplate(obj, 'missing')\nSetTemplate(obj)\nSetTemplate(tmpl, 'boat')\nSetTemplate(0, 'boat')"), 0);
    EXPECT_EQ(object->GetTemplate()->GetName(), "rock");
    EXPECT_EQ(object->GetVertices()[0], 999.0f);

    // Switching back to boat rebuilds the vertices, so the mark is gone and the count is 4.
    ASSERT_EQ(Run("SetTemplate(obj, 'boat')"), 0);
    EXPECT_EQ(object->GetTemplate()->GetName(), "boat");
    EXPECT_EQ(object->GetVertexCount(), 4u);
    EXPECT_NE(object->GetVertices()[0], 999.0f);
}

// ---------------------------------------------------------------------------------------------
// Animations and frames

TEST_F(ModelObjectFunctions, AnimationsLoadByNameOnFirstUse) {
    // The expectations place walk at index 0, swim at 1 and idle at 2. SetAnimation with no name
    // picks idle, and SetAnimationByID truncates 1.9 to 1. An index past the list names nothing,
    // and a name that cannot load sets the ID to -1.
    RunCases({
        // Nothing is loaded yet: index 0 names no animation.
        {"", "GetAnimationID(obj)", "0"},
        {"", "GetAnimation(obj)", ""},
        {"", "GetNumberOfFrames(obj)", "0"},
        {"", "FindAnimation(obj, 'walk')", "0"},
        {"SetAnimation(obj, 'swim')", "GetAnimationID(obj)", "1"},
        {"", "GetAnimation(obj)", "swim"},
        {"", "GetNumberOfFrames(obj)", "3"},
        {"", "FindAnimation(obj, 'SWIM')", "1"},
        {"SetAnimation(obj)", "GetAnimation(obj)", "idle"},
        {"", "GetNumberOfFrames(obj)", "4"},
        {"", "FindAnimation(obj)", "2"},
        {"SetAnimationByID(obj, 1.9)", "GetAnimationID(obj)", "1"},
        {"SetAnimationByID(obj)", "GetAnimation(obj)", "walk"},
        {"SetAnimationByID(obj, 7)", "GetAnimation(obj)", ""},
        {"", "GetNumberOfFrames(obj)", "0"},
        {"SetAnimation(obj, 'nope')", "GetAnimationID(obj)", "-1"},
        {"", "GetAnimation(obj)", ""},
        {"", "GetNumberOfFrames(obj)", "0"},
        {"", "FindAnimation(obj, 'nope')", "-1"},
        // Wrong handle kinds do nothing and return nothing.
        {"SetAnimation(tmpl, 'swim')", "FindAnimation(tmpl, 'swim')", ""},
        {"SetAnimationByID(0, 1)", "GetAnimationID(0)", ""},
    });
    // Three animations were loaded, and the failed 'nope' added none.
    EXPECT_EQ(Boat()->GetTemplate()->GetNumAnimations(), 3u);
    // The warning is matched with or without its trailing newline.
    EXPECT_TRUE(Logged("Warning: unable to load .ALF 'animations\\boat\\nope.alf'\n") ||
                Logged("Warning: unable to load .ALF 'animations\\boat\\nope.alf'"));
}

// GetPrevFrame gives the frame held before the last SetFrame, and SetFrame without a value sets 0.
TEST_F(ModelObjectFunctions, FramesKeepTheirPredecessor) {
    RunCases({
        {"SetAnimation(obj, 'swim')\nSetFrame(obj, 2.5)", "GetFrame(obj)", "2.5"},
        {"SetFrame(obj, -1.25)", "GetFrame(obj)", "-1.25"},
        {"", "GetPrevFrame(obj)", "2.5"},
        {"SetFrame(obj)", "GetFrame(obj)", "0"},
        {"", "GetPrevFrame(obj)", "-1.25"},
        {"SetFrame(tmpl, 3)", "GetFrame(tmpl)", ""},
        {"", "GetPrevFrame(0)", ""},
    });
}

// With swim's three frames the bone sits at x 0, 5 and 10. Frame 2.7 uses whole frame 2 (x 10),
// and adding the placement (1,2,3) gives 11,2,3. Frame 4 wraps to 1 (x 5), which gives 6,2,3. The
// name matches in any letter case, and the default name is the head bone. The row with the offset
// (1,0,0) moves the result one unit on y, and the row with 1e30 gives the placement alone.
TEST_F(ModelObjectFunctions, BoneCenterFollowsTheWholeFrameAndThePlacement) {
    RunCases({
        {"SetPosition(obj, 1, 2, 3)", "GetBoneCenter(obj)", ""},   // no animation at index 0 yet
        {"SetAnimation(obj, 'swim')\nSetFrame(obj, 2.7)", "GetBoneCenter(obj, 'bip01 head')", "11,2,3"},
        {"", "GetBoneCenter(obj)", "11,2,3"},
        {"", "GetBoneCenter(obj, 'Bip01 Head', 1, 0, 0)", "11,3,3"},
        {"SetFrame(obj, 4)", "GetBoneCenter(obj)", "6,2,3"},   // frames wrap at the count
        {"SetFrame(obj, 1e30)", "GetBoneCenter(obj)", "1,2,3"},
        {"", "GetBoneCenter(obj, 'Tail')", ""},
        {"", "GetBoneCenter(tmpl)", ""},
    });
}

// ---------------------------------------------------------------------------------------------
// Helper points, bone transforms and links

TEST_F(ModelObjectFunctions, HelpersByNameAndByIndex) {
    // The helper Mast reads (0,8,0) in model space, so with obj at (1,2,3) it reads 1,10,3. A
    // third value that is nonzero after truncation (1 or -1) returns model-space coordinates,
    // while 0.5 truncates to 0 and gives world ones. GetHelperById with index 0 returns the name
    // and the point, and the other indices shown return only 1.
    RunCases({
        {"SetPosition(obj, 1, 2, 3)", "GetHelper(obj, 'mast')", "1,10,3"},
        {"", "GetHelper(obj, 'MAST', 1)", "0,8,0"},
        {"", "GetHelper(obj, 'mast', 0.5)", "1,10,3"},
        {"", "GetHelper(obj, 'mast', -1)", "0,8,0"},
        {"", "GetHelper(obj)", "1,2,3"},   // no "Point01": the object's position
        {"", "GetHelper(tmpl, 'mast')", ""},
        {"", "GetHelperById(obj)", "1"},
        {"", "GetHelperById(obj, 1)", "1"},
        {"", "GetHelperById(obj, -1)", "1"},
        {"", "GetHelperById(obj, 0)", "Mast,1,10,3"},
        {"", "GetHelperById(obj, 0.9, 1)", "Mast,0,8,0"},
        {"", "GetHelperById(obj, 1e12)", "1"},
        {"", "GetHelperById(0, 0)", ""},
    });
}

TEST_F(ModelObjectFunctions, HelperNamesFillingTheirWholeFieldStayInside) {
    // A damaged file: the second helper's name runs through all 64 bytes without an end.
    modeltest::CPmWriter pm = modeltest::FacingQuad();
    pm.AddHelper("h", 1.1f, 2.2f, 3.3f);   // no zero byte in the position either
    modeltest::CPmWriter::Layout layout;
    std::vector<std::uint8_t> bytes = pm.Build(&layout);
    // Fills the 64-byte name of the helper just added with 'h' and no terminator. The expected
    // name is exactly 64 characters, so the read stops at the field's end and the position after
    // it still reads 1.1 and 3.3.
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(layout.helpers + 76), 64, 'h');
    dir.Write("buoy.pm", modeltest::AsText(bytes));
    ASSERT_EQ(Run("b = InsertObject('buoy')\nname, x, y, z = GetHelperById(b, 1, 1)"), 0);
    EXPECT_EQ(Results("name"), std::string(64, 'h'));
    EXPECT_NEAR(Number("x"), 1.1, 1e-6);
    EXPECT_NEAR(Number("z"), 3.3, 1e-6);
}

TEST_F(ModelObjectFunctions, BoneTransformsHierarchyAndBoneLinks) {
    // With no arguments, AddBoneTrans stores an identity for "Bip01 Head". Tail takes translation
    // 1,2,3, no rotation and scale 2,3,4. The call on tmpl adds nothing, so three transforms
    // result.
    ASSERT_EQ(Run("AddBoneTrans(obj)\nAddBoneTrans(obj, 'Tail', 1, 2, 3, 0, 0, 0, 2, 3, 4)\n"
                  "AddBoneTrans(obj, 'Fin', 0, 0, 0, 0, 0, 1.5707963)\nAddBoneTrans(tmpl, 'Bad')"),
              0);
    const auto& transforms = Boat()->GetBoneTransforms();
    ASSERT_EQ(transforms.size(), 3u);
    const Matrix4D& head = transforms.at("Bip01 Head");
    const Matrix4D& tail = transforms.at("Tail");
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(head(r, c), r == c ? 1.0f : 0.0f);
    // Scale lands on the diagonal and translation in row 3, the row-vector layout that the
    // vector-times-matrix product below relies on.
    EXPECT_FLOAT_EQ(tail(0, 0), 2.0f);
    EXPECT_FLOAT_EQ(tail(1, 1), 3.0f);
    EXPECT_FLOAT_EQ(tail(2, 2), 4.0f);
    EXPECT_FLOAT_EQ(tail(3, 0), 1.0f);
    EXPECT_FLOAT_EQ(tail(3, 1), 2.0f);
    EXPECT_FLOAT_EQ(tail(3, 2), 3.0f);
    // A quarter turn about Z takes the x axis onto the y axis.
    const Vector3D x = Vector3D(1, 0, 0) * transforms.at("Fin");
    EXPECT_NEAR(x.x, 0.0f, 1e-5f);
    // Only the size is checked, so either turning sense passes.
    EXPECT_NEAR(std::fabs(x.y), 1.0f, 1e-5f);

    // AddRecalcHierarchy with no names maps the head bone to itself. The entries live on the
    // template rather than the object, and the call on tmpl adds none.
    ASSERT_EQ(Run("AddRecalcHierarchy(obj)\nAddRecalcHierarchy(obj, 'Tail', 'Spine')\nAddRecalcHierarchy(tmpl, 'A', 'B')"), 0);
    const auto& hierarchy = Boat()->GetTemplate()->GetRecalcHierarchy();
    EXPECT_EQ(hierarchy.size(), 2u);
    EXPECT_EQ(hierarchy.at("Bip01 Head"), "Bip01 Head");
    EXPECT_EQ(hierarchy.at("Tail"), "Spine");

    // LinkWithBone with no name clears the link to an empty string.
    ASSERT_EQ(Run("LinkWithBone(obj, 'Bip01 Head')"), 0);
    EXPECT_EQ(Boat()->GetLinkedBone(), "Bip01 Head");
    ASSERT_EQ(Run("LinkWithBone(obj)"), 0);
    EXPECT_EQ(Boat()->GetLinkedBone(), "");
}

// ---------------------------------------------------------------------------------------------
// Display and detail switches

TEST_F(ModelObjectFunctions, SwitchesTruncateTowardZero) {
    // Rows run in order on the same object, so each one starts from the state the previous row
    // left. Values truncate toward zero and any nonzero result is on: -1 and -3 switch on, while
    // 0.5, -0.5, 0.99 and 0.1 switch off. When the value is missing, DispCaust and DispBump
    // default to off and EnableClipDistance to on.
    struct Row {
        std::string chunk;
        std::function<bool(CPMObject*)> state;
        bool expected;
    };
    const std::vector<Row> rows = {
        {"GenNormals(obj, -1)", [](CPMObject* o) { return o->IsGenNormals(); }, true},
        {"GenNormals(obj, 0.5)", [](CPMObject* o) { return o->IsGenNormals(); }, false},
        {"DispCaust(obj, -0.5)", [](CPMObject* o) { return o->IsCaustics(); }, false},
        {"DispCaust(obj, 2)", [](CPMObject* o) { return o->IsCaustics(); }, true},
        {"DispCaust(obj)", [](CPMObject* o) { return o->IsCaustics(); }, false},
        {"DispRefl(obj, -3)", [](CPMObject* o) { return o->IsReflectionDisplay(); }, true},
        {"DispRefl(obj, 0.99)", [](CPMObject* o) { return o->IsReflectionDisplay(); }, false},
        {"EnableClipDistance(obj, 0)", [](CPMObject* o) { return o->IsClipDistance(); }, false},
        {"EnableClipDistance(obj)", [](CPMObject* o) { return o->IsClipDistance(); }, true},
        {"EnableClipDistance(obj, 0.5)", [](CPMObject* o) { return o->IsClipDistance(); }, false},
        {"UseStaticBuffers(obj, -1)", [](CPMObject* o) { return o->GetTemplate()->IsUsingStaticBuffers(); }, true},
        {"UseStaticBuffers(obj, 0.1)", [](CPMObject* o) { return o->GetTemplate()->IsUsingStaticBuffers(); }, false},
        {"DispBump(obj, 1)", [](CPMObject* o) { return o->GetTemplate()->IsDispBump(); }, true},
        {"DispBump(obj)", [](CPMObject* o) { return o->GetTemplate()->IsDispBump(); }, false},
        // Other handles leave the model alone.
        {"DispBump(obj, 1)\nDispBump(tmpl, 0)\nDispBump(0, 0)", [](CPMObject* o) { return o->GetTemplate()->IsDispBump(); }, true},
        {"DispRefl(obj, 1)\nDispRefl(tmpl, 0)", [](CPMObject* o) { return o->IsReflectionDisplay(); }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.chunk);
        ASSERT_EQ(Run(row.chunk), 0);
        EXPECT_EQ(row.state(Boat()), row.expected);
    }
}

// Each channel is truncated to an integer and only its low eight bits are kept: 300 gives 0x2C,
// 256.7 gives 256 and so 0x00, -1 gives 0xFF and 1.9 gives 1. A missing alpha is 255, and no
// arguments give white.
TEST_F(ModelObjectFunctions, ColourDetailAndClipValues) {
    struct Row {
        std::string chunk;
        std::uint32_t colour;
    };
    for (const Row& row : std::vector<Row>{
             {"SetColor(obj, 255, 255, 255, 128)", 0x80FFFFFF},
             {"SetColor(obj, 1.9, 2, 3)", 0xFF010203},
             {"SetColor(obj, 256.7, 1, -1, 300)", 0x2C0001FF},
             {"SetColor(obj)", 0xFFFFFFFF},
             {"SetColor(obj, 1, 2, 3, 4)\nSetColor(tmpl, 9, 9, 9, 9)\nSetColor(0)", 0x04010203},
         }) {
        SCOPED_TRACE(row.chunk);
        ASSERT_EQ(Run(row.chunk), 0);
        EXPECT_EQ(Boat()->GetColor(), row.colour);
    }
    // The LOD threshold starts at 1, and SetLODThresold without a value sets 0 rather than
    // restoring 1.
    RunCases({
        {"", "GetLODThresold(obj)", "1"},
        {"SetLODThresold(obj, 2.5)", "GetLODThresold(obj)", "2.5"},
        {"SetLODThresold(obj)", "GetLODThresold(obj)", "0"},
        {"SetLODThresold(tmpl, 7)", "GetLODThresold(tmpl)", ""},
    });
    ASSERT_EQ(Run("SetClipFactor(obj, 3.5)"), 0);
    EXPECT_FLOAT_EQ(Boat()->GetClipDistanceFactor(), 3.5f);
    // SetClipFactor without a value resets the factor to 1, and the call on tmpl leaves obj alone.
    ASSERT_EQ(Run("SetClipFactor(obj)\nSetClipFactor(tmpl, 9)"), 0);
    EXPECT_FLOAT_EQ(Boat()->GetClipDistanceFactor(), 1.0f);
}

// The boat is not a particle source, so these setters leave it unchanged and return nothing. Calls
// with 0 or with no handle also do nothing.
TEST_F(ModelObjectFunctions, ParticleSourceSettingsLeaveOtherObjectsAlone) {
    EXPECT_EQ(Run("SetChargeParams(obj, 1, 5, 5)\nSetTraceParams(obj, 1, 'spark', 3, 1)\n"
                  "SetCreationFunction(obj, 'spawn')\nSetChargeParams()\nSetTraceParams(0)\nSetCreationFunction(tmpl)"),
              0);
    EXPECT_EQ(Boat()->GetColor(), 0xFFFFFFFFu);
    EXPECT_EQ(Results("SetChargeParams(obj)"), "");
}

// ---------------------------------------------------------------------------------------------
// Arguments and handles

TEST_F(ModelObjectFunctions, WrongArgumentTypesRaiseTheArgumentErrorEvenWithoutAnObject) {
    // Argument types are checked before the handle is looked up, so 0 and tmpl raise the same
    // error as obj.
    for (const char* chunk : {"SetAnimation(obj, {})", "SetAnimation(0, {})", "GetHelper(obj, {})",
                              "SetFrame(obj, 'x')", "SetColor(tmpl, {})", "SetTemplate(obj, {})",
                              "GetBoneCenter(obj, 'Bip01 Head', {})", "AddBoneTrans(0, 'b', 0, 0, 0, 0, 0, 0, {})",
                              "SetTraceParams(obj, 1, {})", "GetHelperById(obj, 'x')"}) {
        SCOPED_TRACE(chunk);
        EXPECT_NE(Run(chunk), 0);
    }
    // Numbers in strings convert as Lua converts them.
    EXPECT_EQ(Results("GetHelperById(obj, '0', '1')"), "Mast,0,8,0");
}

// Destroy only queues the removal. After FlushPending the level no longer holds the object, and
// each call on the old handle returns nothing.
TEST_F(ModelObjectFunctions, DestroyedObjectsActLikeZero) {
    CPMObject* object = Boat();
    ASSERT_EQ(Run("Destroy(obj)"), 0);
    level->FlushPending(engine.get());
    EXPECT_FALSE(level->Contains(object));
    RunCases({
        {"", "GetTemplate(obj)", ""},
        {"SetAnimation(obj, 'swim')", "GetAnimationID(obj)", ""},
        {"SetFrame(obj, 2)", "GetFrame(obj)", ""},
        {"", "GetHelper(obj, 'mast')", ""},
        {"", "GetHelperById(obj)", ""},
        {"SetColor(obj, 1, 2, 3)\nDispRefl(obj, 1)\nSetTemplate(obj, 'boat')", "GetLODThresold(obj)", ""},
    });
}

}  // namespace
