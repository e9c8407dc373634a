// The examples of docs/ that say they are whole (a `lua` block whose first line is
// "-- whole example") run as docs/README.md says they run: as a game's scripts\main.lua, with a main
// loop added when they define none, headless for a few frames in a folder that holds the data they
// name. Each must end with status 0 and log no script error, no insert without a level and no read of
// a global that nothing set.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "AlfWriter.h"
#include "PmWriter.h"
#include "ScnWriter.h"
#include "VideoWriter.h"
#include "platform/gfx/vyxPngWriter.h"
#include "support/TempDir.h"

namespace {

constexpr const char* kWholeExampleMark = "-- whole example";

struct SDocExample {
    std::string page;   // below docs/
    int line = 0;       // the page's line of the block's first line
    std::string code;
};

void PrintTo(const SDocExample& example, std::ostream* os) { *os << example.page << ":" << example.line; }

std::vector<SDocExample> WholeDocExamples() {
    namespace fs = std::filesystem;
    const fs::path docs = fs::path(PELAGON_SOURCE_DIR) / "docs";
    std::vector<fs::path> pages;
    for (const auto& entry : fs::recursive_directory_iterator(docs))
        if (entry.path().extension() == ".md") pages.push_back(entry.path());
    std::sort(pages.begin(), pages.end());
    std::vector<SDocExample> examples;
    for (const fs::path& page : pages) {
        std::ifstream in(page);
        std::string text;
        int number = 0;
        bool inBlock = false;
        SDocExample block;
        while (std::getline(in, text)) {
            ++number;
            if (!inBlock && text == "```lua") {
                inBlock = true;
                block = SDocExample{fs::relative(page, docs).generic_string(), number + 1, ""};
            } else if (inBlock && text == "```") {
                inBlock = false;
                if (block.code.starts_with(std::string(kWholeExampleMark) + "\n")) examples.push_back(block);
            } else if (inBlock) {
                block.code += text + "\n";
            }
        }
    }
    return examples;
}

// The game's main script: the example, read in an environment of its own whose reads of globals go
// to the real ones and report a name that nothing set, and whose writes go to the real globals (where
// the engine finds the callbacks). After the game's loop, `check` says whether the example did its
// work.
std::string ExampleMain(const std::string& check) {
    std::string text = R"(-- Lua 5.1
local example = assert(loadfile("scripts\\example.lua"))
local reported = {}
setfenv(example, setmetatable({}, {
  __index = function(_, name)
    local value = _G[name]
    if value == nil and not reported[name] then
      reported[name] = true
      print("example: reads the unset global " .. tostring(name))
    end
    return value
  end,
  __newindex = _G,
}))
example()
if rawget(_G, "main") == nil then
  function main() while SystemUpdate() == 0 do end end
end
local play = main
function main()
  play()
  print("example check: " .. tostring(CHECK))
end
)";
    text.replace(text.find("CHECK"), 5, check);
    return text;
}

void WritePngPicture(const testsupport::TempDir& dir, const std::string& path, int side, std::array<std::uint8_t, 3> rgb) {
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < side * side; ++i) pixels.insert(pixels.end(), rgb.begin(), rgb.end());
    std::filesystem::create_directories(std::filesystem::path(dir.Path() + "/" + path).parent_path());
    ASSERT_TRUE(vyxPlatform::gfx::CPngWriter::WriteRgb(dir.Path() + "/" + path, side, side, pixels)) << path;
}

// A square standing on its lower edge, 40 units a side, drawn with the picture "hull".
void WriteExampleModel(const testsupport::TempDir& dir, const std::string& name) {
    vyxWriters::CPmWriter pm;
    std::string error;
    ASSERT_TRUE(pm.AddDescription("vertex -20 0 0\nvertex 20 0 0\nvertex 20 40 0\nvertex -20 40 0\n"
                                  "material hull\n"
                                  "tri 0 2 3 0  0 0  1 1  0 1\ntri 0 1 2 0  0 0  1 0  1 1\n",
                                  error))
        << error;
    ASSERT_TRUE(pm.Save(dir.Path() + "/" + name + ".pm"));
    WritePngPicture(dir, "Textures/hull.png", 16, {200, 60, 40});
}

// What a page's whole example needs and does: the data it names, made by code; a Lua expression
// that holds once the game's loop ended; text the log must show.
struct SExampleGame {
    std::function<void(const testsupport::TempDir&)> data;
    std::string check = "true";
    std::string logs;
};

const std::map<std::string, SExampleGame>& ExampleGames() {
    static const std::map<std::string, SExampleGame> games = {
        {"functions/models.md",
         {[](const testsupport::TempDir& dir) {
              WriteExampleModel(dir, "diver");
              WriteExampleModel(dir, "lamp");
              // The head bone rises over two frames; every vertex follows it.
              vyxWriters::CAlfWriter alf;
              std::string error;
              ASSERT_TRUE(alf.AddDescription("name swim\nbone Bip01 Head\nmove 0 40 0\nmove 0 45 0\n"
                                             "vertex -20 0 0 0\nvertex 20 0 0 0\nvertex 20 40 0 0\nvertex -20 40 0 0\n",
                                             error))
                  << error;
              std::filesystem::create_directories(dir.Path() + "/animations/diver");
              ASSERT_TRUE(alf.Save(dir.Path() + "/animations/diver/swim.alf"));
          },
          // The lamp rides above the diver's head.
          "GetAnimation(diver) == 'swim' and select(2, GetPosition(lamp)) > select(2, GetPosition(diver))", ""}},
        {"functions/screen.md",
         {[](const testsupport::TempDir& dir) {
              WriteExampleModel(dir, "boat");
              WritePngPicture(dir, "Textures/compass.png", 32, {240, 240, 240});
          },
          "boat ~= 0 and ScrStringSize('x') > 0", ""}},
        {"functions/system.md", {nullptr, "GetSetting('FirstRun') == '0'", "mode 1 of "}},
        {"functions/terrain.md",
         {[](const testsupport::TempDir& dir) {
              // Low ground everywhere: the path search finds its way.
              WritePngPicture(dir, "terrain/hills.png", 1024, {0, 0, 0});
              WritePngPicture(dir, "Textures/Terrain/hills/hills.png", 64, {90, 140, 60});
          },
          "getn(route) > 1", ""}},
        {"functions/scenes.md",
         {[](const testsupport::TempDir& dir) {
              // A floor under the reef with one reference, which the example's Rock_Create makes.
              vyxWriters::CScnWriter scn;
              std::string error;
              ASSERT_TRUE(scn.AddDescription("mesh floor\nvertex -500 -300 -500\nvertex 500 -300 -500\n"
                                             "vertex 500 -300 500\nvertex -500 -300 500\nmaterial sand\n"
                                             "face 0 2 1 0  0 0  1 1  1 0\nface 0 3 2 0  0 0  0 1  1 1\n"
                                             "ref Rock big 100 -300 50\n",
                                             error))
                  << error;
              std::filesystem::create_directories(dir.Path() + "/scenes");
              ASSERT_TRUE(scn.Save(dir.Path() + "/scenes/reef.scn"));
              WriteExampleModel(dir, "rock_big");
          },
          "seabed ~= 0", ""}},
        {"functions/saves.md",
         {[](const testsupport::TempDir& dir) { dir.Write("data/names.txt", "Ishmael\nQueequeg\n"); },
          "getn(names) == 2 and names[2] == 'Queequeg'", ""}},
        {"functions/video.md",
         {[](const testsupport::TempDir& dir) {
              const vyxWriters::CVideoWriter video(64, 48, 25, 10, [](int frame, int x, int y) {
                  return vyxWriters::CVideoWriter::Quadrants(64, 48, frame, x, y);
              });
              std::string error;
              std::filesystem::create_directories(dir.Path() + "/video");
              ASSERT_TRUE(video.Write(dir.Path() + "/video/intro.avi", error)) << error;
          },
          "true", ""}},
    };
    return games;
}

class DocExample : public ::testing::TestWithParam<SDocExample> {};

TEST_P(DocExample, RunsAsItStands) {
    const SDocExample& example = GetParam();
    testsupport::TempDir dir;
    const auto found = ExampleGames().find(example.page);
    const SExampleGame game = found != ExampleGames().end() ? found->second : SExampleGame{};
    dir.Write("scripts/example.lua", example.code);
    dir.Write("scripts/main.lua", ExampleMain(game.check));
    if (game.data) {
        ASSERT_NO_FATAL_FAILURE(game.data(dir));
    }

    const std::string command = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null "
                                "PELAGON_HEADLESS_FRAMES=30 " +
                                std::string(PELAGON_EXE) + " > stdout.txt 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << dir.Read("stdout.txt");
    const std::string log = dir.Read("log.txt");
    EXPECT_NE(log.find("example check: true"), std::string::npos) << game.check << "\n---\n" << log;
    EXPECT_NE(log.find(game.logs), std::string::npos) << game.logs << "\n---\n" << log;
    for (const char* fault : {"unable to run", "syntax error", "Err:", "NULL level", "reads the unset global"})
        EXPECT_EQ(log.find(fault), std::string::npos) << fault << "\n---\n" << log;
}

INSTANTIATE_TEST_SUITE_P(Docs, DocExample, ::testing::ValuesIn(WholeDocExamples()),
                         [](const ::testing::TestParamInfo<SDocExample>& info) {
                             std::string name = info.param.page + "_" + std::to_string(info.param.line);
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// The pages the examples are taken from are where the test looks: a moved docs/ folder or a changed
// mark would leave nothing to run.
TEST(DocExamples, ThePagesHoldWholeExamples) {
    std::vector<std::string> pages;
    for (const SDocExample& example : WholeDocExamples()) pages.push_back(example.page);
    for (const char* page : {"functions/models.md", "functions/screen.md", "functions/system.md", "functions/terrain.md"})
        EXPECT_NE(std::find(pages.begin(), pages.end(), page), pages.end()) << page;
}

}  // namespace
