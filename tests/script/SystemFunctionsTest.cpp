/*
 * Tests the settings, registry, file and folder, line-reading, volume and video-mode script
 * functions. SystemFunctions points XDG_CONFIG_HOME at the temporary folder's config, so the
 * registry store is written at config/pelagon/registry.dat. It empties the virtual-file archive
 * list before the engine exists and after it is gone, then restores the variable. Relative paths
 * such as "Config.ini" and "New" name the same files as dir, so the tests expect the temporary
 * folder as the working directory.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "PakWriter.h"
#include "RegistryWriter.h"
#include "ScriptFunctionsFixture.h"
#include "files/vyxVirtualFile.h"
#include "media/sound/vyxVolumeControl.h"
#include "platform/gfx/vyxGfxTestHooks.h"
#include "platform/system/vyxProfile.h"
#include "script/host/vyxScriptHost.h"
#include "support/TestWindow.h"

namespace fs = std::filesystem;

namespace {

class SystemFunctions : public scripttest::ScriptFunctions {
protected:
    void SetUp() override {
        // The registry store lives in the test's own configuration folder.
        const char* previous = std::getenv("XDG_CONFIG_HOME");
        savedConfigHome = previous ? previous : "";
        // Whether the variable existed is kept apart from its text, so TearDown unsets one that
        // was never set instead of leaving it empty.
        hadConfigHome = previous != nullptr;
        ::setenv("XDG_CONFIG_HOME", (dir.Path() + "/config").c_str(), 1);
        CVirtualFile::ResetArchivesForTests();
        ScriptFunctions::SetUp();
    }
    void TearDown() override {
        // The engine goes first, while the archives and configuration folder it was built with
        // still hold.
        engine.reset();
        CVirtualFile::ResetArchivesForTests();
        if (hadConfigHome)
            ::setenv("XDG_CONFIG_HOME", savedConfigHome.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    std::string Log() const { return dir.Read("log.txt"); }
    std::string RegistryFile() const { return dir.Path() + "/config/pelagon/registry.dat"; }

    std::string savedConfigHome;
    bool hadConfigHome = false;
};

TEST_F(SystemFunctions, SettingsChangeInMemoryAndAreSavedOnRequest) {
    dir.Write("Config.ini", "; settings\n[OPTIONS]\nScreenWidth=800\n[VIDEO]\nMotionBlur=1\n");
    // A new engine is built after the file is written, and the functions are registered again for
    // it.
    engine.reset();
    engine = std::make_unique<CEngine>();
    vyxLib::RegisterScriptFunctions();
    EXPECT_EQ(Call("GetSetting('MotionBlur')"), "'1'");
    EXPECT_EQ(Call("GetSetting('Missing')"), "''");
    EXPECT_EQ(Call("SetSetting('Speed', 'fast')"), "");
    EXPECT_EQ(Call("GetSetting('Speed')"), "'fast'");
    // Without the save switch the change lives only in memory.
    EXPECT_EQ(dir.Read("Config.ini").find("Speed"), std::string::npos);

    // With the switch the call answers 1 and the file gets the value; a new key such as Speed
    // lands under [OPTIONS].
    EXPECT_EQ(Call("SetSetting('Speed', 'slow', 1)"), "1");
    EXPECT_EQ(Call("SetSetting('MotionBlur', '0', 1)"), "1");
    std::string value;
    ASSERT_TRUE(vyxPlatform::CProfile::GetString(dir.Path() + "/Config.ini", "OPTIONS", "Speed", value));
    EXPECT_EQ(value, "slow");
    // A key the file holds elsewhere is written where the next start reads it.
    ASSERT_TRUE(vyxPlatform::CProfile::GetString(dir.Path() + "/Config.ini", "VIDEO", "MotionBlur", value));
    EXPECT_EQ(value, "0");
    engine.reset();
    // A fresh engine reads both saved values from the file.
    engine = std::make_unique<CEngine>();
    EXPECT_EQ(engine->GetConfig("Speed"), "slow");
    EXPECT_EQ(engine->GetConfig("MotionBlur"), "0");
}

// The save switch is tested as the number it is, and a read-only Config.ini is refused.
TEST_F(SystemFunctions, SettingsSaveOnAnySwitchAboveZeroAndNotOverAReadOnlyFile) {
    dir.Write("Config.ini", "[OPTIONS]\nSpeed=slow\n");
    // The switch is compared as a number above zero: 0.5 saves, while -0.5 and 0 answer nothing
    // and leave the file alone.
    EXPECT_EQ(Call("SetSetting('Speed', 'half', 0.5)"), "1");
    EXPECT_NE(dir.Read("Config.ini").find("Speed=half"), std::string::npos);
    EXPECT_EQ(Call("SetSetting('Speed', 'none', -0.5)"), "");
    EXPECT_EQ(Call("SetSetting('Speed', 'none', 0)"), "");
    EXPECT_NE(dir.Read("Config.ini").find("Speed=half"), std::string::npos);

    ASSERT_EQ(::chmod("Config.ini", 0444), 0);
    // Over a read-only file the call answers 0 and logs two lines, yet the value in memory still
    // changes.
    EXPECT_EQ(Call("SetSetting('Speed', 'fast', 1)"), "0");
    EXPECT_EQ(Call("GetSetting('Speed')"), "'fast'");   // in memory all the same
    EXPECT_EQ(dir.Read("Config.ini"), "[OPTIONS]\nSpeed=half\n");
    EXPECT_NE(Log().find("Config.ini\": the file is read-only"), std::string::npos) << Log();
    EXPECT_NE(Log().find("Err: Can't write setting [Speed] to Config.ini"), std::string::npos) << Log();
}

TEST_F(SystemFunctions, RegistryValuesRoundTripWithinTheirBuffer) {
    EXPECT_EQ(Call("ReadRegistry('Player')"), "");   // never written: nothing after ten attempts
    // A nil name sets the default that ReadRegistry() without a name gives back; the first write
    // creates the store file.
    ASSERT_EQ(Run("WriteRegistry('Player', 'Ann') WriteRegistry(nil, 'the default')"), 0);
    EXPECT_TRUE(fs::exists(RegistryFile()));
    EXPECT_EQ(Call("ReadRegistry('Player')"), "'Ann'");
    EXPECT_EQ(Call("ReadRegistry('PLAYER')"), "'Ann'");   // names ignore case
    EXPECT_EQ(Call("ReadRegistry()"), "'the default'");
    ASSERT_EQ(Run("WriteRegistry('Player', 'Bo')"), 0);
    EXPECT_EQ(Call("ReadRegistry('Player')"), "'Bo'");

    // 127 characters and the terminator fill the 128-byte buffer; one more does not fit.
    ASSERT_EQ(Run("WriteRegistry('fits', strrep('a', 127)) WriteRegistry('long', strrep('b', 128))"), 0);
    EXPECT_EQ(Call("strlen(ReadRegistry('fits'))"), "127");
    EXPECT_EQ(Call("ReadRegistry('long')"), "");
    // A name written with no value reads back as nothing.
    ASSERT_EQ(Run("WriteRegistry('novalue')"), 0);
    EXPECT_EQ(Call("ReadRegistry('novalue')"), "");
}

TEST_F(SystemFunctions, RegistryValuesWithoutTerminatorAndDamagedStores) {
    vyxWriters::CRegistryWriter writer;
    // The writer builds the store directly, so a text value lacking its terminator can be tested;
    // it still reads whole.
    writer.AddValue("raw", vyxWriters::CRegistryWriter::kText, "abc");   // no terminator
    writer.AddText("ok", "fine");
    fs::create_directories(dir.Path() + "/config/pelagon");
    ASSERT_TRUE(writer.Save(RegistryFile()));
    EXPECT_EQ(Call("ReadRegistry('raw')"), "'abc'");
    EXPECT_EQ(Call("ReadRegistry('ok')"), "'fine'");

    writer.SetKeyCount(1000);   // more keys than the file holds
    ASSERT_TRUE(writer.Save(RegistryFile()));
    const std::string damaged = dir.Read("config/pelagon/registry.dat");
    // A key count past the file's end makes the whole store unreadable: even 'ok' now reads
    // nothing.
    EXPECT_EQ(Call("ReadRegistry('ok')"), "");
    // WriteRegistry then leaves the damaged file byte for byte as it was, and a bad key is logged.
    ASSERT_EQ(Run("WriteRegistry('new', 'value')"), 0);
    EXPECT_EQ(dir.Read("config/pelagon/registry.dat"), damaged);   // never written over
    EXPECT_NE(Log().find("bad key"), std::string::npos);
}

TEST_F(SystemFunctions, FilesAndFolders) {
    dir.Write("Data/Level.txt", "x");
    dir.Write("Saves/a.sav", "save a");
    dir.Write("Saves/b.sav", "save b");
    dir.Write("Old/b.sav", "older b");
    fs::create_directory("Empty");
    // Each doubled backslash pair in the C++ text reaches Lua as an escaped backslash, so the
    // functions see single backslashes as separators; names match without regard to case, as
    // 'data\LEVEL.txt' finding Data/Level.txt shows.
    const struct {
        const char* call;
        const char* results;
    } files[] = {
        {"FileExist('data\\\\LEVEL.txt')", "1"},
        {"FileExist('Data')", "0"},   // a folder is not a file
        {"FileExist('missing.txt')", "0"},
        {"FileExist()", "0"},
        {"CreateDirectory('New')", ""},
        {"CreateDirectory('Deep\\\\Deeper')", ""},   // one folder only: no parent, nothing made
        {"FileSave('SavedGames\\\\note.txt', 'hello')", "1"},
        {"FileSave('Nowhere\\\\note.txt', 'hello')", "0"},
        {"FileRemove('Data\\\\level.TXT')", ""},
        {"FileRemove('Empty')", ""},   // folders stay
        {"FileMove('Saves\\\\a.sav', 'Old')", ""},
        {"FileMove('Saves\\\\b.sav', 'Old')", ""},   // Old\b.sav exists: nothing moves
        {"FileMove('Saves\\\\missing.sav', 'Old')", ""},
    };
    for (const auto& f : files) EXPECT_EQ(Call(f.call), f.results) << f.call;
    EXPECT_TRUE(fs::is_directory("New"));
    EXPECT_FALSE(fs::exists("Deep"));
    // FileSave ends the text with a newline.
    EXPECT_EQ(dir.Read("SavedGames/note.txt"), "hello\n");
    EXPECT_FALSE(fs::exists("Data/Level.txt"));
    EXPECT_TRUE(fs::is_directory("Empty"));
    EXPECT_FALSE(fs::exists("Saves/a.sav"));
    EXPECT_EQ(dir.Read("Old/a.sav"), "save a");
    // A move onto an existing name leaves both files as they were.
    EXPECT_EQ(dir.Read("Saves/b.sav"), "save b");
    EXPECT_EQ(dir.Read("Old/b.sav"), "older b");
}

TEST_F(SystemFunctions, FetchFileLinesReadsThroughTheVirtualFiles) {
    vyxWriters::CPakWriter pak;
    // The entry holds a CRLF line, an LF line, an empty line and a last line without an ending.
    pak.AddFile("Text\\lines.txt", "first\r\nsecond\n\nlast without end");
    ASSERT_TRUE(pak.Save(dir.Path() + "/data.pak"));
    CVirtualFile::ResetArchivesForTests();
    dir.Write("loose.txt", "loose\n");
    ASSERT_EQ(Run("got = {} function take(line) tinsert(got, '[' .. line .. ']') end "
                  "FetchFileLines('text\\\\LINES.txt', 'take') FetchFileLines('loose.txt', 'take') "
                  "FetchFileLines('loose.txt') FetchFileLines('missing.txt', 'take') "
                  "FetchFileLines('loose.txt', 'no_such_function') "
                  "joined = '' for i = 1, getn(got) do joined = joined .. got[i] end"),
              0);
    // Both ending styles are stripped, the empty and unended lines are delivered, and calls with
    // no callback, a missing file or an unknown function name add nothing.
    EXPECT_EQ(Call("joined"), "'[first][second][][last without end][loose]'");
}

// Counts the entries of /proc/self/fd; the iterator's own descriptor is counted alike in each
// call, so two counts compare equal.
size_t OpenDescriptors() {
    return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// Called from a coroutine, the lines go to the callback on the coroutine itself, one at a time;
// a failing callback fails on each line, and the file is closed either way.
TEST_F(SystemFunctions, FetchFileLinesCallsBackOnTheCallingCoroutine) {
    std::string lines;
    // 70000 numbered lines let the callback check their order; any line out of place adds to
    // wrong.
    for (int i = 1; i <= 70000; ++i) lines += "line " + std::to_string(i) + "\n";
    dir.Write("many.txt", lines);
    lua_State* L = engine->GetScriptHost()->GetLuaState();
    const int top = lua_gettop(L);
    const size_t descriptors = OpenDescriptors();
    ASSERT_EQ(Run("count, wrong = 0, 0 "
                  "function take(line) count = count + 1 if line ~= 'line ' .. count then wrong = wrong + 1 end end "
                  "co = coroutine.create(function (x) FetchFileLines('many.txt', 'take') return x end) "
                  "ok, r = coroutine.resume(co, 'through') "
                  "function fail(line) error('no') end "
                  "co = coroutine.create(function () FetchFileLines('many.txt', 'fail') return 'after failures' end) "
                  "ok2, r2 = coroutine.resume(co)"),
              0);
    EXPECT_EQ(Call("count"), "70000");
    EXPECT_EQ(Call("wrong"), "0");
    EXPECT_EQ(Call("r"), "'through'");
    EXPECT_EQ(Call("r2"), "'after failures'");
    // The Lua stack top and the open descriptor count end as they began, also after the failing
    // callback.
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

class FakeVolumes : public IVolumeControl {
public:
    // std::to_string writes six decimals, giving the 0.250000 form the expectation compares.
    void SetMasterVolume(double v) override { calls += "master " + std::to_string(v) + ";"; }
    void SetCDVolume(double v) override { calls += "cd " + std::to_string(v) + ";"; }
    std::string calls;
};

TEST_F(SystemFunctions, VolumesGoToTheConnectedControl) {
    ASSERT_EQ(Run("SetMasterVolume(0.5) SetCDVolume(0)"), 0);   // nothing connected: nothing happens
    FakeVolumes volumes;
    vyxLib::ConnectVolumeControl(&volumes);
    // SetMasterVolume() without a number passes 1, and SetCDVolume(2) passes 2 unchanged.
    ASSERT_EQ(Run("SetMasterVolume(0.25) SetMasterVolume() SetCDVolume(2)"), 0);
    vyxLib::ConnectVolumeControl(nullptr);
    EXPECT_EQ(volumes.calls, "master 0.250000;master 1.000000;cd 2.000000;");
}

TEST_F(SystemFunctions, VideoModesAreTheKnownSizesInTheAdaptersOrder) {
    EXPECT_EQ(Run("EnumVideoModes('mode')"), 0);   // no device: nothing
    vyxPlatform::gfx::ResetHooks();
    vyxPlatform::gfx::UseRecordingDevices(true);
    HWND window = CreateTestWindow("SystemFunctions", 320, 240);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_TRUE(engine->CreateDevice(d3d, WindowedParams(window, 320, 240), 0, D3DCREATE_HARDWARE_VERTEXPROCESSING));
    const auto mode = [](UINT w, UINT h, UINT refresh) {
        D3DDISPLAYMODE m{};
        m.Width = w;
        m.Height = h;
        m.RefreshRate = refresh;
        m.Format = D3DFMT_X8R8G8B8;
        return m;
    };
    // The adapter reports six modes; 640x480 and 1920x1080 are not among the sizes kept, and the
    // second 1024x768, at 75 Hz, adds no row.
    const std::vector<D3DDISPLAYMODE> modes = {mode(1024, 768, 60), mode(640, 480, 60),  mode(800, 600, 60),
                                               mode(1024, 768, 75), mode(1920, 1080, 60), mode(1600, 1200, 60)};
    vyxPlatform::gfx::OverrideDisplayModes(&modes);
    ASSERT_EQ(Run("seen = '' function mode(i, n, w, h) seen = seen .. format('(%d %d %d %d)', i, n, w, h) end "
                  "EnumVideoModes('mode') EnumVideoModes()"),
              0);
    // The callback gets index, count, width and height: three sizes in the adapter's order, each
    // with count 3; EnumVideoModes() without a callback added nothing.
    EXPECT_EQ(Call("seen"), "'(0 3 1024 768)(1 3 800 600)(2 3 1600 1200)'");
    // The engine is destroyed before the Direct3D object is released and the window destroyed.
    engine.reset();
    d3d->Release();
    DestroyWindow(window);
    vyxPlatform::gfx::ResetHooks();
}

}  // namespace
