/*
 * Drives the sound system through its text commands and checks what reaches OpenAL, the log and
 * the system's counts of sounds and buffers. Each SoundCommandTest starts from the SoundTest
 * fixture with two short WAV tones written to the temporary folder. A test then sends commands
 * through Cmd, moves time on with Update and reads source state back with the alGet calls. The
 * collection tests depend on their order of steps: Open, then Play or Stop, then an Update long
 * enough to reach the collection. The file ends with parameterised cases for the upper-case file
 * extension helper.
 */
#include <gtest/gtest.h>

#include <AL/al.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ZipWriter.h"
#include "engine/vyxStringUtil.h"
#include "media/sound/SoundFixture.h"
#include "platform/sound/vyxEaxEnvironment.h"

using soundtest::SoundTest;
using soundtest::Tone;
using vyxPlatform::CEaxEnvironment;

namespace {

// Adds beep.wav (0.5 s at 440 Hz) and hum.wav (0.5 s at 110 Hz) to the fixture's folder before
// each test, so any test can open either by name.
class SoundCommandTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        WriteWav("beep.wav", Tone(0.5));
        WriteWav("hum.wav", Tone(0.5, 110.0));
    }
};

// Follows one sound from Open to Close. Stop sets the end counter straight to kEndsToStop rather
// than leaving it to count up, and Close deletes the OpenAL source itself, which alIsSource then
// reports.
TEST_F(SoundCommandTest, OpenPlayStopAndCloseDriveTheSource) {
    Cmd("Open beep.wav 0 0 beep");
    ASSERT_NE(Sound("beep"), nullptr);
    EXPECT_EQ(SourceInt("beep", AL_SOURCE_STATE), AL_INITIAL);
    Cmd("Play beep");
    EXPECT_EQ(SourceInt("beep", AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_EQ(Sound("beep")->GetEndCounter(), 0);
    Cmd("Stop beep");
    EXPECT_EQ(SourceInt("beep", AL_SOURCE_STATE), AL_STOPPED);
    EXPECT_EQ(Sound("beep")->GetEndCounter(), CSound::kEndsToStop);
    const ALuint source = Sound("beep")->GetSource();
    Cmd("Close beep");
    EXPECT_EQ(Sound("beep"), nullptr);
    EXPECT_FALSE(alIsSource(source));
    // The log may hold the EAX line from Init, so it must be either empty or end with that line.
    EXPECT_TRUE(log.empty() || log.back().rfind("EAX", 0) == 0) << log.back();
}

TEST_F(SoundCommandTest, CommandWordsIgnoreCaseAndTheWordsMayBeSpacedAnyhow) {
    // The first number after the file sets looping, so both IsLooping and the source's AL_LOOPING
    // must read true.
    Cmd("  oPeN\tbeep.wav   1 0   beep  ");
    ASSERT_NE(Sound("beep"), nullptr);
    EXPECT_TRUE(Sound("beep")->IsLooping());
    EXPECT_EQ(SourceInt("beep", AL_LOOPING), AL_TRUE);
    Cmd("PLAY beep");
    EXPECT_EQ(SourceInt("beep", AL_SOURCE_STATE), AL_PLAYING);
}

TEST_F(SoundCommandTest, OpeningATakenNameKeepsTheFirstSound) {
    Cmd("Open beep.wav 0 0 s");
    CSound* first = Sound("s");
    // The second Open asks for looping under a name already taken; the check that the sound is
    // still not looping proves the second request was dropped, not merged.
    Cmd("Open hum.wav 1 0 s");
    EXPECT_EQ(Sound("s"), first);
    EXPECT_FALSE(first->IsLooping());
    EXPECT_EQ(system->GetSoundCount(), 1u);
}

TEST_F(SoundCommandTest, MovePitchAndDistSetTheSource) {
    Cmd("Open beep.wav 0 0 s");
    // x and y pass through unchanged, while z is negated: 300 arrives as -300.
    Cmd("Move s 100 -20 300");
    float p[3] = {};
    alGetSource3f(Sound("s")->GetSource(), AL_POSITION, &p[0], &p[1], &p[2]);
    // OpenAL's z runs the other way.
    EXPECT_FLOAT_EQ(p[0], 100.0f);
    EXPECT_FLOAT_EQ(p[1], -20.0f);
    EXPECT_FLOAT_EQ(p[2], -300.0f);
    Cmd("Pitch s 1.5");
    EXPECT_FLOAT_EQ(SourceFloat("s", AL_PITCH), 1.5f);
    Cmd("Dist s 4000 250");
    EXPECT_FLOAT_EQ(SourceFloat("s", AL_MAX_DISTANCE), 4000.0f);
    EXPECT_FLOAT_EQ(SourceFloat("s", AL_REFERENCE_DISTANCE), 250.0f);
    // Dist with one number sets only the maximum distance; the reference distance keeps 250 from
    // the call before.
    Cmd("Dist s 900");
    EXPECT_FLOAT_EQ(SourceFloat("s", AL_MAX_DISTANCE), 900.0f);
    EXPECT_FLOAT_EQ(SourceFloat("s", AL_REFERENCE_DISTANCE), 250.0f);
}

TEST_F(SoundCommandTest, AValueOpenALRefusesIsLoggedWithItsText) {
    Cmd("Open beep.wav 0 0 s");
    // A negative pitch is rejected by OpenAL, so the source keeps its default pitch of 1.0 and the
    // log line carries the error text after the prefix.
    Cmd("Pitch s -1");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().rfind("OpenAL error: ", 0), 0u) << log.back();
    EXPECT_GT(log.back().size(), std::string("OpenAL error: ").size());
    EXPECT_FLOAT_EQ(SourceFloat("s", AL_PITCH), 1.0f);
    EXPECT_EQ(system->GetCollectCountdown(), 0.0f);   // an error brings the collection forward
}

TEST_F(SoundCommandTest, GlobalGainScalesOnlyTheSoundsThatUseIt) {
    Cmd("Open beep.wav 0 0 a");
    Cmd("Open hum.wav 0 0 b");
    Cmd("DoGlobalGain b 0");
    // The global gain multiplies each of the three values: after GlobalGain 0.5, a reads 0.8 × 0.5
    // = 0.4, 0.1 × 0.5 = 0.05 and 0.9 × 0.5 = 0.45, while b, opted out, keeps 0.8 and 0.1.
    Cmd("Gain a 0.8 0.1 0.9");
    Cmd("Gain b 0.8 0.1 0.9");
    EXPECT_FLOAT_EQ(SourceFloat("a", AL_GAIN), 0.8f);
    Cmd("GlobalGain 0.5");
    EXPECT_FLOAT_EQ(SourceFloat("a", AL_GAIN), 0.4f);
    EXPECT_FLOAT_EQ(SourceFloat("a", AL_MIN_GAIN), 0.05f);
    EXPECT_FLOAT_EQ(SourceFloat("a", AL_MAX_GAIN), 0.45f);
    EXPECT_FLOAT_EQ(SourceFloat("b", AL_GAIN), 0.8f);
    EXPECT_FLOAT_EQ(SourceFloat("b", AL_MIN_GAIN), 0.1f);
    // A later Gain of a sound that uses it takes the global gain at once.
    Cmd("Gain a 0.6 0 1");
    EXPECT_FLOAT_EQ(SourceFloat("a", AL_GAIN), 0.3f);
    // Switching the use leaves the source alone until its gains are set again.
    Cmd("DoGlobalGain a 0");
    EXPECT_FLOAT_EQ(SourceFloat("a", AL_GAIN), 0.3f);
    Cmd("Gain a 0.6 0 1");
    EXPECT_FLOAT_EQ(SourceFloat("a", AL_GAIN), 0.6f);
}

TEST_F(SoundCommandTest, StatAndCleanPrintTheCounts) {
    Cmd("Open beep.wav 0 0 a");
    Cmd("Open beep.wav 0 0 b");
    Cmd("Open hum.wav 0 0 c");
    log.clear();
    Cmd("Stat");
    // a and b share the buffer of beep.wav and c has its own, so three sounds sit on two buffers.
    EXPECT_EQ(log, (std::vector<std::string>{"OpenAL Status: ", "2 buffers, 3 sounds"}));
    log.clear();
    Cmd("Clean");
    EXPECT_EQ(log, (std::vector<std::string>{"OpenAL Clean: ", "2 buffers, 3 sounds"}));
    // Nothing played: the collection took every sound and buffer.
    EXPECT_EQ(system->GetSoundCount(), 0u);
    EXPECT_EQ(system->GetBufferCount(), 0u);
}

TEST_F(SoundCommandTest, KillEmptiesEverything) {
    Cmd("Open beep.wav 1 0 a");
    Cmd("Play a");
    Cmd("Open hum.wav 1 0 b");
    // Kill removes even a playing, looping sound and every buffer.
    Cmd("Kill");
    EXPECT_EQ(system->GetSoundCount(), 0u);
    EXPECT_EQ(system->GetBufferCount(), 0u);
    Cmd("Open beep.wav 0 0 a");   // and works on afterwards
    EXPECT_NE(Sound("a"), nullptr);
}

// Every command that names a sound does nothing, and logs nothing, for a name no sound has.
TEST_F(SoundCommandTest, CommandsOnAMissingSoundDoNothing) {
    Cmd("Open beep.wav 1 0 a");
    // Gives a a gain of 0.7 and clears the log, so any change or line from the commands below
    // would show.
    Cmd("Gain a 0.7 0 1");
    log.clear();
    for (const char* command : {"Play x", "Stop x", "Move x 1 2 3", "DoGlobalGain x 0", "Pitch x 2", "Gain x 0.1 0 1",
                                "Dist x 10 1", "Close x", "Bogus a", "", "Play"})
        Cmd(command);
    EXPECT_TRUE(log.empty()) << log.front();
    EXPECT_EQ(system->GetSoundCount(), 1u);
    EXPECT_EQ(SourceInt("a", AL_SOURCE_STATE), AL_INITIAL);
    EXPECT_FLOAT_EQ(SourceFloat("a", AL_GAIN), 0.7f);
}

TEST_F(SoundCommandTest, OpenWithoutANameIsRefusedWithALogLine) {
    // Only three words after Open: the name is missing.
    Cmd("Open beep.wav 0 0");
    EXPECT_EQ(system->GetSoundCount(), 0u);
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("Open needs a file and a name"), std::string::npos) << log.back();
}

TEST_F(SoundCommandTest, OnlyTheFirst254CharactersAreRead) {
    const std::string name(240, 'n');
    // The command is 18 + 244 = 262 characters; only 254 are read, so the name keeps 254 − 18 =
    // 236 of its characters and loses the tail.
    Cmd("Open beep.wav 0 0 " + name + "TAIL");
    EXPECT_EQ(Sound(name + "TAIL"), nullptr);
    ASSERT_NE(Sound(name.substr(0, 254 - 18)), nullptr);
}

TEST_F(SoundCommandTest, MissingFilesAreLoggedWithTheRequestedPath) {
    // Each extension fails on its own path, and the log quotes that path as it was given.
    Cmd("Open nothing.ogg 0 0 a");
    Cmd("Open nothing.wav 0 0 b");
    Cmd("Open nothing.mp3 0 0 c");
    EXPECT_EQ(system->GetSoundCount(), 0u);
    EXPECT_TRUE(Logged("Failed to open sound: 'nothing.ogg'"));
    EXPECT_TRUE(Logged("Failed to open sound: 'nothing.wav'"));
    EXPECT_TRUE(Logged("Failed to open sound: 'nothing.mp3'"));
}

TEST_F(SoundCommandTest, AWavPathFallsBackToTheOggBesideIt) {
    WriteOgg("sea.ogg", Tone(0.5));
    // Only sea.ogg exists, so the request for sea.wav must land on it, and the shared buffer is
    // named after the file really read.
    Cmd("Open sea.wav 0 0 sea");
    ASSERT_NE(Sound("sea"), nullptr);
    EXPECT_TRUE(log.empty() || log.back().rfind("EAX", 0) == 0) << log.back();
    EXPECT_EQ(system->Buffers().begin()->second.name, "sea.ogg");
}

TEST_F(SoundCommandTest, AnUnknownFormatIsRefusedWithALogLine) {
    // A file with a .mid extension is present, so the refusal comes from the format, not from a
    // missing file.
    dir.Write("tune.mid", "MThd");
    Cmd("Open tune.mid 0 0 t");
    EXPECT_EQ(Sound("t"), nullptr);
    EXPECT_TRUE(Logged("Unknown sound format: 'tune.mid'"));
}

// Sounds are found wherever files are: on disk, in the .pak archives and in data.zip alone.
TEST_F(SoundCommandTest, SoundsOnlyInDataZipOpen) {
    vyxWriters::CZipWriter zip;
    const std::vector<std::uint8_t> wav = Tone(0.2).Build();
    zip.AddFile("sounds/zipped.wav", std::string(wav.begin(), wav.end()));
    const std::vector<std::uint8_t> ogg = soundtest::COggWriter().Encode(Tone(0.2));
    zip.AddFile("sounds/zipped.ogg", std::string(ogg.begin(), ogg.end()));
    ASSERT_TRUE(zip.Save(dir.Path() + "/data.zip"));
    // Makes the file system look again, so data.zip, written after SetUp, is found; the lookups
    // then match it despite the backslash and, for the Ogg, a different case.
    CVirtualFile::ResetArchivesForTests();
    Cmd("Open sounds\\zipped.wav 0 0 w");
    Cmd("Open sounds\\Zipped.ogg 1 1 o");
    EXPECT_NE(Sound("w"), nullptr);
    EXPECT_NE(Sound("o"), nullptr);
}

TEST_F(SoundCommandTest, TwoSoundsOfOneFileShareItsBufferUntilBothStop) {
    Cmd("Open beep.wav 1 0 a");
    Cmd("Open beep.wav 1 0 b");
    EXPECT_EQ(system->GetBufferCount(), 1u);
    EXPECT_EQ(Sound("a")->GetAttachedBuffer(), Sound("b")->GetAttachedBuffer());
    Cmd("Play a");
    Cmd("Play b");
    // A zero-length update collects at once, yet both playing sounds survive it.
    Update(0.0f);
    EXPECT_EQ(system->GetSoundCount(), 2u);
    Cmd("Stop a");
    // a is stopped, but its buffer is still in use by b, which keeps a from being collected.
    Update(CSoundSystem::kCollectInterval);
    // b plays on the buffer, which keeps a as well.
    EXPECT_EQ(system->GetSoundCount(), 2u);
    Cmd("Stop b");
    Update(CSoundSystem::kCollectInterval);
    EXPECT_EQ(system->GetSoundCount(), 0u);
    EXPECT_EQ(system->GetBufferCount(), 0u);
}

TEST_F(SoundCommandTest, TheCollectionRunsEveryThreeSecondsAndKeepsStreams) {
    WriteOgg("sea.ogg", Tone(1.0));
    // Spends the first, immediate collection, so the three-second countdown starts before the
    // sounds exist.
    Update(0.1f);   // the first update collects at once
    Cmd("Open beep.wav 0 0 idle");
    Cmd("Open hum.wav 1 0 busy");
    Cmd("Play busy");
    Cmd("Open sea.ogg 0 1 stream");   // never played, but streamed
    Update(1.0f);
    Update(1.0f);
    EXPECT_EQ(system->GetSoundCount(), 3u);   // 2 of the 3 seconds gone
    // The third second ends the countdown: idle, never played, goes; busy plays and stream is
    // streamed, so both stay, and the countdown restarts at the full interval.
    Update(1.0f);
    EXPECT_EQ(Sound("idle"), nullptr);
    EXPECT_NE(Sound("busy"), nullptr);
    EXPECT_NE(Sound("stream"), nullptr);
    EXPECT_FLOAT_EQ(system->GetCollectCountdown(), CSoundSystem::kCollectInterval);
}

TEST_F(SoundCommandTest, TheEnvironmentIsLoadedOncePerChange) {
    ASSERT_TRUE(system->IsEaxPresent());
    EXPECT_TRUE(Logged("EAX 2.0 presented: yes"));
    const CEaxEnvironment& eax = system->GetEaxEnvironment();
    EXPECT_EQ(system->GetEnvironment(), CSoundSystem::kNoEnvironment);
    EXPECT_EQ(eax.GetLoadCount(), 0);

    // The name is matched without regard to case and selects environment 22 of the presets,
    // loading it once.
    Cmd("environment UNDERWATER");
    EXPECT_EQ(system->GetEnvironment(), 22);
    EXPECT_EQ(eax.GetLoadCount(), 1);
    CEaxEnvironment::SReverbValues v = eax.ReadBack();
    EXPECT_FLOAT_EQ(v.density, 0.3645f);
    EXPECT_FLOAT_EQ(v.gainHF, 0.01f);
    EXPECT_FLOAT_EQ(v.decayTime, 1.49f);

    // The same environment again, in another case, leaves the load count at 1.
    Cmd("environment underwater");
    EXPECT_EQ(eax.GetLoadCount(), 1);
    Cmd("environment cave");   // anything else is the generic one
    EXPECT_EQ(system->GetEnvironment(), 0);
    EXPECT_EQ(eax.GetLoadCount(), 2);
    v = eax.ReadBack();
    EXPECT_FLOAT_EQ(v.density, 1.0f);
    EXPECT_FLOAT_EQ(v.gainHF, 0.8913f);
    // With no argument nothing changes and nothing is loaded.
    Cmd("environment");
    EXPECT_EQ(eax.GetLoadCount(), 2);
}

TEST_F(SoundCommandTest, EveryEnvironmentHasAPreset) {
    // Uses an environment of its own on the system's device, apart from the one the system holds.
    CEaxEnvironment eax;
    ASSERT_TRUE(eax.Create(system->GetDevice()));
    for (int e = 0; e < CEaxEnvironment::kEnvironments; ++e) {
        EXPECT_TRUE(eax.Set(e)) << e;
        EXPECT_GT(eax.ReadBack().decayTime, 0.0f) << e;
    }
    // Indices just past either end are refused and leave the last valid environment selected.
    EXPECT_FALSE(eax.Set(CEaxEnvironment::kEnvironments));
    EXPECT_FALSE(eax.Set(-1));
    EXPECT_EQ(eax.Get(), CEaxEnvironment::kEnvironments - 1);
}

// Numbers in commands read as atof reads them, whatever their form.
TEST_F(SoundCommandTest, NumbersReadAsTheCLibraryReadsThem) {
    Cmd("Open beep.wav 0 0 s");
    // The cases include hex, trailing junk, a leading dot, no digits and a value too long for a
    // float; each must give what atof gives.
    for (const char* word : {"1.5", "+2", "-0.75", "1e1", "2.5E-1", "0x10", "3.25abc", ".5", "5.", "-.5", "abc", "+-3",
                             "12345678901234567", "0.1", "123456.789", "-1e-3", "inf"}) {
        Cmd(std::string("Move s ") + word + " 0 0");
        float x = 0.0f, y = 0.0f, z = 0.0f;
        alGetSource3f(Sound("s")->GetSource(), AL_POSITION, &x, &y, &z);
        // inf must stay right after -1e-3 in the list, since the refused move has to leave x at
        // that last value.
        if (std::string(word) == "inf") {
            // OpenAL refuses it and keeps the last position; the refusal is logged.
            EXPECT_EQ(x, -1e-3f);
            EXPECT_EQ(log.back().rfind("OpenAL error: ", 0), 0u) << log.back();
            continue;
        }
        EXPECT_EQ(x, static_cast<float>(std::atof(word))) << word;
    }
}

// One case: the gtest name, the path handed to the helper and the extension it must return.
struct ExtensionCase {
    const char* name;
    const char* path;
    const char* upper;
};
// Makes gtest print a case by its name alone.
void PrintTo(const ExtensionCase& c, std::ostream* os) { *os << c.name; }

class FileExtensionTest : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(FileExtensionTest, IsTheTextAfterTheLastDotInUpperCase) {
    EXPECT_EQ(vyxLib::GetFileExtensionUpper(GetParam().path), GetParam().upper);
}

// Each case runs as its own test named after it: the extension follows the last dot even past a
// dotted folder, a path with no dot gives the whole name, and a trailing dot gives an empty
// extension.
INSTANTIATE_TEST_SUITE_P(Paths, FileExtensionTest,
                         ::testing::Values(ExtensionCase{"Plain", "sea.ogg", "OGG"},
                                           ExtensionCase{"MixedCaseAfterADottedFolder", "a.b\\Gull.Wav", "WAV"},
                                           ExtensionCase{"NoDot", "noext", "NOEXT"}, ExtensionCase{"Empty", "", ""},
                                           ExtensionCase{"TrailingDot", "trailing.", ""}),
                         [](const ::testing::TestParamInfo<ExtensionCase>& info) { return info.param.name; });

}  // namespace
