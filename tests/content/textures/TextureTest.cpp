/*
 * Tests CTexture. A texture is found by trying extensions in a fixed order, each one first as a
 * loose file and then inside a pak archive. The device texture is built only at the first Bind and
 * is rebuilt from data held in memory after an eviction. The tests also cover cube maps, logged
 * creation failures, the pool chosen by the OptimizeFor setting, dynamic textures and wrappers
 * around existing device textures. Each test gets a temp dir, an engine and a recording device,
 * and archive state is reset around every test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "PakWriter.h"
#include "content/textures/vyxTexture.h"
#include "engine/vyxScene.h"
#include "files/vyxVirtualFile.h"
#include "platform_gfx/ImageFileWriters.h"
#include "support/ParamNames.h"
#include "support/RecordingDevice.h"
#include "support/TempDir.h"

using namespace imagefiles;
using testsupport::AsText;
using testsupport::TempDir;

namespace {

// Square files whose size tells which one was loaded.
std::string DdsFile(unsigned size) {
    const DdsPixelFormat argb{kDdsRgb | kDdsAlphaPixels, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    // A single square level with four bytes per pixel, so a size of 4 gives 64 bytes of pixels.
    return AsText(Dds(size, size, 1, 0, argb, Bytes(size * size * 4, 0x80)));
}

std::string CubeDdsFile(unsigned size) {
    const DdsPixelFormat argb{kDdsRgb | kDdsAlphaPixels, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    // A cube map holds six faces, hence 6 * size * size * 4 bytes.
    return AsText(Dds(size, size, 1, kDdsCubeAllFaces, argb, Bytes(6 * size * size * 4, 0x40)));
}

std::string TgaFile(unsigned size) { return AsText(Tga(2, size, size, 32, 8, Bytes(size * size * 4, 0x20))); }

class TextureTest : public ::testing::Test {
protected:
    // Resetting the archives on both sides keeps one test's pak from being seen by the next test.
    void SetUp() override { CVirtualFile::ResetArchivesForTests(); }
    void TearDown() override { CVirtualFile::ResetArchivesForTests(); }

    // ASSERT_TRUE inside this helper returns only from the helper, not from the test. The archives
    // are reset after writing so the new data.pak is read on the next lookup.
    void SavePak(const std::map<std::string, std::string>& entries) {
        vyxWriters::CPakWriter pak;
        for (const auto& [name, data] : entries) ASSERT_TRUE(pak.AddFile(name, data));
        const auto bytes = pak.Build();
        dir.Write("data.pak", std::string(bytes.begin(), bytes.end()));
        CVirtualFile::ResetArchivesForTests();
    }
    // GetTexture adds a reference. It is released at once because only the pointer is compared.
    IDirect3DBaseTexture8* StageTexture(DWORD stage) {
        IDirect3DBaseTexture8* texture = nullptr;
        rec.Device()->GetTexture(stage, &texture);
        if (texture) texture->Release();
        return texture;
    }
    size_t Count(const std::string& text) {
        const std::string log = dir.Read("log.txt");
        size_t n = 0;
        // Each search restarts one character after the last match, so overlapping matches are
        // counted too.
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }

    TempDir dir;
    CEngine engine;
    RecordingDevice rec;
};

struct SearchCase {
    const char* label;
    std::map<std::string, std::string> loose;
    std::map<std::string, std::string> archived;
    UINT width;   // 0: nothing found
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.label; }

class TextureSearchTest : public TextureTest, public ::testing::WithParamInterface<SearchCase> {};

}  // namespace

TEST_P(TextureSearchTest, TriesTheExtensionsInOrderEachLooseThenArchived) {
    const SearchCase& c = GetParam();
    for (const auto& [path, data] : c.loose) dir.Write(path, data);
    if (!c.archived.empty()) SavePak(c.archived);

    // The folder uses a backslash. Loose files are written with forward slashes and archive
    // entries with backslashes, so both forms must resolve.
    CTexture texture("Textures\\", "rock", 1, D3DFMT_UNKNOWN);
    // A texture is empty exactly when nothing was found, which the cases mark with width 0.
    ASSERT_EQ(texture.IsEmpty(), c.width == 0) << c.label;
    if (c.width == 0) return;
    ASSERT_TRUE(texture.Bind(rec.Device(), 0)) << c.label;
    EXPECT_EQ(texture.GetLevelDesc().Width, c.width) << c.label;
}

// The width tells which file was loaded. In the second case, the empty loose .dds stops the 4-wide
// archived .dds from loading, so the next extension wins and the 2-wide loose .tga is used.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextureSearchTest,
    ::testing::Values(
        SearchCase{"an archived dds beats a loose tga", {{"Textures/rock.tga", TgaFile(2)}},
                   {{"Textures\\rock.dds", DdsFile(4)}}, 4},
        SearchCase{"an empty loose dds hides the archived one; the tga follows",
                   {{"Textures/rock.dds", ""}, {"Textures/rock.tga", TgaFile(2)}},
                   {{"Textures\\rock.dds", DdsFile(4)}}, 2},
        SearchCase{"a loose file beats the archive's file of the same name", {{"Textures/rock.dds", DdsFile(8)}},
                   {{"Textures\\rock.dds", DdsFile(4)}}, 8},
        SearchCase{"only the archive has it", {}, {{"Textures\\rock.tga", TgaFile(2)}}, 2},
        SearchCase{"another folder's file is not found", {{"rock.dds", DdsFile(8)}}, {}, 0},
        SearchCase{"no file at all", {}, {}, 0}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return testsupport::TestName(info.param.label); });

TEST_F(TextureTest, IsBuiltAtItsFirstBindAndRebuiltFromMemoryAfterAnEviction) {
    dir.Write("Textures/rock.tga", TgaFile(4));
    rec.Recorder()->ClearCalls();
    // Constructing the texture reads the file but creates nothing on the device.
    CTexture texture("Textures\\", "rock", 1, D3DFMT_UNKNOWN);
    EXPECT_TRUE(rec.CallsStartingWith("CreateTexture").empty());
    EXPECT_EQ(texture.GetD3DTexture(), nullptr);

    ASSERT_TRUE(texture.Bind(rec.Device(), 0));
    // The second Bind reuses the texture made by the first, so only one CreateTexture call is
    // logged.
    ASSERT_TRUE(texture.Bind(rec.Device(), 1));
    EXPECT_EQ(rec.CallsStartingWith("CreateTexture").size(), 1u);
    ASSERT_NE(texture.GetD3DTexture(), nullptr);
    EXPECT_EQ(StageTexture(0), texture.GetD3DTexture());
    EXPECT_EQ(StageTexture(1), texture.GetD3DTexture());

    // The file is deleted before the eviction, so a rebuild with width 4 shows the data came from
    // memory.
    ASSERT_EQ(std::remove((dir.Path() + "/Textures/rock.tga").c_str()), 0);
    texture.OnEvict();
    EXPECT_EQ(texture.GetD3DTexture(), nullptr);
    ASSERT_TRUE(texture.Bind(rec.Device(), 0));
    EXPECT_EQ(rec.CallsStartingWith("CreateTexture").size(), 2u);
    EXPECT_EQ(texture.GetLevelDesc().Width, 4u);
}

TEST_F(TextureTest, ACubeMapBindsAsACube) {
    dir.Write("sky.dds", CubeDdsFile(4));
    CTexture texture("", "sky", 1, D3DFMT_UNKNOWN);
    ASSERT_TRUE(texture.Bind(rec.Device(), 0));
    // A cube map leaves the plain texture pointer null and binds the cube texture instead.
    EXPECT_EQ(texture.GetD3DTexture(), nullptr);
    ASSERT_NE(texture.GetCubeTexture(), nullptr);
    EXPECT_EQ(StageTexture(0), texture.GetCubeTexture());
}

TEST_F(TextureTest, AFailedCreationClearsTheStageReportsFailureAndIsRetriedAfterAnEviction) {
    dir.Write("bad.tga", "this is no picture at all");
    dir.Write("good.tga", TgaFile(2));
    CTexture good("", "good", 1, D3DFMT_UNKNOWN);
    ASSERT_TRUE(good.Bind(rec.Device(), 0));
    CTexture bad("", "bad", 1, D3DFMT_UNKNOWN);
    // The file exists, so the texture is not empty even though its contents are no picture.
    ASSERT_FALSE(bad.IsEmpty());

    EXPECT_FALSE(bad.Bind(rec.Device(), 0));
    EXPECT_EQ(StageTexture(0), nullptr);
    EXPECT_EQ(Count("Texture [bad] creation failed!"), 1u);

    // Not tried again until the next reset.
    ASSERT_TRUE(good.Bind(rec.Device(), 0));
    EXPECT_FALSE(bad.Bind(rec.Device(), 0));
    EXPECT_EQ(StageTexture(0), nullptr);
    EXPECT_EQ(Count("Texture [bad] creation failed!"), 1u);

    bad.OnEvict();
    EXPECT_FALSE(bad.Bind(rec.Device(), 0));
    EXPECT_EQ(Count("Texture [bad] creation failed!"), 2u);
}

TEST_F(TextureTest, FileTexturesGoToTheManagedPoolOnlyInCompatibilityMode) {
    dir.Write("rock.tga", TgaFile(2));
    // "compatibility" must give the managed pool and "speed" the default pool.
    for (const auto& [setting, pool] : {std::pair{"compatibility", D3DPOOL_MANAGED}, {"speed", D3DPOOL_DEFAULT}}) {
        engine.SetConfig("OptimizeFor", setting);
        CTexture texture("", "rock", 1, D3DFMT_UNKNOWN);
        ASSERT_TRUE(texture.Bind(rec.Device(), 0));
        EXPECT_EQ(texture.GetLevelDesc().Pool, pool) << setting;
    }
}

// A texture made from a name and a size reports empty but still binds a dynamic texture of that
// size.
TEST_F(TextureTest, ADynamicTextureIsAnEmptyA8R8G8B8TextureOfItsSize) {
    CTexture texture("video1", 512, 256);
    EXPECT_TRUE(texture.IsEmpty());
    ASSERT_TRUE(texture.Bind(rec.Device(), 0));
    ASSERT_NE(texture.GetD3DTexture(), nullptr);
    D3DSURFACE_DESC desc;
    texture.GetD3DTexture()->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 512u);
    EXPECT_EQ(desc.Height, 256u);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(desc.Usage, D3DUSAGE_DYNAMIC);
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    EXPECT_EQ(StageTexture(0), texture.GetD3DTexture());
}

TEST_F(TextureTest, AWrapperBindsItsTextureUntilEvictedAndANamedBaseLeavesTheStage) {
    IDirect3DTexture8* made = nullptr;
    ASSERT_EQ(rec.Device()->CreateTexture(8, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &made), D3D_OK);
    CTexture wrapper(made);
    made->Release();
    EXPECT_EQ(wrapper.GetLevelDesc().Width, 8u);
    ASSERT_TRUE(wrapper.Bind(rec.Device(), 0));
    EXPECT_EQ(StageTexture(0), wrapper.GetD3DTexture());

    // A texture made from a name alone binds successfully but leaves the stage holding the
    // wrapper's texture.
    CTexture base("movie");
    EXPECT_TRUE(base.Bind(rec.Device(), 0));
    EXPECT_EQ(StageTexture(0), wrapper.GetD3DTexture());

    wrapper.OnEvict();
    // After eviction, the wrapper's Bind still succeeds but puts null on the stage.
    EXPECT_TRUE(wrapper.Bind(rec.Device(), 0));
    EXPECT_EQ(StageTexture(0), nullptr);
}
