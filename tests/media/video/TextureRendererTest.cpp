/*
 * Checks how CTextureRenderer accepts a media type, sizes its texture and copies 24-bit samples
 * into it. The fixture builds a renderer on a RecordingDevice and connects it with Connect, which
 * fixes the picture size and row order. It then feeds BufferSample objects filled by Rows and
 * reads the result back texel by texel. The texture is made when the type is set, so Connect must
 * succeed before DoRenderSample can draw. Log lines go into log through the sink set in SetUp, and
 * the static TextureSide and CopyRow are tested without a renderer.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/vyxLog.h"
#include "media/video/vyxTextureRenderer.h"
#include "support/RecordingDevice.h"

namespace {

// A sample over bytes the test owns.
class BufferSample final : public IMediaSample {
public:
    // Takes the bytes by value; GetPointer hands out their address, so the sample must outlive
    // every use the renderer makes of that pointer.
    explicit BufferSample(std::vector<BYTE> bytes) : m_bytes(std::move(bytes)) {}
    ~BufferSample() override = default;
    // Counts are fixed at 1 and nothing is freed: each sample lives on the test's stack, so a
    // Release from the renderer cannot delete it.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetPointer(BYTE** buffer) override {
        *buffer = m_bytes.data();
        return S_OK;
    }
    // Size and actual length are both the whole vector, so trimming the vector, as the
    // short-sample test does, shrinks what the renderer is told it has.
    long GetSize() override { return static_cast<long>(m_bytes.size()); }
    long GetActualDataLength() override { return static_cast<long>(m_bytes.size()); }
    HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override {
        *start = *end = 0;
        return S_OK;
    }

private:
    std::vector<BYTE> m_bytes;
};

// 24-bit rows padded to 4 bytes, in the order given; pixel (x, r) of row r is (B, G, R) = (x, r, 200).
std::vector<BYTE> Rows(int width, int rows) {
    // Rounds each row up to a multiple of 4 bytes: for width 5, 15 bytes become a pitch of 16, and
    // the padding keeps the 0xEE fill.
    const int pitch = (width * 3 + 3) & ~3;
    std::vector<BYTE> bytes(static_cast<std::size_t>(pitch) * rows, 0xEE);
    for (int r = 0; r < rows; ++r)
        for (int x = 0; x < width; ++x) {
            BYTE* p = &bytes[static_cast<std::size_t>(r) * pitch + x * 3];
            // Blue carries x and green the row index, so a texel read back tells which source
            // pixel and row it came from; both wrap past 255 as BYTE.
            p[0] = static_cast<BYTE>(x);
            p[1] = static_cast<BYTE>(r);
            p[2] = 200;
        }
    return bytes;
}

class TextureRenderer : public ::testing::Test {
protected:
    void SetUp() override {
        // Each log line is appended with a newline; the lambda captures this, so TearDown removes
        // the sink before the fixture goes.
        vyxLib::SetLogSink([this](const std::string& line) { log += line + "\n"; });
        // Starts as E_FAIL so the assertion proves that the constructor wrote S_OK.
        HRESULT hr = E_FAIL;
        renderer = new CTextureRenderer(device.Device(), nullptr, &hr);
        ASSERT_EQ(hr, S_OK);
    }
    void TearDown() override {
        renderer->Release();
        vyxLib::SetLogSink(nullptr);
    }
    HRESULT Connect(LONG width, LONG height) {
        CMediaType type = CMediaType::RgbVideo(MEDIASUBTYPE_RGB24, width, height, 400000);
        // The header is copied out, given the signed height and written back, so one helper
        // connects both bottom-up (positive) and top-down pictures.
        VIDEOINFOHEADER info;
        std::memcpy(&info, type.Format(), sizeof info);
        info.bmiHeader.biHeight = height;   // negative: rows top-down
        type.SetFormat(&info, sizeof info);
        return renderer->SetMediaType(&type);
    }
    // Texel (x, y) of the texture as A8R8G8B8.
    std::uint32_t Texel(int x, int y) {
        D3DLOCKED_RECT locked;
        // Locks level 0 read-only and reads four bytes at y * Pitch + x * 4, which read
        // little-endian give 0xAARRGGBB; a failed lock returns 0xDEAD, which no expectation here
        // matches.
        if (FAILED(renderer->GetTexture()->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) return 0xDEAD;
        std::uint32_t texel;
        std::memcpy(&texel, static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
        renderer->GetTexture()->UnlockRect(0);
        return texel;
    }
    D3DSURFACE_DESC Level0() {
        // Zero-initialised, so a failed GetLevelDesc reports 0 x 0 rather than garbage.
        D3DSURFACE_DESC desc{};
        renderer->GetTexture()->GetLevelDesc(0, &desc);
        return desc;
    }

    RecordingDevice device;
    CTextureRenderer* renderer = nullptr;
    std::string log;
};

// One media type to check and the HRESULT that CheckMediaType must give for it; name becomes the
// test's name.
struct TypeCase {
    const char* name;
    GUID major, subtype, format;
    ULONG formatLength;
    HRESULT result;
};

class TextureRendererTypes : public TextureRenderer, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(TextureRendererTypes, TakeOnlyTwentyFourBitVideo) {
    const TypeCase& c = GetParam();
    CMediaType type = CMediaType::RgbVideo(MEDIASUBTYPE_RGB24, 64, 48, 400000);
    type.majortype = c.major;
    type.subtype = c.subtype;
    type.formattype = c.format;
    // Keeps the format bytes but declares formatLength as their size, so a length of 20 gives a
    // block shorter than a VIDEOINFOHEADER.
    type.SetFormat(type.Format(), c.formatLength);
    EXPECT_EQ(renderer->CheckMediaType(&type), c.result);
}

// Only RGB24 video with a VideoInfo block is taken: a wrong major type or subtype gives E_FAIL,
// while a wrong format type or a too-short block gives E_INVALIDARG.
INSTANTIATE_TEST_SUITE_P(
    TextureRenderer, TextureRendererTypes,
    ::testing::Values(
        TypeCase{"Rgb24", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER), S_OK},
        TypeCase{"Rgb32", MEDIATYPE_Video, MEDIASUBTYPE_RGB32, FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER), E_FAIL},
        TypeCase{"Audio", MEDIATYPE_Audio, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER), E_FAIL},
        TypeCase{"WaveFormat", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_WaveFormatEx, sizeof(VIDEOINFOHEADER),
                 E_INVALIDARG},
        TypeCase{"ShortFormatBlock", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 20, E_INVALIDARG}),
    [](const ::testing::TestParamInfo<TypeCase>& info) { return std::string(info.param.name); });

TEST_F(TextureRenderer, TextureSidesArePowersOfTwoUpTo4096) {
    const struct {
        int side;
        UINT texture;
    } cases[] = {{1, 1}, {3, 4}, {240, 256}, {256, 256}, {320, 512}, {4096, 4096}, {5000, 4096}, {0, 1}};
    for (const auto& c : cases) EXPECT_EQ(CTextureRenderer::TextureSide(c.side), c.texture) << c.side;
}

TEST_F(TextureRenderer, MakesAManagedPowerOfTwoTextureForThePictures) {
    ASSERT_EQ(Connect(320, 240), S_OK);
    // find(...) == 0 means the last CreateTexture call begins with this text: 320 x 240 is rounded
    // up to 512 x 256, with one level and usage 0, in the managed pool.
    EXPECT_EQ(device.CallsStartingWith("CreateTexture").back().find("CreateTexture(512x256, 1, 0, A8R8G8B8, MANAGED)"),
              0u);
    EXPECT_EQ(Level0().Width, 512u);
    EXPECT_EQ(Level0().Height, 256u);
    EXPECT_EQ(renderer->GetTextureFormat(), D3DFMT_A8R8G8B8);
    // A picture that fits leaves no log line.
    EXPECT_EQ(log, "");
}

TEST_F(TextureRenderer, BottomUpRowsAreTurnedUpright) {
    // A 5 x 3 picture in an 8 x 4 texture; with a positive height the sample's rows run bottom to
    // top.
    ASSERT_EQ(Connect(5, 3), S_OK);
    BufferSample sample(Rows(5, 3));
    ASSERT_EQ(renderer->DoRenderSample(&sample), S_OK);
    // The last row given is the top of the picture.
    EXPECT_EQ(Texel(0, 0), 0xFFC80200u);
    // 0xFFC80204 means alpha 255 and red 200, then green 2 (the row given last, now on top) and
    // blue 4 (x = 4).
    EXPECT_EQ(Texel(4, 0), 0xFFC80204u);
    // Texture row 2 holds the first row given (green 0), here at x = 3.
    EXPECT_EQ(Texel(3, 2), 0xFFC80003u);
    EXPECT_EQ(Texel(5, 0), 0u);   // beyond the picture: untouched
    // Row 3 lies below the picture's three rows and stays zero.
    EXPECT_EQ(Texel(0, 3), 0u);
}

TEST_F(TextureRenderer, TopDownRowsStayInTheirOrder) {
    ASSERT_EQ(Connect(5, -3), S_OK);
    BufferSample sample(Rows(5, 3));
    ASSERT_EQ(renderer->DoRenderSample(&sample), S_OK);
    // Top-down: texture row 0 holds the first row given, so green is 0.
    EXPECT_EQ(Texel(0, 0), 0xFFC80000u);
    EXPECT_EQ(Texel(2, 2), 0xFFC80202u);
}

TEST_F(TextureRenderer, PicturesWiderThanTheLargestTextureAreCutWithALogLine) {
    // The log shows 2048 as the widest texture this device allows, so a 3000-wide picture gets a
    // 2048 x 4 texture instead of the 4096 that TextureSide would give.
    ASSERT_EQ(Connect(3000, 4), S_OK);
    EXPECT_EQ(Level0().Width, 2048u);
    EXPECT_NE(log.find("Video: pictures of 3000x4 are larger than the largest texture, 2048x4"), std::string::npos)
        << log;
    BufferSample sample(Rows(3000, 4));
    ASSERT_EQ(renderer->DoRenderSample(&sample), S_OK);
    // Each row keeps its first 2048 pixels while the source is still stepped at its full 9000-byte
    // pitch: texel 2047 of the top row is x = 2047 (blue 0xFF) from row 3.
    EXPECT_EQ(Texel(2047, 0), 0xFFC80300u | (2047 & 0xFF));
    EXPECT_EQ(Texel(2047, 3), 0xFFC80000u | (2047 & 0xFF));
}

TEST_F(TextureRenderer, ASampleShorterThanThePictureIsRefused) {
    ASSERT_EQ(Connect(5, 3), S_OK);
    std::vector<BYTE> bytes = Rows(5, 3);
    // One byte short of the 16 x 3 bytes the picture needs, so the whole sample is refused and the
    // texture keeps its zeros.
    bytes.resize(bytes.size() - 1);
    BufferSample sample(bytes);
    EXPECT_EQ(renderer->DoRenderSample(&sample), E_FAIL);
    EXPECT_EQ(Texel(0, 0), 0u);
}

TEST_F(TextureRenderer, WithoutATextureNothingIsDrawn) {
    // There is no Connect, so there is no texture to draw into.
    BufferSample sample(Rows(5, 3));
    EXPECT_EQ(renderer->DoRenderSample(&sample), E_FAIL);
}

TEST(TextureRendererRows, SixteenBitTexelsKeepTheTopFiveBitsOfEachChannel) {
    const struct {
        BYTE blue, green, red;
        std::uint16_t texel;
    } cases[] = {{0, 0, 0, 0x8000}, {255, 255, 255, 0xFFFF}, {0, 0, 255, 0xFC00}, {0, 255, 0, 0x83E0},
                 {255, 0, 0, 0x801F}, {7, 8, 9, 0x8420}};
    for (const auto& c : cases) {
        const BYTE source[3] = {c.blue, c.green, c.red};
        std::uint16_t texel = 0;
        CTextureRenderer::CopyRow(source, reinterpret_cast<BYTE*>(&texel), 1, D3DFMT_A1R5G5B5);
        EXPECT_EQ(texel, c.texel) << int(c.red) << "," << int(c.green) << "," << int(c.blue);
    }
}

TEST(TextureRendererRows, ThirtyTwoBitTexelsAreOpaqueWhateverTheRowsLength) {
    for (int width = 1; width <= 9; ++width) {
        std::vector<BYTE> source(static_cast<std::size_t>(width) * 3);
        for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<BYTE>(i + 1);
        // Four extra bytes of 0xAB after the row catch any write past width texels.
        std::vector<BYTE> target(static_cast<std::size_t>(width) * 4 + 4, 0xAB);
        CTextureRenderer::CopyRow(source.data(), target.data(), width, D3DFMT_A8R8G8B8);
        for (int x = 0; x < width; ++x) {
            const BYTE* t = &target[static_cast<std::size_t>(x) * 4];
            // Each texel holds the source's B, G and R followed by alpha 255, in memory order;
            // widths 1 to 9 cover short rows and odd lengths alike.
            EXPECT_EQ(std::vector<BYTE>(t, t + 4), (std::vector<BYTE>{static_cast<BYTE>(x * 3 + 1),
                                                                    static_cast<BYTE>(x * 3 + 2),
                                                                    static_cast<BYTE>(x * 3 + 3), 255}))
                << "width " << width << ", pixel " << x;
        }
        EXPECT_EQ(target[static_cast<std::size_t>(width) * 4], 0xAB) << "width " << width;   // nothing beyond
    }
}

}  // namespace
