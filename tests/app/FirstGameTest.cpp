// "Your first game" as a reader makes it: the boat's description, the whole script and the
// pelagon-tool commands are taken from docs/first-game.md itself, the commands are run as the page
// gives them (the model from that description, the default textures), and the engine runs the
// folder headless with its default settings. The last frame must show a boat, a sky and a textured
// sea; each engine texture left out is named by one warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "PictureWriter.h"
#include "platform/gfx/vyxImageDecoder.h"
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

// The pelagon-tool command lines the page gives, in its order: in inline code or on a line of
// their own.
std::vector<std::string> ToolCommands(const std::string& text) {
    std::vector<std::string> commands;
    const std::string tool = "pelagon-tool ";
    for (size_t at = text.find(tool); at != std::string::npos; at = text.find(tool, at + 1)) {
        if (at == 0 || (text[at - 1] != '`' && text[at - 1] != '\n')) continue;
        const size_t end = text.find(text[at - 1] == '`' ? '`' : '\n', at);
        if (end == std::string::npos) continue;
        // A command with its arguments; "pelagon-tool textures" alone only names it.
        const std::string command = text.substr(at + tool.size(), end - at - tool.size());
        if (command.find(' ') != std::string::npos) commands.push_back(command);
    }
    return commands;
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
    // The spread (standard deviation) of the rectangle's brightness.
    double Spread(float x0, float y0, float x1, float y1) const {
        double sum = 0, squares = 0;
        int n = 0;
        Count(x0, y0, x1, y1, [&](int r, int g, int b) {
            const double v = (r + g + b) / 3.0;
            sum += v, squares += v * v, ++n;
            return true;
        });
        if (n == 0) return 0;
        const double mean = sum / n;
        return std::sqrt(std::max(0.0, squares / n - mean * mean));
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

// The reader's game folder "mygame" in the current folder, made from the reference's text: its
// script, boat.txt beside it and the page's pelagon-tool commands run there (the model's left out
// when `withBoat` is false). The reference is returned in `doc`.
void WriteFirstGame(const TempDir& dir, bool withBoat, std::string& doc) {
    doc = dir.Read(std::string(PELAGON_SOURCE_DIR) + "/docs/first-game.md");   // an absolute path
    ASSERT_FALSE(doc.empty());
    const std::string boat = BlockAfter(doc, "`boat.txt`:");
    const std::string script = BlockAfter(doc, "`scripts/main.lua`:");
    ASSERT_FALSE(boat.empty()) << "no boat.txt block in docs/first-game.md";
    ASSERT_FALSE(script.empty()) << "no scripts/main.lua block in docs/first-game.md";
    dir.Write("boat.txt", boat);
    dir.Write("mygame/scripts/main.lua", script);

    const std::vector<std::string> commands = ToolCommands(doc);
    for (const char* needed : {"pm ", "textures "})
        ASSERT_TRUE(std::any_of(commands.begin(), commands.end(),
                                [&](const std::string& c) { return c.starts_with(needed); }))
            << "docs/first-game.md gives no pelagon-tool " << needed << "command";
    for (const std::string& command : commands) {
        if (!withBoat && command.starts_with("pm ")) continue;
        const std::string line = std::string(PELAGON_TOOL) + " " + command + " >> tool.txt 2>&1";
        ASSERT_EQ(std::system(line.c_str()), 0) << command << "\n" << dir.Read("tool.txt");
    }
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
    // The sea in the lower part of the picture, around the boat: not black, a sea blue, and with
    // its texture's patches (without the engine's textures it is flat and nearly white).
    const auto sea = frame.Mean(0.0f, 0.85f, 1.0f, 1.0f);
    const double spread = frame.Spread(0.0f, 0.85f, 1.0f, 1.0f);
    EXPECT_GT(sea[0] + sea[1] + sea[2], 90.0) << "sea " << sea[0] << " " << sea[1] << " " << sea[2];
    EXPECT_GT(sea[2], sea[0] + 60.0) << "sea " << sea[0] << " " << sea[1] << " " << sea[2];
    EXPECT_GT(spread, 5.0) << "sea " << sea[0] << " " << sea[1] << " " << sea[2];
    // The boat in the middle: its red hull stripes and its white sail.
    const int hull = frame.Count(0.3f, 0.25f, 0.7f, 0.75f, [](int r, int g, int b) { return r > 140 && g < 100 && b < 100; });
    const int sail = frame.Count(0.3f, 0.2f, 0.7f, 0.75f, [](int r, int g, int b) { return r > 200 && g > 200 && b > 190; });
    EXPECT_GT(hull, 200);
    EXPECT_GT(sail, 200);
    EXPECT_FALSE(dir.Exists("mygame/crash.txt")) << dir.Read("mygame/crash.txt");
    // The start's debug line reaches the terminal once.
    const std::string out = dir.Read("stdout.txt");
    EXPECT_EQ(out.find("Engine: Programm started"), out.rfind("Engine: Programm started")) << out;
}

// Each engine texture the first game draws with, left out in turn: the game still runs, and the
// log has one warning, naming the file.
struct SLeftOut {
    const char* name;
    const char* file;       // the picture removed, below the game folder
    const char* warning;    // the one line the log gets
};

void PrintTo(const SLeftOut& row, std::ostream* out) { *out << row.name; }

const SLeftOut kLeftOut[] = {
    {"Sun", "Textures/Sun.tga", "Warning: engine texture [Textures\\Sun] not found"},
    {"Ocean", "Textures/water/ocean.tga", "Warning: engine texture [Textures\\water\\ocean] not found"},
    {"Foam", "Textures/water/foam.tga", "Warning: engine texture [Textures\\water\\foam] not found"},
    {"BumpFrame", "bumpmap/bumpmap07_bump.tga", "Warning: engine texture [bumpmap\\bumpmap07_bump.tga] not found"},
};

class FirstGameLeftOut : public ::testing::TestWithParam<SLeftOut> {};

TEST_P(FirstGameLeftOut, OneWarningNamesTheMissingTexture) {
    const SLeftOut& row = GetParam();
    TempDir dir;
    std::string doc;
    ASSERT_NO_FATAL_FAILURE(WriteFirstGame(dir, true, doc));
    ASSERT_TRUE(std::filesystem::remove(dir.Path() + "/mygame/" + row.file)) << row.file;
    ASSERT_EQ(RunFirstGame(12), 0) << dir.Read("stdout.txt");
    const std::string log = dir.Read("mygame/log.txt");
    const size_t at = log.find(std::string(row.warning) + "\n");
    ASSERT_NE(at, std::string::npos) << row.warning << "\n---\n" << log;
    EXPECT_EQ(log.find("Warning:"), at) << log;
    EXPECT_EQ(log.rfind("Warning:"), at) << log;
}

INSTANTIATE_TEST_SUITE_P(Table, FirstGameLeftOut, ::testing::ValuesIn(kLeftOut),
                         [](const ::testing::TestParamInfo<SLeftOut>& info) { return std::string(info.param.name); });

// The engine's other textures, those the first game does not draw with: the first game grows a
// planet, day/night coverage, cloudy, overcast and stormy weather with rain, an object with
// caustics, light shafts, and dives under the surface. With a picture for each, no texture is
// warned about; with none, each is named by one warning.
constexpr const char* kMoreOfTheGame = R"(
first_init = _bay_InitialUpdate
function _bay_InitialUpdate()
  first_init()
  DispCaust(InsertObject("boat", 0, -300, 0), 1)
  InsertDayNightCoverage(-5000, -5000, -5000, 5000, 5000, 5000)
  Weather("on")
  Weather("rain", 20)
end
function OnReset()
  SkyDome("planets", "add", "Selene", 20, 0, 30, 0, 0, 0, 1)
end
function main()
  SkyDome("on")
  SkyDome("time", 14)
  console("load empty level bay")
  console("set level bay")
  SetFOVAndClipPlanes(60, 5, 20000)
  SetFog(1, 2000, 15000, 1, 120, 160, 200)
  local weathers = { [6] = "cloudy", [8] = "overcast", [10] = "storm" }
  local n = 0
  while SystemUpdate() == 0 do
    n = n + 1
    if weathers[n] then Weather(weathers[n], 0) end
    if n < 16 then LookAt(700, 250, 700, 0, 50, 0) else LookAt(300, -250, 300, 0, -300, 0) end
  end
end
)";

struct SOtherTexture {
    const char* file;      // below the game folder
    const char* warning;   // the start of its one line
};

const SOtherTexture kOtherTextures[] = {
    {"Textures/halo.tga", "Warning: engine texture [textures\\halo] not found"},
    {"Textures/caust/caust%02d.tga", "Warning: engine texture [textures\\caust\\caust"},
    {"Textures/caustlow/caust%02d.tga", "Warning: engine texture [textures\\caustlow\\caust"},
    {"Textures/Weather/sky1.tga", "Warning: engine texture [Textures\\Weather\\sky1] not found"},
    {"Textures/Weather/sky2.tga", "Warning: engine texture [Textures\\Weather\\sky2] not found"},
    {"Textures/Weather/sky3.tga", "Warning: engine texture [Textures\\Weather\\sky3] not found"},
    {"Textures/sprite/rain.tga", "Warning: engine texture [Textures\\sprite\\rain] not found"},
    {"Textures/sprite/rainspark.tga", "Warning: engine texture [Textures\\sprite\\rainspark] not found"},
    {"Textures/misc/coverage.tga", "Warning: engine texture [textures\\misc\\coverage] not found"},
    {"Textures/planets/term.dds", "Warning: engine texture [textures\\planets\\term.dds] not found"},
};

// The first game with the more of it above, run long enough to dive; its log.
std::string RunMoreOfTheFirstGame(TempDir& dir, bool withPictures) {
    std::string doc;
    WriteFirstGame(dir, true, doc);
    dir.Write("mygame/Config.ini", "[OPTIONS]\nGodRays=1\n");
    dir.Write("mygame/scripts/main.lua", dir.Read("mygame/scripts/main.lua") + kMoreOfTheGame);
    const vyxWriters::Pixels grey = vyxWriters::Painted(8, [](float, float, float* rgb) { rgb[0] = rgb[1] = rgb[2] = 0.5f; });
    EXPECT_TRUE(vyxWriters::WritePicture(dir.Path() + "/mygame/Textures/Planets/Selene.tga", 8, grey));
    if (withPictures)
        for (const SOtherTexture& texture : kOtherTextures) {
            // A name with a frame number stands for a sequence of them.
            const int frames = std::string(texture.file).find('%') != std::string::npos ? 32 : 1;
            for (int frame = 0; frame < frames; ++frame) {
                char file[64];
                std::snprintf(file, sizeof file, texture.file, frame);
                EXPECT_TRUE(vyxWriters::WritePicture(dir.Path() + "/mygame/" + file, 8, grey));
            }
        }
    EXPECT_EQ(RunFirstGame(30), 0) << dir.Read("stdout.txt");
    return dir.Read("mygame/log.txt");
}

TEST(FirstGame, WithEveryEngineTextureNoneIsWarnedAbout) {
    TempDir dir;
    const std::string log = RunMoreOfTheFirstGame(dir, true);
    EXPECT_EQ(log.find("engine texture"), std::string::npos) << log;
    EXPECT_EQ(log.find("Err:"), std::string::npos) << log;
}

TEST(FirstGame, EachMissingEngineTextureIsNamedOnce) {
    TempDir dir;
    const std::string log = RunMoreOfTheFirstGame(dir, false);
    for (const SOtherTexture& texture : kOtherTextures)
        EXPECT_NE(log.find(texture.warning), std::string::npos) << texture.warning << "\n---\n" << log;
    // One line a file: every warning differs from every other.
    std::vector<std::string> warnings;
    for (size_t at = log.find("Warning: engine texture"); at != std::string::npos;
         at = log.find("Warning: engine texture", at + 1))
        warnings.push_back(log.substr(at, log.find('\n', at) - at));
    std::sort(warnings.begin(), warnings.end());
    EXPECT_EQ(std::adjacent_find(warnings.begin(), warnings.end()), warnings.end()) << log;
}

// The textures command keeps the pictures a game folder has, whatever their extension, and a bump
// frame under the name the console's "savebump" writes.
TEST(FirstGame, TheTexturesCommandKeepsTheFoldersOwnPictures) {
    TempDir dir;
    dir.Write("mygame/textures/sun.png", "the game's own sun");
    dir.Write("mygame/bumpmap/bumpmap03.tga", "the game's own frame");
    const std::string command = std::string(PELAGON_TOOL) + " textures mygame > tool.txt 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << dir.Read("tool.txt");
    EXPECT_EQ(dir.Read("mygame/textures/sun.png"), "the game's own sun");
    EXPECT_FALSE(dir.Exists("mygame/Textures/Sun.tga") || dir.Exists("mygame/textures/Sun.tga"));
    EXPECT_FALSE(dir.Exists("mygame/bumpmap/bumpmap03_bump.tga"));
    for (const char* made : {"mygame/textures/water/ocean.tga", "mygame/textures/water/foam.tga",
                             "mygame/textures/hull.tga", "mygame/textures/sail.tga",
                             "mygame/bumpmap/bumpmap02_bump.tga", "mygame/bumpmap/bumpmap25_bump.tga"})
        EXPECT_TRUE(dir.Exists(made)) << made;
    const std::string out = dir.Read("tool.txt");
    EXPECT_NE(out.find("kept Textures/Sun"), std::string::npos) << out;
    EXPECT_NE(out.find("kept bumpmap/bumpmap03_bump.tga"), std::string::npos) << out;
}

// The page quotes the warning of a missing engine texture as the engine writes it.
TEST(FirstGame, ThePageQuotesTheWarningOfAMissingEngineTexture) {
    TempDir dir;
    const std::string doc = dir.Read(std::string(PELAGON_SOURCE_DIR) + "/docs/first-game.md");
    EXPECT_NE(doc.find(std::string("`") + kLeftOut[0].warning + "`"), std::string::npos);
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
