/*
 * Drives a CEngine through the EngineDevice fixture, whose recording device logs each device call
 * as text, and checks those logs. The tests cover which resources a restore creates and in what
 * order, and how a forced lost or not-reset device is evicted, reset and restored across levels.
 * They also cover default render and texture-stage states, vertex-buffer usage and locking,
 * temporary targets, gamma ramps and some config switches. Each test calls Start, sometimes with
 * config text and a creation behaviour, clears the log where only later calls matter, and filters
 * it by prefix with Calls. Cooperative-level results are forced through the gfx test hooks, so
 * Frame takes its lost or reset path on demand, and the last test repeats that cycle on a headless
 * GL context.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineDeviceFixture.h"
#include "engine/vyxErrors.h"
#include "engine/vyxLevel.h"
#include "engine/vyxLightManager.h"
#include "engine/vyxScene.h"
#include "engine/vyxShaderManager.h"
#include "engine/vyxVBManager.h"
#include "platform/gfx/vyxD3DX8.h"
#include "platform/gfx/vyxGfxTestHooks.h"
#include "platform/gfx/vyxRecordingBuffer.h"
#include "platform/gfx/vyxRecordingDevice.h"
#include "screen/vyxConsole.h"
#include "script/host/vyxScriptHost.h"
#include "support/FakeClock.h"
#include "support/ParamNames.h"
#include "support/TempDir.h"
#include "support/TestWindow.h"

extern "C" {
#include <lua.h>
}

using testsupport::HeadlessPlatform;
using testsupport::TempDir;
using vyxPlatform::gfx::CRecordingDevice;

using namespace enginetest;


// Two levels exist here, harbour holding crab and the current one holding boat, so the log shows
// which levels are evicted and which are restored.
TEST_F(EngineDevice, ResetEvictsEveryLevelThenRestoresTheEngineAndTheCurrentLevel) {
    Start();
    AddToLevel("boat");
    engine->LoadEmptyLevel("harbour");
    auto* crab = new DeviceObject("crab");
    engine->AddObject(crab, engine->FindLevel("harbour"), true);
    engine->FindLevel("harbour")->FlushPending(engine.get());
    // Clearing here leaves only what the forced reset inside Frame records.
    recorder->ClearCalls();

    // The next cooperative-level test reports not-reset, so Frame evicts, calls Reset and restores
    // instead of rendering, and returns 0.
    vyxPlatform::gfx::ForceCooperativeLevel(D3DERR_DEVICENOTRESET);
    EXPECT_EQ(engine->Frame(), 0);
    const std::vector<std::string> expected = {
        "crab OnEvict",   // every level, in the map's order
        "boat OnEvict",
        "lua OnEvict",
        "Reset",
        "lua OnEvict",    // the engine's reset begins by evicting its own objects
        "CreateDepthStencilSurface(640x480, D24S8) -> ds#",
        "CreateDepthStencilSurface(256x256, D24S8) -> ds#",   // the temporary render-to-surface
        "CreateVertexBuffer(80, 520, 0x00000102, DEFAULT) -> vb#",   // the quad
        "CreateTexture(256x256, 1, 1, A8R8G8B8, DEFAULT) -> tex#",
        "CreateVertexBuffer(36864, 520, 0x00000002, DEFAULT) -> vb#",
        "CreateVertexBuffer(73728, 520, 0x00000012, DEFAULT) -> vb#",
        "CreateVertexBuffer(98304, 520, 0x00000112, DEFAULT) -> vb#",
        "CreateVertexBuffer(122880, 520, 0x00000212, DEFAULT) -> vb#",
        "CreateVertexBuffer(73728, 520, 0x00000142, DEFAULT) -> vb#",
        "CreateVertexBuffer(73728, 520, 0x00000182, DEFAULT) -> vb#",
        "CreateVertexBuffer(98304, 520, 0x00000242, DEFAULT) -> vb#",
        "CreateVertexBuffer(110592, 520, 0x00000152, DEFAULT) -> vb#",
        "CreateVertexBuffer(110592, 520, 0x00000192, DEFAULT) -> vb#",
        "CreateVertexBuffer(80, 8, 0x00000102, MANAGED) -> vb#",   // the shadow manager's quad,
        "CreateTexture(8x8, 1, 0, A8R8G8B8, MANAGED) -> tex#",    // its small texture
        "CreateTexture(256x256, 1, 1, A8R8G8B8, DEFAULT) -> tex#",  // and its shared target
        "lua OnReset",
        "SetRenderState(ZENABLE, 1)",
        "boat OnReset",   // only the current level's objects
        "CreateTexture(256x256, 1, 1, A8R8G8B8, DEFAULT) -> tex#",   // then its water's three targets
        "CreateTexture(256x256, 1, 1, A8R8G8B8, DEFAULT) -> tex#",
        "CreateTexture(256x256, 1, 1, A8R8G8B8, DEFAULT) -> tex#",
    };
    // Only calls starting with one of these prefixes are kept, in recorded order, so unrelated
    // device calls cannot shift the indices.
    const std::vector<std::string> got =
        Calls({"crab", "boat", "lua", "Reset", "CreateDepthStencilSurface", "CreateVertexBuffer", "CreateTexture",
               "SetRenderState(ZENABLE"});
    // On a size mismatch the whole filtered list is printed to show what was missing or extra.
    ASSERT_EQ(got.size(), expected.size()) << ::testing::PrintToString(got);
    // rfind at position 0 is a prefix test, so the resource name after "-> " may carry any number.
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].rfind(expected[i], 0), 0u) << got[i];
    EXPECT_TRUE(engine->AreDeviceObjectsValid());
    // The forced result is cleared once the reset succeeds, so later frames see a working device.
    EXPECT_EQ(vyxPlatform::gfx::ForcedCooperativeLevel(), D3D_OK);
    EXPECT_EQ(engine->GetLevel()->FindObject("boat"), nullptr);   // names re-registered: none given
}

TEST_F(EngineDevice, DefaultRenderStatesComeInTheirOrder) {
    // MaxMipMap from this config reaches stage 0 as its MAXMIPLEVEL, the last of its sixteen
    // states.
    Start("[OPTIONS]\nMaxMipMap=3\n");
    ASSERT_TRUE(engine->RestoreAll());
    const std::vector<std::string> expected = {
        "ZENABLE, 1", "FILLMODE, 3", "SHADEMODE, 2", "LINEPATTERN, 0", "ZWRITEENABLE, 1", "ALPHATESTENABLE, 0",
        "LASTPIXEL, 1", "SRCBLEND, 2", "DESTBLEND, 1", "CULLMODE, 3", "ZFUNC, 4", "ALPHAREF, 0", "ALPHAFUNC, 8",
        "DITHERENABLE, 0", "ALPHABLENDENABLE, 0", "FOGENABLE, 0", "SPECULARENABLE, 0", "FOGCOLOR, 0",
        "FOGTABLEMODE, 0", "FOGSTART, 0", "FOGEND, 0", "FOGDENSITY, 0", "EDGEANTIALIAS, 0", "ZBIAS, 0",
        "RANGEFOGENABLE, 0", "STENCILENABLE, 0", "STENCILFAIL, 1", "STENCILZFAIL, 1", "STENCILPASS, 1",
        "STENCILFUNC, 8", "STENCILREF, 0", "STENCILMASK, 4294967295", "STENCILWRITEMASK, 4294967295",
        "TEXTUREFACTOR, 0", "WRAP0, 0", "WRAP1, 0", "WRAP2, 0", "WRAP3, 0", "WRAP4, 0", "WRAP5, 0", "WRAP6, 0",
        "WRAP7, 0", "CLIPPING, 1", "LIGHTING, 0", "AMBIENT, 4294967295", "FOGVERTEXMODE, 0", "COLORVERTEX, 1",
        "LOCALVIEWER, 0", "NORMALIZENORMALS, 1", "DIFFUSEMATERIALSOURCE, 0", "SPECULARMATERIALSOURCE, 0",
        "AMBIENTMATERIALSOURCE, 0", "EMISSIVEMATERIALSOURCE, 0", "VERTEXBLEND, 0", "CLIPPLANEENABLE, 0",
        "SOFTWAREVERTEXPROCESSING, 0", "POINTSIZE, 1065353216", "POINTSIZE_MIN, 0",
        "POINTSIZE_MAX, " + std::to_string(FloatToDWORD(engine->GetCaps().MaxPointSize)), "POINTSPRITEENABLE, 0",
        "POINTSCALEENABLE, 0", "POINTSCALE_A, 0", "POINTSCALE_B, 0", "POINTSCALE_C, 0", "MULTISAMPLEANTIALIAS, 0",
        "MULTISAMPLEMASK, 4294967295", "PATCHEDGESTYLE, 1", "PATCHSEGMENTS, 0", "DEBUGMONITORTOKEN, 1",
        "INDEXEDVERTEXBLENDENABLE, 0", "COLORWRITEENABLE, 15", "TWEENFACTOR, 0", "BLENDOP, 1",
    };
    // The comparison is exact and in order, so adding, removing or reordering any default state
    // fails here.
    const std::vector<std::string> states = Calls("SetRenderState(");
    ASSERT_EQ(states.size(), expected.size());
    for (std::size_t i = 0; i < states.size(); ++i) EXPECT_EQ(states[i], "SetRenderState(" + expected[i] + ")");

    // Stage 0 selects its texture; every further stage is off, reading its own coordinate set.
    const std::vector<std::string> stage0 = Calls("SetTextureStageState(0, ");
    ASSERT_EQ(stage0.size(), 16u);
    EXPECT_EQ(stage0.front(), "SetTextureStageState(0, COLOROP, 2)");
    EXPECT_EQ(stage0[3], "SetTextureStageState(0, ALPHAARG1, 2)");
    EXPECT_EQ(stage0.back(), "SetTextureStageState(0, MAXMIPLEVEL, 3)");
    const DWORD stages = engine->GetCaps().MaxTextureBlendStages;
    // At least three stages are needed so that both the sixteen-call stage 1 and a fifteen-call
    // later stage are checked.
    ASSERT_GT(stages, 2u);
    for (DWORD stage = 1; stage < stages; ++stage) {
        const std::string prefix = "SetTextureStageState(" + std::to_string(stage) + ", ";
        const std::vector<std::string> calls = Calls(prefix);
        // Stage 1 records one more state than the stages after it, and each stage's thirteenth
        // call sets its texture coordinate index to its own stage number.
        ASSERT_EQ(calls.size(), stage == 1 ? 16u : 15u) << stage;
        EXPECT_EQ(calls[0], prefix + "COLOROP, 1)");
        EXPECT_EQ(calls[4], prefix + "ALPHAARG1, 0)");
        EXPECT_EQ(calls[12], prefix + "TEXCOORDINDEX, " + std::to_string(stage) + ")");
    }
    // Stage 0's texture is cleared and the cursor hidden once per restore.
    EXPECT_EQ(Calls("SetTexture(0, null)").size(), 1u);
    EXPECT_EQ(Calls("ShowCursor(0)").size(), 1u);
}

// One vertex-processing mode and config per case, with the usage and SOFTWAREVERTEXPROCESSING
// value it must lead to.
struct BufferCase {
    const char* name;
    const char* config;
    // The creation flag passed to Start for the device.
    DWORD behaviour;
    DWORD usage;              // of the nine buffers, WRITEONLY included
    DWORD softwareState;      // SOFTWAREVERTEXPROCESSING
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const BufferCase& c, std::ostream* os) { *os << c.name; }

class EngineBuffers : public EngineDevice, public ::testing::WithParamInterface<BufferCase> {};

TEST_P(EngineBuffers, NineBuffersOfTheirFormatsAndSizesWithTheEnginesUsage) {
    const BufferCase& c = GetParam();
    Start(c.config, c.behaviour);
    ASSERT_TRUE(engine->RestoreAll());
    // WRITEONLY is OR'd in so the check holds whether or not the engine keeps it in its own usage
    // value.
    EXPECT_EQ(engine->GetVBUsage() | D3DUSAGE_WRITEONLY, c.usage);
    struct Format {
        DWORD fvf;
        UINT size;
    };
    // Each entry pairs a vertex format with its stride in bytes; every buffer holds 3072 vertices,
    // so {0x002, 12} gives the 36864-byte buffer seen in the reset log.
    const Format formats[] = {{0x002, 12}, {0x012, 24}, {0x112, 32}, {0x212, 40}, {0x142, 24},
                              {0x182, 24}, {0x242, 32}, {0x152, 36}, {0x192, 36}};
    std::vector<std::string> buffers = Calls("CreateVertexBuffer(");
    // The first buffer created is the 80-byte quad, which uses neither the engine's usage nor this
    // table.
    ASSERT_EQ(buffers.size(), 10u);
    buffers.erase(buffers.begin());   // the quad
    for (std::size_t i = 0; i < 9; ++i) {
        char text[96];
        // Only a prefix is matched, so the handle name recorded after the pool is ignored.
        std::snprintf(text, sizeof text, "CreateVertexBuffer(%u, %u, 0x%08X, DEFAULT)", 3072 * formats[i].size,
                      c.usage, formats[i].fvf);
        EXPECT_EQ(buffers[i].rfind(text, 0), 0u) << buffers[i];
    }
    EXPECT_EQ(Calls("SetRenderState(SOFTWAREVERTEXPROCESSING, ")[0],
              "SetRenderState(SOFTWAREVERTEXPROCESSING, " + std::to_string(c.softwareState) + ")");

    CDynamicVBSet& set = engine->DynamicVBs();
    // GetFVF returns a pointer, hence the dereference.
    EXPECT_EQ(*set.PositionNormalTex2()->GetFVF(), DWORD{D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2});
    std::uint32_t first = 7;
    // Ten vertices of 36 bytes make a 360-byte lock, and as the buffer's first lock it starts at
    // offset 0 and discards.
    EXPECT_NE(set.PositionNormalDiffuseTex()->Lock(10, &first), nullptr);
    set.PositionNormalDiffuseTex()->Unlock();
    EXPECT_NE(Calls("Lock(").back().find(", 0, 360, DISCARD)"), std::string::npos);
}

// Dynamic and static differ in usage by 0x200, software and hardware by 0x010; both "false" and
// "0" switch DynamicVB off.
INSTANTIATE_TEST_SUITE_P(
    Usage, EngineBuffers,
    ::testing::Values(BufferCase{"HardwareDynamic", "", D3DCREATE_HARDWARE_VERTEXPROCESSING, 0x208, 0},
                      BufferCase{"HardwareStatic", "[OPTIONS]\nDynamicVB=false\n", D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                 0x008, 0},
                      BufferCase{"SoftwareDynamic", "", D3DCREATE_SOFTWARE_VERTEXPROCESSING, 0x218, 1},
                      BufferCase{"SoftwareStatic", "[OPTIONS]\nDynamicVB=0\n", D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                 0x018, 1}),
    testsupport::CaseName());

TEST_F(EngineDevice, EachRenderDiscardsAtTheFirstLockOfEveryBuffer) {
    Start();
    ASSERT_TRUE(engine->RestoreAll());
    // Its vertices are 32 bytes, so each lock of 100 vertices spans 3200 bytes.
    CDynamicVB<32>* vb = engine->DynamicVBs().PositionNormalTex();
    std::uint32_t first = 0;
    for (int frame = 0; frame < 2; ++frame) {
        engine->Render(engine->GetDevice(), engine.get());
        for (int i = 0; i < 2; ++i) {
            ASSERT_NE(vb->Lock(100, &first), nullptr);
            vb->Unlock();
        }
    }
    // The "vb" prefix keeps vertex-buffer locks only.
    const std::vector<std::string> locks = Calls("Lock(vb");
    ASSERT_EQ(locks.size(), 5u);   // the quad's fill, then two frames of two
    // Odd indices are a frame's first lock, which restarts at offset 0 with DISCARD; even ones
    // append at 3200 with NOOVERWRITE, so each Render resets the write position.
    for (std::size_t i = 1; i < locks.size(); ++i)
        EXPECT_NE(locks[i].find(i % 2 ? ", 0, 3200, DISCARD)" : ", 3200, 3200, NOOVERWRITE)"), std::string::npos)
            << locks[i];
}

TEST_F(EngineDevice, DepthFormatWithoutStencilShadowsIsD32) {
    // With stencil shadows off, both the back-buffer depth surface and the render-to-surface depth
    // use D32 instead of D24S8.
    Start("[OPTIONS]\nStencilShadows=false\n");
    ASSERT_TRUE(engine->RestoreAll());
    const std::vector<std::string> depth = Calls("CreateDepthStencilSurface(");
    ASSERT_EQ(depth.size(), 2u);
    EXPECT_EQ(depth[0].rfind("CreateDepthStencilSurface(640x480, D32)", 0), 0u) << depth[0];
    EXPECT_EQ(depth[1].rfind("CreateDepthStencilSurface(256x256, D32)", 0), 0u) << depth[1];   // the depth RTS
    EXPECT_FALSE(engine->IsStencilShadows());
}

TEST_F(EngineDevice, TemporaryTargetsQuadAndViewport) {
    // The config sizes the temporary targets only; the viewport below still follows the 640x480
    // back buffer.
    Start("[OPTIONS]\nTempRSWidth=128\nTempRSHeight=64\n");
    ASSERT_TRUE(engine->RestoreAll());
    const D3DVIEWPORT8& vp = engine->GetViewport();
    EXPECT_EQ(vp.Width, 640u);
    EXPECT_EQ(vp.Height, 480u);
    EXPECT_EQ(vp.MaxZ, 1.0f);

    D3DXRTS_DESC withDepth, without;
    ASSERT_NE(engine->GetTempRS(), nullptr);
    ASSERT_NE(engine->GetTempRSNoDepth(), nullptr);
    engine->GetTempRS()->GetDesc(&withDepth);
    engine->GetTempRSNoDepth()->GetDesc(&without);
    EXPECT_EQ(withDepth.Width, 128u);
    EXPECT_EQ(withDepth.Height, 64u);
    EXPECT_TRUE(withDepth.DepthStencil);
    EXPECT_EQ(withDepth.DepthStencilFormat, D3DFMT_D24S8);
    EXPECT_FALSE(without.DepthStencil);
    EXPECT_EQ(without.Format, D3DFMT_A8R8G8B8);
    ASSERT_NE(engine->GetTempTexture(), nullptr);
    D3DSURFACE_DESC texture;
    engine->GetTempTexture()->GetLevelDesc(0, &texture);
    EXPECT_EQ(texture.Width, 128u);
    EXPECT_EQ(texture.Height, 64u);
    EXPECT_EQ(texture.Usage, D3DUSAGE_RENDERTARGET);
    EXPECT_EQ(engine->GetTempTexture()->GetLevelCount(), 1u);

    auto* quad = dynamic_cast<vyxPlatform::gfx::CRecordingVertexBuffer*>(engine->GetQuad());
    ASSERT_NE(quad, nullptr);
    // Four vertices of x, y, z, u, v: 5 floats times 4 bytes times 4 vertices gives the 80 bytes
    // of the quad's buffer, and u = (x+1)/2, v = (1-y)/2 map the screen corners onto the texture.
    const float expected[4][5] = {
        {-1, -1, 0.5f, 0, 1}, {-1, 1, 0.5f, 0, 0}, {1, -1, 0.5f, 1, 1}, {1, 1, 0.5f, 1, 0}};
    ASSERT_EQ(quad->Bytes().size(), sizeof expected);
    // memcmp compares the exact float bits, not values within a tolerance.
    EXPECT_EQ(std::memcmp(quad->Bytes().data(), expected, sizeof expected), 0);
}

TEST_F(EngineDevice, TwoResetsInARowLeaveOneSetOfObjectsAndEvictLeavesNone) {
    Start();
    const int before = recorder->DefaultPoolResources();
    ASSERT_TRUE(engine->RestoreAll());
    const int once = recorder->DefaultPoolResources();
    EXPECT_EQ(once - before, 13);   // depth, the depth of the RTS, quad, texture, nine buffers
    ASSERT_TRUE(engine->RestoreAll());
    // An unchanged count shows the second restore leaves no first set behind.
    EXPECT_EQ(recorder->DefaultPoolResources(), once);
    EXPECT_NE(engine->GetLightManager(), nullptr);

    D3DPRESENT_PARAMETERS pp;
    pp.BackBufferWidth = 640;
    pp.BackBufferHeight = 480;
    pp.Windowed = TRUE;
    EXPECT_EQ(engine->GetDevice()->Reset(&pp), D3DERR_INVALIDCALL);   // the engine still holds them
    // Evicting releases every default-pool object, so the same Reset call that failed above now
    // succeeds.
    engine->EvictAll();
    EXPECT_EQ(engine->GetDevice()->Reset(&pp), D3D_OK);
    EXPECT_EQ(recorder->DefaultPoolResources(), before);
    EXPECT_FALSE(engine->AreDeviceObjectsValid());
    EXPECT_EQ(engine->GetLightManager(), nullptr);
    EXPECT_EQ(engine->GetQuad(), nullptr);
    EXPECT_FALSE(engine->DynamicVBs().IsCreated());
}

// Objects joining the level on screen get their device objects as they join: the restore that made
// the others' has passed. Objects of a level being entered wait for its restore, which follows.
TEST_F(EngineDevice, ObjectsJoiningTheLevelOnScreenAreResetAsTheyJoin) {
    Start();
    AddToLevel("boat");
    EXPECT_EQ(Calls("boat OnReset").size(), 1u);
    // A capture-less lambda converts to a lua_CFunction, so it reaches the engine through
    // vyxLib::GetEngine instead of the test's members.
    lua_register(engine->GetScriptHost()->GetLuaState(), "InsertKelp", [](lua_State*) -> int {
        CEngine* engine = vyxLib::GetEngine();
        engine->InsertObject(std::make_unique<DeviceObject>("kelp"), engine->GetLevel());
        return 0;
    });
    recorder->ClearCalls();
    Lua("InsertKelp()");
    EXPECT_EQ(Calls("kelp OnReset").size(), 1u);

    // Another level's objects wait for their level; a script entering it inserts one that its
    // restore makes, once.
    engine->LoadEmptyLevel("harbour");
    engine->AddObject(new DeviceObject("crab"), engine->FindLevel("harbour"), true);
    engine->FindLevel("harbour")->FlushPending(engine.get());
    // Switching to harbour runs this script, so a kelp joins harbour during the switch.
    Lua("function _harbour_InitialUpdate() InsertKelp() end");
    recorder->ClearCalls();
    EXPECT_TRUE(Calls("crab OnReset").empty());
    engine->SwitchLevel("harbour");
    // One kelp OnReset after crab's shows the kelp inserted during the switch is made once, not
    // again by the level's restore.
    EXPECT_EQ(Calls({"crab OnReset", "kelp OnReset"}), (std::vector<std::string>{"crab OnReset", "kelp OnReset"}));

    // Without valid device objects nothing is made: the next restore makes it.
    engine->EvictAll();
    recorder->ClearCalls();
    Lua("InsertKelp()");
    EXPECT_TRUE(Calls("kelp OnReset").empty());
    ASSERT_TRUE(engine->RestoreAll());
    // Both kelps in harbour, the one from the switch and the one inserted while evicted, are made
    // by this restore.
    EXPECT_EQ(Calls("kelp OnReset").size(), 2u);
}

TEST_F(EngineDevice, AResetThatFindsTheDeviceLostAgainWaitsForALaterFrame) {
    Start();
    ASSERT_TRUE(engine->RestoreAll());
    DeviceObject* boat = AddToLevel("boat");
    // The device is lost again between the evict and the reset.
    boat->onEvict = [] { vyxPlatform::gfx::ForceCooperativeLevel(D3DERR_DEVICELOST); };
    vyxPlatform::gfx::ForceCooperativeLevel(D3DERR_DEVICENOTRESET);
    recorder->ClearCalls();
    // A Reset that finds the device lost again is logged rather than thrown, and the restore is
    // skipped.
    EXPECT_NO_THROW(engine->Frame());
    EXPECT_FALSE(engine->AreDeviceObjectsValid());
    EXPECT_EQ(Calls("Reset").size(), 1u);
    EXPECT_EQ(Calls("lua OnReset").size(), 0u);
    EXPECT_NE(dir.Read("log.txt").find("Reset: D3DERR_DEVICELOST\n"), std::string::npos);

    // Still lost: the frame only waits.
    platform.clock.slept = 0;
    EXPECT_NO_THROW(engine->Frame());
    // While still lost, the frame sleeps 100 and does not call Reset again.
    EXPECT_EQ(platform.clock.slept, 100u);
    EXPECT_EQ(Calls("Reset").size(), 1u);

    boat->onEvict = nullptr;
    vyxPlatform::gfx::ForceCooperativeLevel(D3DERR_DEVICENOTRESET);
    recorder->ClearCalls();
    engine->Frame();
    EXPECT_TRUE(engine->AreDeviceObjectsValid());
    EXPECT_EQ(Calls({"boat", "lua OnReset", "Reset"}),
              (std::vector<std::string>{"Reset", "lua OnReset", "boat OnReset"}));   // objects already evicted
}

TEST_F(EngineDevice, WithoutADeviceNothingIsRestored) {
    Start();
    engine->ReleaseDevice();
    // ReleaseDevice let go of the recording device, so both pointers to it are cleared.
    g_recorder = recorder = nullptr;
    EXPECT_EQ(engine->GetDevice(), nullptr);
    EXPECT_FALSE(engine->RestoreAll());
    EXPECT_FALSE(engine->AreDeviceObjectsValid());
    engine->SetGamma(1.0f);   // nothing to set
    // With no device, setting the default states throws ErrorDXFail carrying D3DERR_INVALIDCALL;
    // reaching FAIL means nothing was thrown.
    try {
        engine->SetDefaultRenderStates();
        FAIL() << "no throw";
    } catch (const vyxLib::ErrorDXFail& e) {
        EXPECT_EQ(e.GetCode(), D3DERR_INVALIDCALL);
    }
}

TEST_F(EngineDevice, ReleaseDeviceDeletesTheShadersFirst) {
    Start();
    ASSERT_TRUE(engine->RestoreAll());
    // A nonzero handle means the shader was assembled and created on the recording device.
    ASSERT_NE(engine->GetShaderManager()->LoadPixelShader("p", engine->GetDevice(), nullptr, "ps.1.1\nmov r0, v0\n"),
              0u);
    recorder->AddRef();   // kept alive to read its log after the engine lets go
    recorder->ClearCalls();
    engine->ReleaseDevice();
    const std::vector<std::string> calls = Calls({"DeletePixelShader", "lua OnEvict"});
    // Balances the AddRef above once the log has been read.
    recorder->Release();
    g_recorder = nullptr;
    ASSERT_EQ(calls.size(), 2u);
    // The recorded order puts the script's OnEvict before the shader deletion.
    EXPECT_EQ(calls[0], "lua OnEvict");
    EXPECT_EQ(calls[1].rfind("DeletePixelShader", 0), 0u);
}

// A gamma value, a ramp entry and the 16-bit value all three channels must hold there.
struct GammaCase {
    float gamma;
    int index;
    WORD value;
};

void PrintTo(const GammaCase& c, std::ostream* os) { *os << "gamma " << c.gamma << ", entry " << c.index; }

class EngineGamma : public EngineDevice, public ::testing::WithParamInterface<GammaCase> {};

// The cases fit entry × 256 × (gamma + 0.5), truncated and held to 0..65535: at gamma 1.0 entry
// 170 gives 65280, entry 171 gives 65664 and is held at 65535, and gamma -1 goes negative and is
// held at 0.
TEST_P(EngineGamma, RampAddsAFixedStepHeldInRange) {
    Start();
    engine->SetGamma(GetParam().gamma);
    D3DGAMMARAMP ramp;
    engine->GetDevice()->GetGammaRamp(&ramp);
    const int i = GetParam().index;
    EXPECT_EQ(ramp.red[i], GetParam().value) << i;
    EXPECT_EQ(ramp.green[i], GetParam().value);
    EXPECT_EQ(ramp.blue[i], GetParam().value);
    // One SetGamma records one ramp call, on the path whose argument is 1.
    EXPECT_EQ(Calls("SetGammaRamp("), std::vector<std::string>{"SetGammaRamp(1)"});   // calibrated
}

INSTANTIATE_TEST_SUITE_P(Ramps, EngineGamma,
                         ::testing::Values(GammaCase{0.5f, 0, 0}, GammaCase{0.5f, 1, 256}, GammaCase{0.5f, 255, 65280},
                                           GammaCase{1.0f, 170, 65280}, GammaCase{1.0f, 171, 65535},
                                           GammaCase{1.0f, 255, 65535}, GammaCase{0.0f, 3, 384},
                                           GammaCase{0.001f, 1, 128},   // truncated, not rounded
                                           GammaCase{-1.0f, 200, 0}),
                         [](const ::testing::TestParamInfo<GammaCase>& info) {
                             // Parameter values become part of each test's name.
                             return "Gamma" + testsupport::NumberName(info.param.gamma) + "Entry" +
                                    testsupport::NumberName(info.param.index);
                         });

// Matching ignores case but needs the whole word: misspellings and the empty value leave
// compatibility mode off.
TEST_F(EngineDevice, CompatibilityModeOnlyForItsExactWordInAnyCase) {
    Start();
    const std::pair<const char*, bool> cases[] = {{"compatibility", true}, {"COMPATIBILITY", true},
                                                  {"Compatibility", true}, {"perfomance", false},
                                                  {"compatibilty", false}, {"", false}};
    // Each SetConfig replaces the previous value, so each case is judged on its own.
    for (const auto& [value, expected] : cases) {
        engine->SetConfig("OptimizeFor", value);
        EXPECT_EQ(engine->IsCompatibilityMode(), expected) << value;
    }
}

TEST_F(EngineDevice, LightManagerLivesFromRestoreToEvictAndIsEmptiedEachUpdate) {
    Start();
    EXPECT_EQ(engine->GetLightManager(), nullptr);
    ASSERT_TRUE(engine->RestoreAll());
    CLightManager* lights = engine->GetLightManager();
    ASSERT_NE(lights, nullptr);
    EXPECT_FALSE(lights->OnReset(engine->GetDevice(), engine.get()));   // no current level
    lights->AddLight(D3DLIGHT8{});
    // Update empties the light list, so lights must be added again each update.
    engine->Update(engine.get());
    EXPECT_TRUE(lights->Lights().empty());
    AddToLevel("boat");
    // AddToLevel leaves a current level, so OnReset now has one to work with and returns true.
    EXPECT_TRUE(engine->GetLightManager()->OnReset(engine->GetDevice(), engine.get()));
}

TEST_F(EngineDevice, VBManagerStatWithoutPages) {
    Start();
    engine->GetVBManager()->Stat(engine.get());
    // With no pages allocated, the stat line reports zero pages and 0Kb.
    EXPECT_NE(dir.Read("log.txt").find("CVBManager stat: VB pages: 0, used VRAM: 0Kb\n"), std::string::npos);
}

// The same cycle on a real (headless) context: the GL device must accept the reset once the
// engine has let go of everything it made.
TEST(EngineDeviceGL, ForcedLossIsResetAndRestoredOnARealContext) {
    HeadlessPlatform platform;
    TempDir dir;
    // Clears hook state such as a forced cooperative level before a real device is made.
    vyxPlatform::gfx::ResetHooks();
    HWND window = CreateTestWindow("EngineDeviceGL", 640, 480);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    // Kept outside the scope so the skip can come after the window and Direct3D object are
    // released.
    bool created = false;
    {
        // Scoped so the engine and its device are destroyed before the Direct3D object is released
        // and the window destroyed.
        CEngine engine;
        // Each script hook appends a letter, so trace records the order of every evict and reset
        // the engine runs.
        const char* hooks = "trace = ''\nfunction OnEvict() trace = trace .. 'E' end\n"
                            "function OnReset() trace = trace .. 'R' end";
        engine.GetScriptHost()->RunBuffer(&engine, hooks, std::strlen(hooks), "test");
        created = engine.CreateDevice(d3d, WindowedParams(window, 640, 480), 0, D3DCREATE_HARDWARE_VERTEXPROCESSING);
        if (created) {
            ASSERT_TRUE(engine.RestoreAll());
            ASSERT_NE(engine.GetTempTexture(), nullptr);
            vyxPlatform::gfx::ForceCooperativeLevel(D3DERR_DEVICELOST);
            // A lost device makes the frame wait without evicting, so device objects stay valid.
            engine.Frame();
            EXPECT_TRUE(engine.AreDeviceObjectsValid());   // lost: nothing touched yet
            vyxPlatform::gfx::ForceCooperativeLevel(D3DERR_DEVICENOTRESET);
            engine.Frame();
            // The log is printed on failure to show why the real Reset did not take.
            EXPECT_EQ(engine.GetDevice()->TestCooperativeLevel(), D3D_OK) << dir.Read("log.txt");
            EXPECT_TRUE(engine.AreDeviceObjectsValid());
            lua_State* L = engine.GetScriptHost()->GetLuaState();
            lua_getglobal(L, "trace");
            // creation's evict, restore (its own evict first), then the reset: evict, restore
            EXPECT_STREQ(lua_tostring(L, -1), "EEREER");
            lua_pop(L, 1);
        }
    }
    d3d->Release();
    DestroyWindow(window);
    vyxPlatform::gfx::ResetHooks();
    // Skipping only after cleanup keeps the window and Direct3D object from leaking on machines
    // without GL.
    if (!created) GTEST_SKIP() << "no GL device on this machine";
}
