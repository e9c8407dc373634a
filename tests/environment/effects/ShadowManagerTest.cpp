// The shadow manager on a recording device: made at every restore with its slots, their textures
// and "decal_shadow#<n>" level materials, its log lines, the blur option read every 32 updates, the
// sun handed over while the sky is on, and everything let go at eviction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "content/textures/vyxTexture.h"
#include "content/textures/vyxTextureStages.h"
#include "engine/EngineDeviceFixture.h"
#include "engine/vyxLevel.h"
#include "environment/effects/vyxShadowManager.h"
#include "environment/sky/vyxSkyDome.h"
#include "screen/vyxConsole.h"

namespace {

using enginetest::EngineDevice;

// Fixture on the recording-device engine; its helpers name a slot's level material and count
// console lines for the tests below.
class ShadowManager : public EngineDevice {
protected:
    // Slot n's level material name: slot 2 gives "decal_shadow#2". The tests expect one such
    // material per slot, numbered from 0.
    std::string Material(int slot) const { return "decal_shadow#" + std::to_string(slot); }
    // Counts exact whole-line matches, so each of several restores that logs the same line adds
    // one to the count, and a line with any extra text is not counted.
    int CountLines(const std::string& line) const {
        const auto& lines = engine->GetConsole()->Lines();
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    // The texels of level 0 of a 32-bit texture, row by row.
    static std::vector<std::uint32_t> Texels(IDirect3DTexture8* texture) {
        D3DSURFACE_DESC desc{};
        D3DLOCKED_RECT locked{};
        std::vector<std::uint32_t> texels;
        // If the description or the lock fails, an empty vector comes back; callers then see a
        // size or equality mismatch. An all_of check alone would still pass on an empty vector.
        if (FAILED(texture->GetLevelDesc(0, &desc)) || FAILED(texture->LockRect(0, &locked, nullptr, 0))) return texels;
        for (UINT y = 0; y < desc.Height; ++y) {
            // Rows are stepped by the locked pitch rather than Width times four, because rows may
            // be padded; only the first Width texels of each row are kept. A 64x32 target yields
            // 2048 values.
            const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(locked.pBits) +
                                                                     static_cast<std::size_t>(y) * locked.Pitch);
            texels.insert(texels.end(), row, row + desc.Width);
        }
        // Level 0 is unlocked only on the path where the lock succeeded.
        texture->UnlockRect(0);
        return texels;
    }
};

TEST_F(ShadowManager, ARestoreMakesASlotAndAMaterialPerShadow) {
    // Three decaled shadows and a 64x32 temporary size should give three slots of that size;
    // MaxProjectedShadows is not checked here.
    Start("[OPTIONS]\nMaxDecaledShadows=3\nMaxProjectedShadows=5\nTempRSWidth=64\nTempRSHeight=32\n");
    AddToLevel("boat");   // the level's switch restores
    CShadowManager* shadows = engine->GetShadowManager();
    ASSERT_NE(shadows, nullptr);
    CLevel* level = engine->GetLevel();
    ASSERT_EQ(shadows->Slots().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const CShadowSlot& slot = shadows->Slots()[i];
        ASSERT_NE(slot.texture, nullptr);
        ASSERT_NE(slot.decal, nullptr);
        CTextureStages* stages = level->FindMaterial(Material(i));
        ASSERT_NE(stages, nullptr);
        EXPECT_EQ(stages->GetTexture(0), slot.texture.Get());
        EXPECT_EQ(stages->GetTextureName(0), "decal_shadow");
        EXPECT_EQ(slot.decal->GetMaterialName(), Material(i));
        // The decal's texture index must equal the material's index in the level, tying the decal
        // to the material found by name.
        EXPECT_EQ(slot.decal->GetTextureIndex(), level->FindMaterialIndex(Material(i)));
        // A new slot's projector sits at the origin.
        EXPECT_EQ(slot.decal->GetProjector().GetPosition().Length(), 0.0f);
        // The render target's size, cleared to transparent black.
        const D3DSURFACE_DESC& desc = slot.texture->GetLevelDesc();
        EXPECT_EQ(desc.Width, 64u);
        EXPECT_EQ(desc.Height, 32u);
        const std::vector<std::uint32_t> texels = Texels(slot.texture->GetD3DTexture());
        EXPECT_EQ(texels.size(), 64u * 32u);
        EXPECT_TRUE(std::all_of(texels.begin(), texels.end(), [](std::uint32_t t) { return t == 0; }));
    }
    // Numbering stops at count minus one, so with three slots there is no material for slot 3.
    EXPECT_EQ(level->FindMaterial(Material(3)), nullptr);

    // Later restores reuse the materials and hand them the new slots' textures.
    const std::size_t materials = level->GetMaterialCount();
    CTextureStages* first = level->FindMaterial(Material(0));
    // RestoreAll builds a new manager, so its pointer is fetched again. An unchanged material
    // count and the same stages object show that the material was reused rather than added again.
    // Its stage 0 now holds the new slot 0 texture.
    ASSERT_TRUE(engine->RestoreAll());
    shadows = engine->GetShadowManager();
    EXPECT_EQ(level->GetMaterialCount(), materials);
    EXPECT_EQ(level->FindMaterial(Material(0)), first);
    EXPECT_EQ(first->GetTexture(0), shadows->Slots()[0].texture.Get());
}

TEST_F(ShadowManager, TheSmallTextureTheSharedTargetAndTheQuad) {
    Start("[OPTIONS]\nTempRSWidth=64\nTempRSHeight=32\n");
    AddToLevel("boat");
    CShadowManager* shadows = engine->GetShadowManager();
    ASSERT_NE(shadows, nullptr);
    // With no MaxDecaledShadows there are no slots and no materials, yet the small texture, the
    // shared target and the quad are still made.
    EXPECT_TRUE(shadows->Slots().empty());
    EXPECT_EQ(engine->GetLevel()->FindMaterial(Material(0)), nullptr);
    ASSERT_NE(shadows->GetSmallTexture(), nullptr);
    // The small texture is expected to be 8 rows of the same 8 texels, four zero and then four
    // with every bit set, 64 values in all.
    std::vector<std::uint32_t> row = {0, 0, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    std::vector<std::uint32_t> expected;
    for (int y = 0; y < 8; ++y) expected.insert(expected.end(), row.begin(), row.end());
    EXPECT_EQ(Texels(shadows->GetSmallTexture()), expected);
    ASSERT_NE(shadows->GetSharedTexture(), nullptr);
    D3DSURFACE_DESC desc{};
    shadows->GetSharedTexture()->GetLevelDesc(0, &desc);
    // The shared texture must be a render target whose width comes from TempRSWidth.
    EXPECT_EQ(desc.Usage, static_cast<DWORD>(D3DUSAGE_RENDERTARGET));
    EXPECT_EQ(desc.Width, 64u);
    ASSERT_NE(shadows->GetQuad(), nullptr);
    EXPECT_TRUE(shadows->IsRenderTargetAvailable());
}

TEST_F(ShadowManager, EveryRestoreLogsThatNoShadowsWereAllocated) {
    Start("[OPTIONS]\nMaxDecaledShadows=2\n");
    AddToLevel("boat");
    ASSERT_TRUE(engine->RestoreAll());
    // The restore inside AddToLevel plus this RestoreAll give two of each line.
    EXPECT_EQ(CountLines("Shadow manager successfully initialized"), 2);
    EXPECT_EQ(CountLines("There is no shadows were allocated by objects"), 2);
    // In the log file the two lines must also be adjacent and in this order.
    EXPECT_NE(dir.Read("log.txt").find("Shadow manager successfully initialized\n"
                                       "There is no shadows were allocated by objects\n"),
              std::string::npos);
    EXPECT_EQ(engine->GetShadowManager()->GetCasterCount(), 0u);
}

TEST_F(ShadowManager, ShadowCountsOutsideTheirRangeAreHeldToItWithALogLine) {
    struct Case {
        const char* setting;
        unsigned slots;
        const char* line;   // null: nothing logged
    };
    // Settings are held to the range 0 to 64. A number too large for any integer type is still
    // logged as written and becomes 64. An empty setting gives 0 with no line logged.
    const Case cases[] = {
        {"", 0, nullptr},
        {"12", 12, nullptr},
        {"64", 64, nullptr},
        {"-1", 0, "MaxDecaledShadows=-1 is out of range (0 to 64): 0 used"},
        {"65", 64, "MaxDecaledShadows=65 is out of range (0 to 64): 64 used"},
        {"99999999999999999999", 64, "MaxDecaledShadows=99999999999999999999 is out of range (0 to 64): 64 used"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        // MaxProjectedShadows=-5 in every case checks that the second count is clamped and logged
        // independently of the first.
        Start(std::string("[OPTIONS]\nMaxDecaledShadows=") + c.setting + "\nMaxProjectedShadows=-5\n");
        AddToLevel("boat");   // a restore with a level: the slots are made
        ASSERT_NE(engine->GetShadowManager(), nullptr);
        EXPECT_EQ(engine->GetShadowManager()->Slots().size(), c.slots);
        const auto& lines = engine->GetConsole()->Lines();
        const bool logged = std::any_of(lines.begin(), lines.end(),
                                        [](const std::string& l) { return l.rfind("MaxDecaledShadows=", 0) == 0; });
        EXPECT_EQ(logged, c.line != nullptr);
        if (c.line) EXPECT_GE(CountLines(c.line), 1);
        EXPECT_GE(CountLines("MaxProjectedShadows=-5 is out of range (0 to 64): 0 used"), 1);
        // Each case tears the engine down so that the next Start begins fresh.
        engine.reset();
        enginetest::g_recorder = nullptr;   // the next engine's device creation already logs
    }
}

TEST_F(ShadowManager, WithoutALevelItMakesNothing) {
    Start("[OPTIONS]\nMaxDecaledShadows=2\n");
    // A restore with no level loaded.
    ASSERT_TRUE(engine->RestoreAll());
    CShadowManager* shadows = engine->GetShadowManager();
    ASSERT_NE(shadows, nullptr);
    EXPECT_EQ(shadows->GetSmallTexture(), nullptr);
    // With MaxDecaledShadows=2 a slot entry exists at index 0, but no texture has been made for
    // it.
    EXPECT_EQ(shadows->Slots()[0].texture, nullptr);
    // OnReset reports failure when there is no level.
    EXPECT_FALSE(shadows->OnReset(engine->GetDevice(), engine.get()));
    EXPECT_EQ(CountLines("Shadow manager successfully initialized"), 0) << "only a restore with a level logs";
}

TEST_F(ShadowManager, EvictionLetsEverythingGoAndTheMaterialsForgetTheirTextures) {
    Start("[OPTIONS]\nMaxDecaledShadows=2\n");
    // Baseline of default-pool resources, taken before the level brings in shadow resources.
    const int before = recorder->DefaultPoolResources();
    AddToLevel("boat");
    CLevel* level = engine->GetLevel();
    ASSERT_NE(level->FindMaterial(Material(1))->GetTexture(0), nullptr);
    // Eviction destroys the manager and clears stage 0 of each shadow material, while the
    // materials stay in the level.
    ASSERT_TRUE(engine->EvictAll());
    EXPECT_EQ(engine->GetShadowManager(), nullptr);
    EXPECT_EQ(level->FindMaterial(Material(0))->GetTexture(0), nullptr);
    EXPECT_EQ(level->FindMaterial(Material(1))->GetTexture(0), nullptr);
    // The device resets only once nothing of the default pool is held (the shared target included).
    D3DPRESENT_PARAMETERS pp;
    pp.BackBufferWidth = 640;
    pp.BackBufferHeight = 480;
    pp.Windowed = TRUE;
    // Reset succeeds only when no default-pool resources are held, so D3D_OK plus the count back
    // at baseline shows that the slot textures and the shared target were all released.
    EXPECT_EQ(engine->GetDevice()->Reset(&pp), D3D_OK);
    EXPECT_EQ(recorder->DefaultPoolResources(), before);
}

TEST_F(ShadowManager, TheBlurOptionIsReadEvery32Updates) {
    Start();
    AddToLevel("boat");
    CShadowManager* shadows = engine->GetShadowManager();
    engine->SetConfig("BlurDecaledShadows", "true");
    // Updates 1 to 31 leave the flag alone; the 32nd update reads the config. Switching off below
    // takes the same count.
    for (int i = 1; i < 32; ++i) engine->Update(engine.get());
    EXPECT_FALSE(shadows->IsBlur());
    engine->Update(engine.get());
    EXPECT_TRUE(shadows->IsBlur()) << "the 32nd update reads it";
    engine->SetConfig("BlurDecaledShadows", "false");
    for (int i = 1; i < 32; ++i) engine->Update(engine.get());
    EXPECT_TRUE(shadows->IsBlur());
    engine->Update(engine.get());
    EXPECT_FALSE(shadows->IsBlur());
}

TEST_F(ShadowManager, TheSunLightsTheShadowsWhileTheSkyIsOn) {
    Start();
    AddToLevel("boat");
    CShadowManager* shadows = engine->GetShadowManager();
    // The direction is normalised on set: (3, 0, 4) has length 5, so it becomes (0.6, 0, 0.8).
    shadows->SetLightDirection(Vector3D(3, 0, 4));
    EXPECT_FLOAT_EQ(shadows->GetLightDirection().x, 0.6f);
    EXPECT_FLOAT_EQ(shadows->GetLightDirection().z, 0.8f);
    engine->Update(engine.get());
    // With the sky off, an update leaves the set direction unchanged.
    EXPECT_FLOAT_EQ(shadows->GetLightDirection().x, 0.6f) << "the sky is off";

    engine->EnableSky(true);
    engine->Update(engine.get());
    Vector3D sun;
    kivMath::Vector4D colour;
    engine->GetSkyDome()->GetSunDirection(sun);
    engine->GetSkyDome()->GetSunColor(colour);
    // With the sky on, the light points opposite the sky's sun direction, normalised, and the sun
    // colour is copied as it is.
    const Vector3D toward = (-sun).GetNormalized();
    EXPECT_FLOAT_EQ(shadows->GetLightDirection().x, toward.x);
    EXPECT_FLOAT_EQ(shadows->GetLightDirection().y, toward.y);
    EXPECT_FLOAT_EQ(shadows->GetLightColor().x, colour.x);
    EXPECT_FLOAT_EQ(shadows->GetLightColor().w, colour.w);
}

}  // namespace
