/*
 * Exercises the engine's texture and material registries through CEngine. Textures are loaded by
 * folder and name, and the special names starting with video become dynamic textures with no file.
 * Reference counting is shared between the registry and holders such as CTextureStages, and
 * eviction drops device objects. Materials live in a global table, and level materials are held by
 * index and linked to that table by their stage 0 name. Each test works in a temporary folder, and
 * the virtual file archives are reset before and after each test so nothing carries over between
 * tests.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "content/textures/vyxMaterial.h"
#include "content/textures/vyxTexture.h"
#include "content/textures/vyxTextureStages.h"
#include "engine/vyxLevel.h"
#include "engine/vyxScene.h"
#include "files/vyxVirtualFile.h"
#include "platform/system/vyxPathScope.h"
#include "support/LogCapture.h"
#include "support/ParamNames.h"
#include "support/RecordingDevice.h"
#include "support/TempDir.h"

using testsupport::TempDir;

namespace {

// A 2x2 32-bit TGA.
std::string TgaFile() {
    std::string file = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 8};
    file.append(16, '\x40');
    return file;
}

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { CVirtualFile::ResetArchivesForTests(); }
    void TearDown() override { CVirtualFile::ResetArchivesForTests(); }

    // Members are built in order, so the temporary folder exists before the engine is constructed
    // and goes away only after the engine is destroyed.
    TempDir dir;
    CEngine engine;
};

// fileExists says whether a .tga of that name is written first. loaded and dynamic are the
// expected results of LoadTexture and of IsEmpty on the found texture.
struct VideoNameCase {
    const char* name;
    bool fileExists;
    bool loaded;
    bool dynamic;
};

// Lets gtest show a failing case by its name and whether a file was written, instead of raw bytes.
void PrintTo(const VideoNameCase& c, std::ostream* os) {
    *os << '"' << c.name << '"' << (c.fileExists ? " with a file" : " without a file");
}

class VideoNameTest : public RegistryTest, public ::testing::WithParamInterface<VideoNameCase> {};

}  // namespace

TEST_P(VideoNameTest, VideoAndOneCharacterMakeADynamicTextureOtherNamesAFile) {
    const VideoNameCase& c = GetParam();
    // The file is written with a forward slash while the load below passes a backslash folder, so
    // a file-backed case can only load if the lookup accepts either separator.
    if (c.fileExists) dir.Write(std::string("Textures/") + c.name + ".tga", TgaFile());
    EXPECT_EQ(engine.LoadTexture("Textures\\", c.name, 1, D3DFMT_UNKNOWN), c.loaded) << c.name;
    CTexture* texture = engine.FindTexture(c.name);
    ASSERT_EQ(texture != nullptr, c.loaded) << c.name;
    if (!texture) return;
    EXPECT_EQ(texture->GetName(), c.name);
    // Dynamic textures report IsEmpty because they have no bytes from a file; file-backed ones do
    // not.
    EXPECT_EQ(texture->IsEmpty(), c.dynamic) << c.name;
    if (!c.dynamic) return;
    RecordingDevice rec;
    // Binding creates the device texture. With nothing configured it is 512 by 256.
    ASSERT_TRUE(texture->Bind(rec.Device(), 0));
    D3DSURFACE_DESC desc;
    texture->GetD3DTexture()->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 512u);
    EXPECT_EQ(desc.Height, 256u);
}

// Only lower-case video, with nothing or one character after it, becomes dynamic without a file.
// video12 and Video1 are ordinary names that load only when their file exists, and an empty name
// never loads.
INSTANTIATE_TEST_SUITE_P(Cases, VideoNameTest,
                         ::testing::Values(VideoNameCase{"video1", false, true, true},
                                           VideoNameCase{"video", false, true, true},
                                           VideoNameCase{"video12", true, true, false},
                                           VideoNameCase{"video12", false, false, false},
                                           VideoNameCase{"Video1", true, true, false},
                                           VideoNameCase{"Video1", false, false, false},
                                           VideoNameCase{"", false, false, false}),
                         [](const ::testing::TestParamInfo<VideoNameCase>& info) {
                             // The name plus the file flag keeps generated names unique, since
                             // video12 and Video1 each appear twice.
                             return testsupport::TestName(info.param.name) +
                                    (info.param.fileExists ? "WithAFile" : "WithoutAFile");
                         });

// The two configuration keys override the 512 by 256 default, and only the bind reads them. The
// empty folder shows a dynamic name needs no folder.
TEST_F(RegistryTest, TheVideoTextureSizeComesFromTheConfiguration) {
    engine.SetConfig("VideoTextureWidth", "128");
    engine.SetConfig("VideoTextureHeight", "64");
    ASSERT_TRUE(engine.LoadTexture("", "video2", 1, D3DFMT_UNKNOWN));
    RecordingDevice rec;
    CTexture* texture = engine.FindTexture("video2");
    ASSERT_TRUE(texture->Bind(rec.Device(), 0));
    D3DSURFACE_DESC desc;
    texture->GetD3DTexture()->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 128u);
    EXPECT_EQ(desc.Height, 64u);
}

TEST_F(RegistryTest, ATextureIsLoadedOnceAndUnusedOnRequest) {
    dir.Write("rock.tga", TgaFile());
    ASSERT_TRUE(engine.LoadTexture("", "rock", 1, D3DFMT_UNKNOWN));
    CTexture* first = engine.FindTexture("rock");
    ASSERT_NE(first, nullptr);
    // Deleting the file means the second load can only succeed by answering from the registry, and
    // the pointer must be the same one.
    ASSERT_EQ(std::remove((dir.Path() + "/rock.tga").c_str()), 0);
    EXPECT_TRUE(engine.LoadTexture("", "rock", 1, D3DFMT_UNKNOWN));
    EXPECT_EQ(engine.FindTexture("rock"), first);
    // Names are looked up case-sensitively.
    EXPECT_EQ(engine.FindTexture("Rock"), nullptr);

    engine.UnuseTexture("rock");
    EXPECT_EQ(engine.FindTexture("rock"), nullptr);
    // Unusing a name that is already gone does nothing harmful. The next load then fails because
    // both the file and the entry are gone.
    engine.UnuseTexture("rock");
    EXPECT_FALSE(engine.LoadTexture("", "rock", 1, D3DFMT_UNKNOWN));
    EXPECT_EQ(engine.FindTexture("rock"), nullptr);
}

// Drawing asks for its textures every frame: a name a script gives that leads out of the game folder
// is refused with one line and not looked for again; an engine texture the folder lacks is warned
// about once, by its file; one that is there is found without a word.
TEST_F(RegistryTest, ARefusedNameAndAMissingEngineTextureAreToldOnce) {
    testsupport::LogCapture log;
    for (int frame = 0; frame < 3; ++frame) {
        // Each frame runs inside a script path scope named SystemUpdate, and that name is the
        // prefix of the refusal line checked below.
        const auto script = vyxPlatform::CPathScope::Script("SystemUpdate");
        // Folder and name are joined as given, and the result climbs out of the game folder. It is
        // refused on every frame, but logged only on the first.
        EXPECT_FALSE(engine.LoadTexture(".\\Textures\\", "../../etc/passwd", 1, D3DFMT_UNKNOWN));
        EXPECT_EQ(engine.FindEngineTexture(".\\Textures\\", "Sun"), nullptr);
    }
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "SystemUpdate: \".\\Textures\\../../etc/passwd\" refused: outside the game folder",
                             "Warning: engine texture [Textures\\Sun] not found"}));
    dir.Write("Textures/water/ocean.tga", TgaFile());
    // A nested name with a backslash loads from a file written under forward-slash folders.
    ASSERT_TRUE(engine.LoadTexture(".\\Textures\\", "water\\ocean", 0, D3DFMT_UNKNOWN));
    EXPECT_NE(engine.FindEngineTexture(".\\Textures\\", "water\\ocean"), nullptr);
    // Finding a texture that is present adds no line.
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST_F(RegistryTest, RegisteringANameAgainKeepsTheOldTextureAliveForItsHolders) {
    auto* old = new CTexture("screen");
    auto* replacement = new CTexture("screen");
    // Registering the same pointer twice succeeds both times.
    EXPECT_TRUE(engine.RegisterTexture(old));
    EXPECT_TRUE(engine.RegisterTexture(old));
    // A second object under the same name takes over lookups, yet old must still be readable
    // afterwards, so the replaced object is not deleted at that point. A null pointer is refused.
    EXPECT_TRUE(engine.RegisterTexture(replacement));
    EXPECT_EQ(engine.FindTexture("screen"), replacement);
    EXPECT_EQ(old->GetName(), "screen");
    EXPECT_FALSE(engine.RegisterTexture(nullptr));
}

// A texture that tells when it is deleted.
class CWatchedTexture : public CTexture {
public:
    CWatchedTexture(const std::string& name, bool& deleted) : CTexture(name), m_deleted(deleted) {}
    ~CWatchedTexture() override { m_deleted = true; }

private:
    // Held by reference, so the flag must outlive the texture.
    bool& m_deleted;
};

TEST_F(RegistryTest, UnusingATextureDropsOnlyTheRegistrysReference) {
    bool deleted = false;
    engine.RegisterTexture(new CWatchedTexture("sail", deleted));
    CTextureStages holder;
    // The holder takes its own reference, which keeps the texture alive after the registry lets
    // go.
    holder.SetTexture(0, "sail", engine.FindTexture("sail"));
    CTexture* held = holder.GetTexture(0);
    engine.UnuseTexture("sail");
    EXPECT_EQ(engine.FindTexture("sail"), nullptr);
    EXPECT_FALSE(deleted);   // the holder may still draw it
    EXPECT_EQ(held->GetName(), "sail");
    // Dropping the holder's reference releases the last one, so the texture is deleted right here.
    holder.SetTexture(0, "sail", nullptr);
    EXPECT_TRUE(deleted);

    // Unused and held by nobody: deleted at once.
    deleted = false;
    engine.RegisterTexture(new CWatchedTexture("sail", deleted));
    // With no other holder, unusing drops the only reference and deletes at once.
    engine.UnuseTexture("sail");
    EXPECT_TRUE(deleted);
}

TEST_F(RegistryTest, ATextureOutOfTheRegistryStillLosesItsDeviceObjectsAtAnEviction) {
    RecordingDevice rec;
    dir.Write("rock.tga", TgaFile());
    ASSERT_TRUE(engine.LoadTexture("", "rock", 1, D3DFMT_UNKNOWN));
    // The CTextureRef keeps a reference, so the texture survives UnuseTexture.
    const CTextureRef held = engine.FindTexture("rock");
    engine.UnuseTexture("rock");
    ASSERT_TRUE(held->Bind(rec.Device(), 0));   // a holder draws it again: it is rebuilt from its bytes
    ASSERT_NE(held->GetD3DTexture(), nullptr);
    // EvictAll must still reach this texture even though the registry no longer lists it.
    engine.EvictAll();
    EXPECT_EQ(held->GetD3DTexture(), nullptr);
}

TEST_F(RegistryTest, ClearedMaterialsLiveOnInTheLevelMaterialsLinkedToThem) {
    // GetMaterial creates rock, and AddLevelMaterial links the stages to it through stage 0's
    // name. After ClearMaterials empties the table, the stages still point at that object with its
    // Power of 7.
    ASSERT_TRUE(engine.LoadEmptyLevel("sea"));
    engine.SwitchLevel("sea");
    engine.GetMaterial("rock")->colours.Power = 7.0f;
    auto* stages = new CTextureStages;
    stages->SetTexture(0, "rock", nullptr);
    ASSERT_TRUE(engine.AddLevelMaterial(stages, engine.GetLevel(), "m_rock"));
    engine.ClearMaterials();
    EXPECT_EQ(engine.FindMaterial("rock"), nullptr);
    ASSERT_NE(stages->GetMaterial(), nullptr);
    EXPECT_EQ(stages->GetMaterial()->colours.Power, 7.0f);
}

TEST_F(RegistryTest, ADestroyedLevelMaterialLeavesItsIndexEmptyUntilItsNameComesBack) {
    ASSERT_TRUE(engine.LoadEmptyLevel("sea"));
    engine.SwitchLevel("sea");
    // Creates default, so the stages added below get a material.
    engine.LoadMaterials();
    CLevel* level = engine.GetLevel();
    auto* first = new CTextureStages;
    auto* second = new CTextureStages;
    ASSERT_TRUE(engine.AddLevelMaterial(first, level, "first"));
    ASSERT_TRUE(engine.AddLevelMaterial(second, level, "second"));
    // Moves the queued additions into the level, so RemoveObject can find first there.
    level->FlushPending(&engine);
    ASSERT_TRUE(engine.RemoveObject(first, level));
    level->FlushPending(&engine);   // deletes it: the level owned it
    // The removed material leaves an empty slot at index 0 instead of shifting second down.
    EXPECT_EQ(level->GetMaterialAt(0), nullptr);
    EXPECT_EQ(level->FindMaterial("first"), nullptr);
    EXPECT_EQ(level->GetMaterialAt(1), second);   // the others keep the indices draws know
    RecordingDevice rec;
    rec.Recorder()->ClearCalls();
    // Applying the empty slot answers true and issues no device call.
    EXPECT_TRUE(engine.ApplyLevelMaterial(rec.Device(), 0, 1, 0, 0));
    EXPECT_TRUE(rec.Calls().empty());

    auto* again = new CTextureStages;
    // A material under the removed name reuses the empty slot, so the count stays at 2.
    ASSERT_TRUE(engine.AddLevelMaterial(again, level, "first"));
    EXPECT_EQ(level->GetMaterialAt(0), again);
    EXPECT_EQ(level->GetMaterialCount(), 2u);
}

TEST_F(RegistryTest, AnEvictionDropsTheTexturesDeviceObjects) {
    RecordingDevice rec;
    dir.Write("rock.tga", TgaFile());
    ASSERT_TRUE(engine.LoadTexture("", "rock", 1, D3DFMT_UNKNOWN));
    CTexture* rock = engine.FindTexture("rock");
    // Binding builds the device texture from the loaded file. EvictAll must then drop it while the
    // CTexture itself stays registered.
    ASSERT_TRUE(rock->Bind(rec.Device(), 0));
    ASSERT_NE(rock->GetD3DTexture(), nullptr);
    engine.EvictAll();
    EXPECT_EQ(rock->GetD3DTexture(), nullptr);
}

// LoadMaterials creates default only when it is missing, with the colours checked below. A default
// made earlier through GetMaterial is kept as the same object, with its changed diffuse intact.
TEST_F(RegistryTest, LoadMaterialsMakesDefaultOnlyWhenTheScriptDidNot) {
    EXPECT_EQ(engine.FindMaterial("default"), nullptr);
    ASSERT_TRUE(engine.LoadMaterials());
    const CMaterial* made = engine.FindMaterial("default");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->colours.Diffuse.r, 1.0f);
    EXPECT_EQ(made->colours.Diffuse.a, 1.0f);
    EXPECT_EQ(made->colours.Ambient.g, 0.15f);
    EXPECT_EQ(made->colours.Ambient.a, 0.15f);
    EXPECT_EQ(made->colours.Specular.r, 0.0f);
    EXPECT_EQ(made->colours.Power, 0.0f);
    EXPECT_EQ(made->envColour, 0xFFFFFFFFu);

    engine.ClearMaterials();
    CMaterial* own = engine.GetMaterial("default");
    own->colours.Diffuse.r = 0.5f;
    engine.LoadMaterials();
    EXPECT_EQ(engine.FindMaterial("default"), own);
    EXPECT_EQ(own->colours.Diffuse.r, 0.5f);
}

TEST_F(RegistryTest, GetMaterialCreatesOnceAndResetMaterialsResetsEveryOne) {
    CMaterial* water = engine.GetMaterial("water");
    // GetMaterial returns the existing object on a second call, and lookups are case-sensitive.
    EXPECT_EQ(engine.GetMaterial("water"), water);
    EXPECT_EQ(engine.FindMaterial("Water"), nullptr);
    water->colours.Power = 5.0f;
    water->reflectMapName = "sky";
    // ResetMaterials resets the colours of every material in place but leaves reflectMapName as it
    // was.
    engine.ResetMaterials();
    EXPECT_EQ(water->colours.Power, 0.0f);
    EXPECT_EQ(water->reflectMapName, "sky");
}

TEST_F(RegistryTest, LevelMaterialsLinkTheLowerCasedStage0NameElseDefault) {
    ASSERT_TRUE(engine.LoadEmptyLevel("sea"));
    engine.SwitchLevel("sea");
    CLevel* level = engine.GetLevel();
    engine.LoadMaterials();
    CMaterial* rockMaterial = engine.GetMaterial("rock");

    auto* rock = new CTextureStages;
    // Stage 0 named Rock links to the material rock because the name is lower-cased first. Sand
    // finds no material named sand and gets default instead.
    rock->SetTexture(0, "Rock", nullptr);
    auto* sand = new CTextureStages;
    sand->SetTexture(0, "Sand", nullptr);
    auto* again = new CTextureStages;
    ASSERT_TRUE(engine.AddLevelMaterial(rock, level, "m_rock"));
    ASSERT_TRUE(engine.AddLevelMaterial(sand, level, "m_sand"));
    // A repeated level material name is refused and the caller keeps ownership, hence the delete.
    EXPECT_FALSE(engine.AddLevelMaterial(again, level, "m_rock"));
    delete again;

    EXPECT_EQ(rock->GetMaterial(), rockMaterial);
    EXPECT_EQ(sand->GetMaterial(), engine.FindMaterial("default"));
    EXPECT_EQ(level->FindMaterial("m_sand"), sand);
    // Indices follow the order of addition, and an unknown name answers -1.
    EXPECT_EQ(level->FindMaterialIndex("m_sand"), 1);
    EXPECT_EQ(level->FindMaterialIndex("m_mud"), -1);
    EXPECT_EQ(level->GetMaterialAt(0), rock);
    // An index past the end reads as null.
    EXPECT_EQ(level->GetMaterialAt(2), nullptr);

    // The stages are owned objects of the level.
    EXPECT_TRUE(level->IsQueuedForAddition(rock));
    level->FlushPending(&engine);
    EXPECT_TRUE(level->Contains(sand));
    // Clear empties both the index table and the name lookup.
    level->Clear();
    EXPECT_EQ(level->GetMaterialCount(), 0u);
    EXPECT_EQ(level->FindMaterial("m_rock"), nullptr);
}

TEST_F(RegistryTest, ApplyLevelMaterialByMode) {
    ASSERT_TRUE(engine.LoadEmptyLevel("sea"));
    engine.SwitchLevel("sea");
    engine.LoadMaterials();
    ASSERT_TRUE(engine.AddLevelMaterial(new CTextureStages, engine.GetLevel(), "plain"));
    RecordingDevice rec;

    rec.Recorder()->ClearCalls();
    // Index -1 means no material: the call succeeds without touching the device.
    EXPECT_TRUE(engine.ApplyLevelMaterial(rec.Device(), -1, 0, 0, 0));
    EXPECT_TRUE(rec.Calls().empty());

    // Modes 0 and 1 both begin by setting the device material.
    for (int mode : {0, 1}) {
        rec.Recorder()->ClearCalls();
        EXPECT_TRUE(engine.ApplyLevelMaterial(rec.Device(), 0, mode, 0, 0));
        ASSERT_FALSE(rec.Calls().empty());
        EXPECT_EQ(rec.Calls().front(), "SetMaterial") << mode;
    }

    // An index past the table draws nothing rather than reading past it.
    rec.Recorder()->ClearCalls();
    EXPECT_TRUE(engine.ApplyLevelMaterial(rec.Device(), 5, 1, 0, 0));
    EXPECT_TRUE(rec.Calls().empty());

    rec.Recorder()->ClearCalls();
    // Mode 2 binds no texture and sets both stage 0 operations to 1, even though the material
    // exists.
    EXPECT_TRUE(engine.ApplyLevelMaterial(rec.Device(), 0, 2, 0, 0));
    EXPECT_EQ(rec.Calls(), (std::vector<std::string>{"SetTexture(0, null)", "SetTextureStageState(0, COLOROP, 1)",
                                                     "SetTextureStageState(0, ALPHAOP, 1)"}));
}

TEST_F(RegistryTest, StagesWithoutAMaterialApplyNothing) {
    // No "default" exists yet, so the stages stay unlinked.
    ASSERT_TRUE(engine.LoadEmptyLevel("sea"));
    engine.SwitchLevel("sea");
    auto* stages = new CTextureStages;
    ASSERT_TRUE(engine.AddLevelMaterial(stages, engine.GetLevel(), "bare"));
    EXPECT_EQ(stages->GetMaterial(), nullptr);
    RecordingDevice rec;
    rec.Recorder()->ClearCalls();
    // Apply fails on unlinked stages, yet ApplyLevelMaterial still answers true and sends nothing
    // to the device.
    EXPECT_FALSE(stages->Apply(rec.Device(), 1, 0, 0));
    EXPECT_TRUE(engine.ApplyLevelMaterial(rec.Device(), 0, 1, 0, 0));
    EXPECT_TRUE(rec.Calls().empty());
}
