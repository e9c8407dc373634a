// Hostile game folders for saves, settings and files, sounds, videos, particles and recordings: each
// game folder holds the damaged, read-only, left-over or unusual files a player's machine may have,
// its script drives them, and the engine must end cleanly with the lines that tell what happened.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "OggWriter.h"
#include "ParticleWriter.h"
#include "SaveContainerWriter.h"
#include "SaveStoreWriter.h"
#include "WavWriter.h"
#include "WriterUtil.h"
#include "scenarios/ScenarioGame.h"
#include "support/AviProbe.h"
#include "support/VideoFiles.h"

using namespace scenario;
namespace fs = std::filesystem;

namespace {

using vyxWriters::CWavWriter;

// OpenAL Soft's null output: the sounds open and play on a machine without a sound card.
constexpr const char* kSilentOutput = "ALSOFT_DRIVERS=null";

// Describes one hostile game folder. prepare fills the folder after WriteGame, body becomes main,
// every entry of lines must be in the log, and check inspects the folder once the engine has
// ended.
struct SHostileGame {
    const char* name;
    // This may be nullptr, as in the entries that need only the default folder.
    std::function<void(const TempDir&)> prepare;   // the files the player's folder holds
    const char* body;                              // main's lines after the prelude
    std::vector<std::string> lines;                // each must be in the log
    std::function<void(const TempDir&)> check;     // what the folder holds afterwards (may be empty)
    // This value is given to RunScenario as its shell prefix. An assignment like this one sets the
    // engine's environment, while a command ending in a semicolon runs before the engine.
    const char* environment = kSilentOutput;
};

// Lets gtest show the game's name for a failing case.
void PrintTo(const SHostileGame& game, std::ostream* out) { *out << game.name; }

void Save(const TempDir& dir, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    dir.Write(name, std::string(bytes.begin(), bytes.end()));
}

// Keeps the first half, rounding down (a 1001-byte image keeps 500), so the file ends part-way
// through. The vector is taken by copy, so the caller's image is untouched.
std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes) {
    bytes.resize(bytes.size() / 2);
    return bytes;
}

// Every sound here is one 440 Hz tone; only channels, rate and encoding vary between files.
CWavWriter Tone(int channels, int rate) {
    CWavWriter wav(channels, rate);
    wav.AddTone(0.3, 440.0);
    return wav;
}

// Writes mono at 22050 Hz unless channels is given, into sounds/, which the test creates before
// prepare runs.
void WriteSound(const TempDir& dir, const std::string& name, CWavWriter::EEncoding encoding, bool extensible,
                int channels = 1) {
    CWavWriter wav = Tone(channels, 22050);
    wav.SetEncoding(encoding, extensible);
    Save(dir, "sounds/" + name, wav.Build());
}

// A WAV file with the word at `offset` of its format chunk changed.
void WriteChangedWav(const TempDir& dir, const std::string& name, size_t offset, std::uint32_t value, int bytes) {
    CWavWriter::Layout layout;
    std::vector<std::uint8_t> image = Tone(1, 22050).Build(&layout);
    // Writes value little-endian, lowest byte first, so 0x0011 over 2 bytes becomes 0x11 then
    // 0x00. The 8 skips the chunk's four-byte id and four-byte size, so offset 0 is the WAVE
    // format tag and offset 4 the sample rate.
    for (int i = 0; i < bytes; ++i) image[layout.fmtChunk + 8 + offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    Save(dir, "sounds/" + name, image);
}

// Matches any name containing .tmp, in this folder only. directory_iterator throws if the folder
// does not exist, so the test writes SavedGames/.keep first.
std::vector<std::string> TemporaryFiles(const TempDir& dir, const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir.Path() + "/" + folder))
        if (entry.path().filename().string().find(".tmp") != std::string::npos)
            found.push_back(entry.path().filename().string());
    return found;
}

// Built once, on the first call, and copied by ValuesIn. None of the lambdas capture anything.
const std::vector<SHostileGame>& Games() {
    static const std::vector<SHostileGame> games = {
        {"DamagedSavesAreRefusedAndSaid",
         [](const TempDir& dir) {
             // The 400 entries, cut in half, give a store that ends mid-way. check makes sure no
             // a.dat is restored from the cut container.
             vyxWriters::CSaveStoreWriter store;
             for (int i = 0; i < 400; ++i) store.Add("v" + std::to_string(i), std::to_string(i));
             Save(dir, "SavedGames/cut.sav", Cut(store.Build()));
             vyxWriters::CSaveContainerWriter box;
             box.Add("SavedGames/a.dat", std::string(5000, 'a'));
             box.Add("SavedGames/b.dat", "b");
             Save(dir, "SavedGames/cut.box", Cut(box.Build()));
         },
         "  print(format('fetch: %s %s', Serialize('fetch', 'SavedGames\\\\cut.sav'), Serialize('read', 'v1')))\n"
         "  print(format('box: %s %s', SerializeFile('fetch', 'SavedGames\\\\cut.box'), SerializeFile('restore', 0)))\n",
         {"Serialize: \"SavedGames\\cut.sav\" is damaged", "fetch: 0 0",
          "SerializeFile: \"SavedGames\\cut.box\" is damaged", "box: 0 0"},
         [](const TempDir& dir) { EXPECT_FALSE(dir.Exists("SavedGames/a.dat")); }},
        {"LeftOverTemporaryFilesGoWithTheNextSave",
         [](const TempDir& dir) {
             // Two left-over files of 100000 bytes each, named after the slot with .tmp inside,
             // have the shape of what SaveMediaScenarioKill leaves behind. check requires both to
             // be gone after the save.
             dir.Write("SavedGames/slot.sav", "old");
             for (const char* left : {".slot.sav.tmpA1b2C3", ".slot.sav.tmpZz9Yy8"})
                 dir.Write(std::string("SavedGames/") + left, std::string(100000, 'x'));
         },
         "  Serialize('write', 'x', 123456789.123456)\n"
         "  print(format('saved: %s', Serialize('finalize', 'SavedGames\\\\slot.sav')))\n"
         "  Serialize('clear') Serialize('fetch', 'SavedGames\\\\slot.sav')\n"
         "  print('x: ' .. Serialize('read', 'x'))\n",
         {"saved: 1", "x: 123456789.123456"},
         [](const TempDir& dir) { EXPECT_TRUE(TemporaryFiles(dir, "SavedGames").empty()); }},
        {"ReadOnlyFilesAreRefused",
         [](const TempDir& dir) {
             // Config.ini already exists here because WriteGame runs before prepare. All three
             // files are made read-only, so the saves, FileSave and SetSetting each meet a
             // refusal.
             dir.Write("SavedGames/slot.sav", "mine");
             dir.Write("SavedGames/notes.txt", "mine");
             ASSERT_EQ(::chmod((dir.Path() + "/SavedGames/slot.sav").c_str(), 0444), 0);
             ASSERT_EQ(::chmod((dir.Path() + "/SavedGames/notes.txt").c_str(), 0444), 0);
             ASSERT_EQ(::chmod((dir.Path() + "/Config.ini").c_str(), 0444), 0);
         },
         "  Serialize('write', 'a', 1)\n"
         "  print(format('refused: %s %s %s %s', Serialize('finalize', 'SavedGames\\\\slot.sav'),\n"
         "    SerializeFile('finalize', 'SavedGames\\\\slot.sav'), FileSave('SavedGames\\\\notes.txt', 'new'),\n"
         "    SetSetting('Speed', 'fast', 1)))\n",
         {"refused: 0 0 0 0", "SavedGames/slot.sav\": the file is read-only",
          "SavedGames/notes.txt\": the file is read-only", "Config.ini\": the file is read-only"},
         [](const TempDir& dir) {
             // All three files keep their bytes, so no refused write left anything behind.
             EXPECT_EQ(dir.Read("SavedGames/slot.sav"), "mine");
             EXPECT_EQ(dir.Read("SavedGames/notes.txt"), "mine");
             EXPECT_EQ(dir.Read("Config.ini").find("Speed"), std::string::npos);
         }},
        {"ASaveSwitchOfOneHalfSaves", nullptr,
         "  print(format('half: %s', SetSetting('Speed', 'half', 0.5)))\n",
         {"half: 1"},
         [](const TempDir& dir) { EXPECT_NE(dir.Read("Config.ini").find("Speed=half"), std::string::npos); }},
        {"EveryPcmAndFloatWavPlaysAndCompressedOnesAreNamed",
         [](const TempDir& dir) {
             using E = CWavWriter::EEncoding;
             // Eleven files go in: nine encodings and layouts meant to play, plus two WAVs with
             // one fmt field changed. The expected "9 buffers, 9 sounds" counts only the nine.
             WriteSound(dir, "pcm8.wav", E::Pcm8, false);
             WriteSound(dir, "ext16.wav", E::Pcm16, true);
             WriteSound(dir, "pcm24.wav", E::Pcm24, false, 2);
             WriteSound(dir, "pcm32.wav", E::Pcm32, true);
             WriteSound(dir, "float.wav", E::Float32, false);
             WriteSound(dir, "double.wav", E::Float64, true, 2);
             WriteSound(dir, "alaw.wav", E::ALaw, false);
             WriteSound(dir, "mulaw.wav", E::MuLaw, true);
             WriteSound(dir, "six.wav", E::Pcm16, true, 6);
             // Format tag 0x0011 is written at offset 0, and a sample rate of 0x80000000 at offset
             // 4 of the second file.
             WriteChangedWav(dir, "adpcm.wav", 0, 0x0011, 2);
             WriteChangedWav(dir, "rate.wav", 4, 0x80000000u, 4);
         },
         "  s = EnableOpenAL()\n"
         "  for _, n in {'pcm8', 'ext16', 'pcm24', 'pcm32', 'float', 'double', 'alaw', 'mulaw', 'six', 'adpcm', "
         "'rate'} do\n"
         "    Cmd(s, 'Open sounds\\\\' .. n .. '.wav 0 0 ' .. n) Cmd(s, 'Play ' .. n)\n"
         "  end\n"
         "  Cmd(s, 'Stat')\n",
         {"9 buffers, 9 sounds",
          "Bad WAV sound 'sounds\\adpcm.wav': compressed IMA ADPCM (0x0011) is not played",
          "Bad WAV sound 'sounds\\rate.wav': sample rate out of range"}},
        {"AChainedOggOfTwoFormatsIsRefused",
         [](const TempDir& dir) {
             // mixed.ogg chains a mono 8000 Hz part to a stereo 48000 Hz one; same.ogg chains two
             // alike parts. Of the four opens, only the two of same.ogg may become sounds, hence
             // "2 sounds".
             const CWavWriter first = Tone(1, 8000), second = Tone(2, 48000), again = Tone(1, 8000);
             Save(dir, "sounds/mixed.ogg", vyxWriters::COggWriter().EncodeChain({&first, &second}));
             Save(dir, "sounds/same.ogg", vyxWriters::COggWriter().EncodeChain({&first, &again}));
         },
         "  s = EnableOpenAL()\n"
         "  Cmd(s, 'Open sounds\\\\mixed.ogg 0 0 a') Cmd(s, 'Open sounds\\\\mixed.ogg 0 1 b')\n"
         "  Cmd(s, 'Open sounds\\\\same.ogg 0 0 c') Cmd(s, 'Open sounds\\\\same.ogg 0 1 d')\n"
         "  Cmd(s, 'Stat')\n",
         {"Ogg Vorbis sound 'sounds\\mixed.ogg' is chained from parts of different formats (part 2 differs from the "
          "first): not played",
          "2 sounds"}},
        {"AMissingDeviceIsLookedForAtEachEnableOpenAL", nullptr,
         "  a = EnableOpenAL() b = EnableOpenAL()\n"
         "  if a == b then print('same system') end\n",
         {"same system"},
         [](const TempDir& dir) {
             // The log must name the missing device at least twice, once for each EnableOpenAL,
             // while the second call still returns the same system.
             const std::string log = dir.Read("log.txt");
             const size_t first = log.find("Default sound device not present");
             ASSERT_NE(first, std::string::npos) << log;
             EXPECT_NE(log.find("Default sound device not present", first + 1), std::string::npos) << log;
         },
         "ALSOFT_DRIVERS=no-such-driver"},
        {"AVideoIsHeardWithoutEnableOpenAL",
         [](const TempDir& dir) {
             // The video has twenty frames with a 440 Hz tone. The script never calls
             // EnableOpenAL, yet expects an object named OpenAL after ten frames of it.
             testsupport::SVideoSpec spec;
             spec.toneHz = 440;
             spec.frames = 20;
             ASSERT_TRUE(testsupport::WriteTestVideo(dir.Path() + "/clip.avi", spec));
         },
         "  stage()\n"
         "  print(format('open: %s', Video('open', 'video0', 'clip')))\n"
         "  frames(10)\n"
         "  if FindObject('OpenAL') then print('the sound system plays it') end\n"
         "  Video('close')\n",
         {"open: 1", "the sound system plays it"}},
        {"ParticleTexturesThatCannotBeLoadedAreNamedOnce",
         [](const TempDir& dir) {
             // The sprite names a texture the folder lacks. Three sources use it, and check allows
             // its name only once in the whole log.
             vyxWriters::CParticleWriter fx;
             fx.sprite = "nosuchsprite";
             fx.rate = 20;
             ASSERT_TRUE(fx.Save(dir.Path() + "/fx.par"));
         },
         "  stage()\n"
         "  for i = 1, 3 do\n"
         "    local p = InsertParticleSource('fx.par', 0, 50, 0)\n"
         "    SetTraceParams(p, 1, 'nosuchtrace', 4, 2)\n"
         "    Fnc(p, 'Animate', 1, 'nosuchframe', 2, 10, 1)\n"
         "  end\n"
         "  frames(6)\n",
         {"Particle sprite 'nosuchsprite' could not be loaded", "Particle trace texture 'nosuchtrace' could not be loaded",
          "Particle animation frame 'nosuchframe1' could not be loaded"},
         [](const TempDir& dir) {
             const std::string log = dir.Read("log.txt");
             const size_t first = log.find("'nosuchsprite'");
             EXPECT_EQ(log.find("'nosuchsprite'", first + 1), std::string::npos) << log;
         }},
        {"ARecordingFollowsTheSettings",
         [](const TempDir& dir) {
             // This is written after WriteGame, so it replaces the default settings and adds the
             // video size that check reads back from video01.avi.
             dir.Write("Config.ini", "[OPTIONS]\nScreenWidth=640\nScreenHeight=480\nVideoWidth=640\nVideoHeight=480\n");
         },
         "  stage()\n"
         "  console('avi')\n"
         "  frames(8)\n"
         "  console('avi')\n",
         {"AVI capture started: video01.avi", "AVI capture stopped: video01.avi"},
         [](const TempDir& dir) {
             testsupport::SAviInfo info;
             ASSERT_TRUE(testsupport::ProbeAvi(dir.Path() + "/video01.avi", info, false));
             EXPECT_EQ(info.width, 640);
             EXPECT_EQ(info.height, 480);
             EXPECT_GE(info.frameCount, 1);
             EXPECT_EQ(dir.Read("log.txt").find("Can't copy rect"), std::string::npos);
         }},
    };
    return games;
}

class SaveMediaScenario : public ::testing::TestWithParam<SHostileGame> {};

// Order matters here. WriteGame runs first, then the two .keep files make sure sounds and
// SavedGames exist, then prepare may overwrite or lock what WriteGame wrote. The environment goes
// in as the shell prefix.
TEST_P(SaveMediaScenario, EndsCleanlyAndSaysWhatHappened) {
    const SHostileGame& game = GetParam();
    TempDir dir;
    WriteGame(dir, MainScript(game.body));
    dir.Write("sounds/.keep", "");
    dir.Write("SavedGames/.keep", "");
    if (game.prepare) game.prepare(dir);
    const SRun run = RunScenario(dir, game.environment);
    ExpectCleanEnd(run, dir);
    for (const std::string& line : game.lines) EXPECT_NE(run.log.find(line), std::string::npos) << line << "\n" << run.log;
    if (game.check) game.check(dir);
}

INSTANTIATE_TEST_SUITE_P(Games, SaveMediaScenario, ::testing::ValuesIn(Games()),
                         [](const ::testing::TestParamInfo<SHostileGame>& info) { return info.param.name; });

// An engine killed in the middle of a save (here by the file-size limit, half way through a large
// store) leaves the previous save whole and its temporary file behind; the next run's save of that
// slot leaves none.
TEST(SaveMediaScenarioKill, TheNextSaveLeavesNoTemporaryFile) {
    TempDir dir;
    const std::string save = "  Serialize('write', 'big', strrep('x', 16000000))\n"
                             "  print(format('saved: %s', Serialize('finalize', 'SavedGames\\\\slot.sav')))\n";
    WriteGame(dir, MainScript(save));
    dir.Write("SavedGames/slot.sav", "the previous save");
    // Blocks of 512 bytes (the shell's unit): the log fits, the store does not.
    const SRun killed = RunScenario(dir, "ulimit -f 8192;");
    EXPECT_NE(killed.status, 0) << killed.log;
    EXPECT_EQ(dir.Read("SavedGames/slot.sav"), "the previous save");
    // Exactly one temporary file is left, and the slot still holds its old text, so the cut write
    // never reached the slot itself.
    EXPECT_EQ(TemporaryFiles(dir, "SavedGames").size(), 1u);

    const SRun next = RunScenario(dir);
    ExpectCleanEnd(next, dir);
    EXPECT_NE(next.log.find("saved: 1"), std::string::npos) << next.log;
    EXPECT_TRUE(TemporaryFiles(dir, "SavedGames").empty());
    // The new slot holds the 16000000 value bytes plus fifteen more, so it is a whole store.
    EXPECT_EQ(fs::file_size(dir.Path() + "/SavedGames/slot.sav"), 4u + 8 + 3 + 16000000);
}

}  // namespace
