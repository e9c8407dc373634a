// "Your first game" as a reader makes it: the boat's description and the whole script are taken from
// docs/first-game.md itself, the model is written from that description and the textures by code,
// and the engine runs the folder headless with its default settings. The last frame must show a
// boat, a sky and a sea that is not black.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "PmWriter.h"
#include "platform/gfx/vyxImageDecoder.h"
#include "platform/gfx/vyxPngWriter.h"
#include "support/TempDir.h"

using testsupport::TempDir;

namespace {

// The fenced block that follows the line `label` in the text; empty when there is none.
std::string BlockAfter(const std::string& text, const std::string& label) {
    const size_t at = text.find("\n" + label + "\n");
    if (at == std::string::npos) return {};
    const size_t open = text.find("```", at);
    const size_t start = open == std::string::npos ? open : text.find('\n', open);
    const size_t close = start == std::string::npos ? start : text.find("\n```", start);
    if (close == std::string::npos) return {};
    return text.substr(start + 1, close - start);
}

void WritePicture(const std::string& path, const std::function<std::array<std::uint8_t, 3>(int, int)>& colour) {
    constexpr int kSide = 64;
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const auto c = colour(x, y);
            rgb.insert(rgb.end(), c.begin(), c.end());
        }
    ASSERT_TRUE(vyxPlatform::gfx::CPngWriter::WriteRgb(path, kSide, kSide, rgb)) << path;
}

// The frame as rows of A8R8G8B8 pixels, top row first.
struct SFrame {
    int width = 0, height = 0;
    std::vector<std::uint8_t> bgra;
    // Pixels of the rectangle (fractions of the frame) that `match` (red, green, blue).
    int Count(float x0, float y0, float x1, float y1, const std::function<bool(int, int, int)>& match) const {
        int n = 0;
        for (int y = static_cast<int>(y0 * height); y < static_cast<int>(y1 * height); ++y)
            for (int x = static_cast<int>(x0 * width); x < static_cast<int>(x1 * width); ++x) {
                const std::uint8_t* p = &bgra[(static_cast<size_t>(y) * width + x) * 4];
                n += match(p[2], p[1], p[0]) ? 1 : 0;
            }
        return n;
    }
    // The mean red, green and blue of the rectangle.
    std::array<double, 3> Mean(float x0, float y0, float x1, float y1) const {
        std::array<double, 3> sum{};
        int n = 0;
        Count(x0, y0, x1, y1, [&](int r, int g, int b) {
            sum[0] += r, sum[1] += g, sum[2] += b, ++n;
            return true;
        });
        for (double& c : sum) c /= n > 0 ? n : 1;
        return sum;
    }
};

bool ReadFrame(const std::string& bytes, SFrame& frame) {
    vyxPlatform::gfx::CDecodedImage image;
    if (bytes.empty() ||
        FAILED(vyxPlatform::gfx::CImageDecoder::Decode(bytes.data(), static_cast<UINT>(bytes.size()), &image)) ||
        image.images.empty())
        return false;
    frame.width = static_cast<int>(image.width);
    frame.height = static_cast<int>(image.height);
    frame.bgra = image.Image(0, 0);
    return frame.bgra.size() == static_cast<size_t>(frame.width) * frame.height * 4;
}

// The reader's game folder "mygame" in the current folder, made from the reference's text; without
// the boat's model when `withBoat` is false. The reference is returned in `doc`.
void WriteFirstGame(const TempDir& dir, bool withBoat, std::string& doc) {
    doc = dir.Read(std::string(PELAGON_SOURCE_DIR) + "/docs/first-game.md");   // an absolute path
    ASSERT_FALSE(doc.empty());
    const std::string boat = BlockAfter(doc, "`boat.txt`:");
    const std::string script = BlockAfter(doc, "`scripts/main.lua`:");
    ASSERT_FALSE(boat.empty()) << "no boat.txt block in docs/first-game.md";
    ASSERT_FALSE(script.empty()) << "no scripts/main.lua block in docs/first-game.md";

    const std::string game = dir.Path() + "/mygame";
    dir.Write("mygame/scripts/main.lua", script);
    if (withBoat) {
        vyxWriters::CPmWriter model;
        std::string error;
        ASSERT_TRUE(model.AddDescription(boat, error)) << error;
        ASSERT_TRUE(model.Save(game + "/boat.pm"));
    }
    std::filesystem::create_directory(game + "/Textures");
    WritePicture(game + "/Textures/hull.png", [](int, int y) {
        return y / 8 % 2 ? std::array<std::uint8_t, 3>{200, 40, 30} : std::array<std::uint8_t, 3>{230, 200, 150};
    });
    WritePicture(game + "/Textures/sail.png", [](int, int) { return std::array<std::uint8_t, 3>{240, 240, 230}; });
}

// Runs the engine as the reference says, naming the game folder; its exit status.
int RunFirstGame(int frames) {
    const std::string command = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy PELAGON_HEADLESS_FRAMES=" +
                                std::to_string(frames) + " PELAGON_SCREENSHOT=frame.png " + std::string(PELAGON_EXE) +
                                " mygame > stdout.txt 2>&1";
    return std::system(command.c_str());
}

TEST(FirstGame, TheReferencesGameDrawsABoatASkyAndASea) {
    TempDir dir;
    std::string doc;
    ASSERT_NO_FATAL_FAILURE(WriteFirstGame(dir, true, doc));
    ASSERT_EQ(RunFirstGame(40), 0) << dir.Read("stdout.txt");
    const std::string log = dir.Read("mygame/log.txt");
    EXPECT_NE(log.find("scripts\\main.lua: executed ok"), std::string::npos) << log;
    for (const char* fault : {"Err:", "Warning:", "NULL level", "no material", "unable to load"})
        EXPECT_EQ(log.find(fault), std::string::npos) << fault << "\n---\n" << log;

    SFrame frame;
    ASSERT_TRUE(ReadFrame(dir.Read("mygame/frame.png"), frame));
    // The sky above the horizon: a daylight blue.
    const auto sky = frame.Mean(0.0f, 0.0f, 1.0f, 0.15f);
    EXPECT_GT(sky[2], 120.0) << "sky " << sky[0] << " " << sky[1] << " " << sky[2];
    EXPECT_GT(sky[2], sky[0]) << "sky " << sky[0] << " " << sky[1] << " " << sky[2];
    // The sea in the lower part of the picture, around the boat: not black.
    const auto sea = frame.Mean(0.0f, 0.85f, 1.0f, 1.0f);
    EXPECT_GT(sea[0] + sea[1] + sea[2], 90.0) << "sea " << sea[0] << " " << sea[1] << " " << sea[2];
    // The boat in the middle: its red hull stripes and its white sail.
    const int hull = frame.Count(0.3f, 0.25f, 0.7f, 0.75f, [](int r, int g, int b) { return r > 140 && g < 100 && b < 100; });
    const int sail = frame.Count(0.3f, 0.2f, 0.7f, 0.75f, [](int r, int g, int b) { return r > 200 && g > 200 && b > 190; });
    EXPECT_GT(hull, 200);
    EXPECT_GT(sail, 200);
    EXPECT_FALSE(dir.Exists("mygame/crash.txt")) << dir.Read("mygame/crash.txt");
}

// The warning the reference quotes for a model that cannot be loaded is the one its script gets,
// with the script line that asked for the model.
TEST(FirstGame, AMissingModelIsReportedAsTheReferenceSays) {
    TempDir dir;
    std::string doc;
    ASSERT_NO_FATAL_FAILURE(WriteFirstGame(dir, false, doc));
    const std::string lead = "`Warning: Can't load template [boat]";
    const size_t at = doc.find(lead);
    ASSERT_NE(at, std::string::npos) << "docs/first-game.md quotes no warning for a missing model";
    const size_t end = doc.find('`', at + 1);
    ASSERT_NE(end, std::string::npos);
    const std::string quoted = doc.substr(at + 1, end - at - 1);
    EXPECT_NE(quoted.find("asked for by InsertObject at scripts\\main.lua:"), std::string::npos) << quoted;

    ASSERT_EQ(RunFirstGame(5), 0) << dir.Read("stdout.txt");
    const std::string log = dir.Read("mygame/log.txt");
    EXPECT_NE(log.find(quoted + "\n"), std::string::npos) << quoted << "\n---\n" << log;
}

}  // namespace
