/*
 * Tests the script save functions through the fixture's Run and Call, which execute Lua text and
 * give back an exit status or a rendering of the results. Serialize keeps a key-value store and
 * SerializeFile keeps a list of file snapshots; both are reached through free functions in vyxLib
 * rather than through the fixture, so each test empties them at start and end. Damaged and hostile
 * saves are built byte by byte with CSaveStoreWriter and CSaveContainerWriter and then fetched.
 * Outcomes are checked both as returned values and as lines in the fixture's log.txt. Disk-full
 * failures run in a death-test child under a file size limit, so the cap never reaches the test
 * process.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "SaveContainerWriter.h"
#include "SaveStoreWriter.h"
#include "ScriptFunctionsFixture.h"
#include "script/vyxSaveFunctions.h"

namespace fs = std::filesystem;
using vyxWriters::CSaveContainerWriter;
using vyxWriters::CSaveStoreWriter;

namespace {

class SaveFunctions : public scripttest::ScriptFunctions {
protected:
    // The store and snapshots are emptied after the base setup, so no entry left by an earlier
    // test can answer a read here.
    void SetUp() override {
        ScriptFunctions::SetUp();
        vyxLib::SerializeStore().Clear();
        vyxLib::ClearFileSnapshots();
    }
    // Emptied again on the way out, so the next test, whatever its fixture, finds no entries from
    // this one.
    void TearDown() override {
        vyxLib::SerializeStore().Clear();
        vyxLib::ClearFileSnapshots();
    }
    // Returns the whole log each time, so tests compare counts or read from an offset taken before
    // a call.
    std::string Log() const { return dir.Read("log.txt"); }
    // Building the string from the byte range keeps any zero bytes, which the damaged-store cases
    // rely on.
    void Save(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        dir.Write(name, std::string(bytes.begin(), bytes.end()));
    }
};

// Writes through plain streams rather than the fixture's dir, for paths that lie outside the game
// folder.
void WriteOutside(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string ReadOutside(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs in a death-test child: with files capped at 64 bytes, every bigger write fails half way.
int UnderASizeLimit(const std::function<int()>& body) {
    ::signal(SIGXFSZ, SIG_IGN);
    // SIGXFSZ is ignored first, so a write past the limit fails with an error instead of ending
    // the child. Soft and hard caps are both 64 bytes, and the lowered hard cap cannot be raised
    // again in this child.
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 64;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The body's result becomes the child's exit code through std::exit.
    return body();
}

TEST_F(SaveFunctions, AStoreRoundTripsThroughItsFile) {
    ASSERT_EQ(Run("Serialize('write', 'a', 1)"), 0);
    // The verb is given as 'Finalize' here and 'finalize' elsewhere, and the backslash path makes
    // the SavedGames folder.
    EXPECT_EQ(Call("Serialize('Finalize', 'SavedGames\\\\slot.sav')"), "1");
    EXPECT_TRUE(fs::is_directory("SavedGames"));
    // 14 bytes = a 4-byte count, two 4-byte lengths, and one byte each for "a" and "1".
    EXPECT_EQ(fs::file_size("SavedGames/slot.sav"), 14u);   // count, two lengths, "a", "1"
    ASSERT_EQ(Run("Serialize('clear')"), 0);
    EXPECT_EQ(Call("Serialize('read', 'a')"), "'0'");
    // The path differs in case and separator from the one saved, yet names the same file. 'b' is
    // written first to show that fetch does not keep it.
    ASSERT_EQ(Run("Serialize('write', 'b', 'stale') Serialize('fetch', 'savedgames\\\\SLOT.sav')"), 0);
    EXPECT_EQ(Call("Serialize('read', 'a')"), "'1'");
    EXPECT_EQ(Call("Serialize('read', 'b')"), "'0'");   // fetch empties first
    EXPECT_EQ(vyxLib::SerializeStore().Count(), 1u);    // reading an absent key adds nothing

    // The second write replaces the first, and an unknown verb is ignored without an error, since
    // Run still gives 0.
    ASSERT_EQ(Run("Serialize('write', 'a', 'x') Serialize('write', 'a', 'y') Serialize('nonsense', 'a', 'z')"), 0);
    EXPECT_EQ(Call("Serialize('read', 'a')"), "'y'");
    // With no arguments at all, Run gives 1: the call raises an error.
    EXPECT_EQ(Run("Serialize()"), 1);
}

TEST_F(SaveFunctions, LongValuesAreKeptWholeAndCappedOldFilesStillRead) {
    ASSERT_EQ(Run("Serialize('write', 'long', strrep('v', 20000)) Serialize('finalize', 'long.sav')"
                  "Serialize('clear') Serialize('fetch', 'long.sav')"),
              0);
    EXPECT_EQ(Call("strlen(Serialize('read', 'long'))"), "20000");

    // 16,383 is the old cap. The entry after it shows that the reader keeps its place past a value
    // of that length.
    CSaveStoreWriter old;   // written by a store that cut values at 16,383 characters
    old.Add("capped", std::string(16383, 'c'));
    old.Add("after", "still here");
    Save("old.sav", old.Build());
    ASSERT_EQ(Run("Serialize('fetch', 'old.sav')"), 0);
    EXPECT_EQ(Call("strlen(Serialize('read', 'capped'))"), "16383");
    EXPECT_EQ(Call("Serialize('read', 'after')"), "'still here'");
}

// Fetching a missing file is a normal answer of 0 that still empties the store, and it writes
// nothing to the log.
TEST_F(SaveFunctions, FetchOfAMissingFileEmptiesTheStoreAndAnswersZero) {
    ASSERT_EQ(Run("Serialize('write', 'a', 1)"), 0);
    EXPECT_EQ(Call("Serialize('fetch', 'missing.sav')"), "0");
    EXPECT_EQ(Call("Serialize('read', 'a')"), "'0'");
    EXPECT_EQ(vyxLib::SerializeStore().Count(), 0u);
    EXPECT_EQ(Call("SerializeFile('fetch', 'missing.sav')"), "0");
    EXPECT_EQ(Log().find("missing.sav"), std::string::npos);   // no save yet is no fault
}

// Restarts the search one character past each hit, so overlapping matches are counted too.
size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Damaged stores: fetch answers 0, keeps nothing of the store (half a saved game is no saved game),
// says why in one line, and nothing breaks.
TEST_F(SaveFunctions, DamagedStoresAreRefusedWholeAndSayWhyOnce) {
    struct Case {
        const char* name;
        std::function<void(CSaveStoreWriter&)> build;
        const char* why;
    };
    // Each case breaks the count or a raw length field after one good entry, and why is a fragment
    // the log line must contain.
    const Case cases[] = {
        {"negative count", [](CSaveStoreWriter& w) { w.Add("a", "1"); w.SetCount(-1); }, "negative entry count"},
        {"huge count", [](CSaveStoreWriter& w) { w.Add("a", "1"); w.SetCount(0x7FFFFFFF); }, "ends after 1 of"},
        {"negative length", [](CSaveStoreWriter& w) { w.Add("a", "1"); w.AddRaw(-5, 1, "xy"); }, "negative length"},
        {"length past the end",
         [](CSaveStoreWriter& w) { w.Add("a", "1"); w.AddRaw(1, 0x7FFFFFF0, "bv"); }, "longer than the bytes left"},
    };
    for (const Case& c : cases) {
        CSaveStoreWriter writer;
        c.build(writer);
        Save("bad.sav", writer.Build());
        // Taken before each fetch, so each damaged file must add exactly one "is damaged" line.
        const size_t before = Occurrences(Log(), "is damaged");
        // A stale entry is written first, so a fetch that kept the old store would show up as a
        // count of 1.
        ASSERT_EQ(Run("Serialize('write', 'stale', 1)"), 0);
        EXPECT_EQ(Call("Serialize('fetch', 'bad.sav')"), "0") << c.name;
        EXPECT_EQ(vyxLib::SerializeStore().Count(), 0u) << c.name;
        EXPECT_EQ(Call("Serialize('read', 'a')"), "'0'") << c.name;
        EXPECT_EQ(Occurrences(Log(), "is damaged"), before + 1) << c.name << "\n" << Log();
        EXPECT_NE(Log().find(c.why), std::string::npos) << c.name << "\n" << Log();
    }
    // Two bytes cannot hold the entry count at all.
    Save("short.sav", {1, 0});
    EXPECT_EQ(Call("Serialize('fetch', 'short.sav')"), "0");
    EXPECT_NE(Log().find("shorter than its entry count"), std::string::npos);

    // A store cut short in its last entry, as a full disk leaves one: nothing of it is kept.
    CSaveStoreWriter whole;
    for (int i = 0; i < 400; ++i) whole.Add("value" + std::to_string(i), std::to_string(i * 7));
    std::vector<std::uint8_t> bytes = whole.Build();
    Save("whole.sav", bytes);
    EXPECT_EQ(Call("Serialize('fetch', 'whole.sav')"), "1");
    EXPECT_EQ(vyxLib::SerializeStore().Count(), 400u);
    // Halving leaves many whole entries ahead of the cut, yet the count must still be 0.
    bytes.resize(bytes.size() / 2);
    Save("cut.sav", bytes);
    EXPECT_EQ(Call("Serialize('fetch', 'cut.sav')"), "0");
    EXPECT_EQ(vyxLib::SerializeStore().Count(), 0u);
    EXPECT_NE(Log().find("Serialize: \"cut.sav\" is damaged"), std::string::npos) << Log();

    // A key or value holding a zero byte ends there.
    CSaveStoreWriter zero;
    // Both strings are 8 bytes with a zero at index 1, so the key reads back as 'k' and the value
    // as 'v'.
    zero.Add(std::string("k\0hidden", 8), std::string("v\0hidden", 8));
    Save("zero.sav", zero.Build());
    ASSERT_EQ(Run("Serialize('fetch', 'zero.sav')"), 0);
    EXPECT_EQ(Call("Serialize('read', 'k')"), "'v'");
}

TEST_F(SaveFunctions, AFailedSaveKeepsTheOldFileAndAnswersZero) {
    // The fast style forks without starting again, so the child runs on this fixture's Lua state
    // and folder through the captured this.
    GTEST_FLAG_SET(death_test_style, "fast");
    ASSERT_EQ(Run("Serialize('write', 'a', 1) Serialize('finalize', 'keep.sav')"), 0);
    dir.Write("big.dat", std::string(1000, 'b'));
    ASSERT_EQ(Run("SerializeFile('store', 'big.dat') SerializeFile('finalize', 'keep.box')"), 0);
    dir.Write("Config.ini", "[OPTIONS]\nSpeed=slow\n");
    const std::string oldStore = dir.Read("keep.sav"), oldBox = dir.Read("keep.box"), oldIni = dir.Read("Config.ini");
    // With a 1000-character value, the next store file is far past the 64-byte cap.
    ASSERT_EQ(Run("Serialize('write', 'big', strrep('x', 1000))"), 0);
    // Every save of the disk-full child answers 0.
    EXPECT_EXIT(std::exit(UnderASizeLimit([this] {
                    // Each of the four saves writes well over 64 bytes. The child exits with 0
                    // only if all four answered 0.
                    const std::string results = Call("Serialize('finalize', 'keep.sav')") + " " +
                                                Call("SerializeFile('finalize', 'keep.box')") + " " +
                                                Call("FileSave('keep.sav', strrep('y', 1000))") + " " +
                                                Call("SetSetting('Speed', strrep('z', 1000), 1)");
                    return results == "0 0 0 0" ? 0 : 1;
                })),
                ::testing::ExitedWithCode(0), "");
    // The child worked on the same folder, so unchanged files show that a failed save left the old
    // file in place rather than a partial one.
    EXPECT_EQ(dir.Read("keep.sav"), oldStore);
    EXPECT_EQ(dir.Read("keep.box"), oldBox);
    EXPECT_EQ(dir.Read("Config.ini"), oldIni);
    // A folder nobody may write into.
    EXPECT_EQ(Call("Serialize('finalize', '/proc/pelagon.sav')"), "0");
    EXPECT_EQ(Call("SerializeFile('finalize', '/proc/pelagon.sav')"), "0");
    EXPECT_EQ(Call("FileSave('/proc/pelagon.txt', 'x')"), "0");
}

TEST_F(SaveFunctions, SnapshotsPutFilesBack) {
    dir.Write("SavedGames/world.dat", "old world");
    // The snapshot is taken through a path spelt in other case and separators, and restore 0
    // writes the old text back.
    ASSERT_EQ(Run("SerializeFile('store', 'savedgames\\\\WORLD.dat')"), 0);
    dir.Write("SavedGames/world.dat", "changed");
    EXPECT_EQ(Call("SerializeFile('restore', 0)"), "1");
    EXPECT_EQ(dir.Read("SavedGames/world.dat"), "old world");
    // Indexes past the end, or below zero, answer 0.
    EXPECT_EQ(Call("SerializeFile('restore', 1)"), "0");
    EXPECT_EQ(Call("SerializeFile('restore', -1)"), "0");

    // A missing file gives an empty snapshot: written as an empty record, restored as nothing.
    ASSERT_EQ(Run("SerializeFile('store', 'missing.dat')"), 0);
    ASSERT_EQ(vyxLib::FileSnapshots().Count(), 2u);
    EXPECT_EQ(Call("SerializeFile('finalize', 'SavedGames\\\\all.sav')"), "1");
    ASSERT_EQ(Run("SerializeFile('clear')"), 0);
    EXPECT_EQ(Call("SerializeFile('fetch', 'SavedGames\\\\all.sav')"), "1");
    ASSERT_EQ(vyxLib::FileSnapshots().Count(), 2u);
    // After the round trip, the missing file's snapshot has an empty path, and restoring it
    // creates no file.
    EXPECT_EQ(vyxLib::FileSnapshots().At(1).GetPath(), "");
    EXPECT_EQ(Call("SerializeFile('restore', 1)"), "0");
    EXPECT_FALSE(dir.Exists("missing.dat"));
    dir.Write("SavedGames/world.dat", "changed again");
    EXPECT_EQ(Call("SerializeFile('restore', 0)"), "1");
    EXPECT_EQ(dir.Read("SavedGames/world.dat"), "old world");
    const std::string container = dir.Read("SavedGames/all.sav");
    // 4-byte count, then each record has a 260-byte path field and a 4-byte length: 264 + 9 bytes
    // of "old world", then 264 for the empty snapshot, 541 in all.
    EXPECT_EQ(container.size(), 4u + 264 + 9 + 264);

    ASSERT_EQ(Run("SerializeFile('clear') SerializeFile('finalize', 'empty.sav')"), 0);
    // An empty container is only its count, four zero bytes.
    EXPECT_EQ(dir.Read("empty.sav"), std::string(4, '\0'));
}

TEST_F(SaveFunctions, PathsFitTheContainersField) {
    // File names stop at 255 characters: the paths go through a folder.
    const std::string folder(120, 'd');
    // fits is 120 + 1 + 138 = 259 characters, so with its terminating zero it fills the 260-byte
    // field. tooLong is one character more.
    const std::string fits = folder + "/" + std::string(138, 'f'), tooLong = folder + "/" + std::string(139, 'g');
    dir.Write(fits, "fits");
    dir.Write(tooLong, "too long");
    ASSERT_EQ(Run("SerializeFile('store', '" + fits + "') SerializeFile('store', '" + tooLong +
                  "') SerializeFile('finalize', 'c.sav')"),
              0);
    EXPECT_EQ(vyxLib::FileSnapshots().At(0).GetPath(), fits);
    EXPECT_EQ(vyxLib::FileSnapshots().At(1).GetPath(), "");   // not stored: it would not fit
    EXPECT_NE(Log().find("longer than 259 characters"), std::string::npos);
    const std::string container = dir.Read("c.sav");
    // The path field starts right after the 4-byte count.
    EXPECT_EQ(container.substr(4, 260), fits + '\0');
}

// A container from elsewhere may name any path: nothing outside the game folder is written, and
// nothing inside is lost.
TEST_F(SaveFunctions, AHostileContainerWritesNothingOutside) {
    // mkdtemp fills in the X's with a unique name, giving a folder outside the game folder.
    char outsideTemplate[] = "/tmp/pelagon-outside-XXXXXX";
    ASSERT_NE(::mkdtemp(outsideTemplate), nullptr);
    const fs::path outside(outsideTemplate);
    const fs::path victim = outside / "victim.txt";
    WriteOutside(victim, "untouched");
    fs::create_directory_symlink(outside, "link");
    dir.Write("SavedGames/keep.dat", "kept");

    CSaveContainerWriter writer;
    // Absolute, up with "..\", and through the link: each would land on victim.txt. Only the
    // SavedGames entry lies inside.
    writer.Add(victim.string(), "absolute");
    writer.Add("..\\" + outside.filename().string() + "\\victim.txt", "up and out");
    writer.Add("link/victim.txt", "through a link");
    writer.Add("SavedGames/game.dat", "fine");
    writer.AddRaw(std::string(260, 'p'), 2, "no");   // no terminating zero
    Save("hostile.sav", writer.Build());
    ASSERT_EQ(Run("SerializeFile('fetch', 'hostile.sav')"), 0);
    ASSERT_EQ(vyxLib::FileSnapshots().Count(), 1u);
    EXPECT_EQ(vyxLib::FileSnapshots().At(0).GetPath(), "SavedGames/game.dat");
    EXPECT_NE(Log().find("outside the game folder"), std::string::npos);
    // Indexes -1 to 5 cover the only valid snapshot and every invalid one around it.
    ASSERT_EQ(Run("for i = -1, 5 do SerializeFile('restore', i) end"), 0);
    EXPECT_EQ(dir.Read("SavedGames/game.dat"), "fine");

    // Each damage follows a good first entry, so refusing the whole container can be told apart
    // from stopping at the fault.
    for (const auto& build : std::vector<std::function<void(CSaveContainerWriter&)>>{
             [](CSaveContainerWriter& w) { w.SetCount(0x7FFFFFFF); },
             [](CSaveContainerWriter& w) { w.AddRaw("SavedGames/keep.dat", -4, ""); },
             [](CSaveContainerWriter& w) { w.AddRaw("SavedGames/keep.dat", 1 << 30, "short"); },
             [](CSaveContainerWriter& w) { w.SetCount(-3); },
         }) {
        CSaveContainerWriter bad;
        bad.Add("SavedGames/first.dat", "first");
        build(bad);
        Save("bad.sav", bad.Build());
        // A damaged container is refused whole: not even its first snapshot is put back.
        EXPECT_EQ(Call("SerializeFile('fetch', 'bad.sav')"), "0");
        EXPECT_EQ(vyxLib::FileSnapshots().Count(), 0u);
        EXPECT_EQ(Call("SerializeFile('restore', 0)"), "0");
        EXPECT_FALSE(dir.Exists("SavedGames/first.dat"));
    }
    EXPECT_NE(Log().find("is damaged"), std::string::npos);
    EXPECT_EQ(dir.Read("SavedGames/keep.dat"), "kept");
    EXPECT_EQ(ReadOutside(victim), "untouched");
    // Only victim.txt remains outside: no entry created a file there.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);

    // A script cannot take the same road.
    ASSERT_EQ(Run("SerializeFile('clear') SerializeFile('store', 'link/victim.txt')"), 0);
    EXPECT_EQ(Call("SerializeFile('restore', 0)"), "0");
    fs::remove_all(outside);
}

// Numbers are stored as 4.0 wrote them, with 16 significant digits: the number saved is the number
// fetched. A store of 14-digit texts (written before) reads as it always did.
TEST_F(SaveFunctions, NumbersComeBackAsTheyWereSaved) {
    // third is used as a key, so the number is turned into text with 16 significant digits:
    // '0.3333333333333333'.
    ASSERT_EQ(Run("x = 123456789.123456 third = 1 / 3 Serialize('write', 'x', x) Serialize('write', third, 'k')"
                  "Serialize('finalize', 'n.sav') Serialize('clear') Serialize('fetch', 'n.sav')"),
              0);
    EXPECT_EQ(Call("Serialize('read', 'x')"), "'123456789.123456'");
    EXPECT_EQ(Call("Serialize('read', '0.3333333333333333')"), "'k'");
    EXPECT_EQ(Call("tostring(tonumber(Serialize('read', 'x')) == x)"), "'true'");

    // Fourteen-digit text is kept exactly as written and is not reformatted on fetch.
    CSaveStoreWriter old;
    old.Add("x", "123456789.12346");
    Save("old.sav", old.Build());
    EXPECT_EQ(Call("Serialize('fetch', 'old.sav')"), "1");
    EXPECT_EQ(Call("Serialize('read', 'x')"), "'123456789.12346'");
}

// A save whose file the player made read-only is refused with a line and 0, the file untouched.
TEST_F(SaveFunctions, ReadOnlySavesAreRefused) {
    // The store and the container are first saved while writable, so real files exist to protect.
    ASSERT_EQ(Run("Serialize('write', 'a', 1) Serialize('finalize', 'SavedGames\\\\slot.sav')"
                  "SerializeFile('store', 'SavedGames\\\\slot.sav') SerializeFile('finalize', 'SavedGames\\\\box.sav')"),
              0);
    for (const char* name : {"SavedGames/slot.sav", "SavedGames/box.sav"}) ASSERT_EQ(::chmod(name, 0444), 0);
    const std::string slot = dir.Read("SavedGames/slot.sav"), box = dir.Read("SavedGames/box.sav");
    ASSERT_EQ(Run("Serialize('write', 'a', 2)"), 0);
    EXPECT_EQ(Call("Serialize('finalize', 'SavedGames\\\\slot.sav')"), "0");
    EXPECT_EQ(Call("SerializeFile('finalize', 'SavedGames\\\\box.sav')"), "0");
    // Restoring the snapshot of slot.sav would overwrite the read-only file, so it is refused like
    // the others.
    EXPECT_EQ(Call("SerializeFile('restore', 0)"), "0");
    EXPECT_EQ(Call("FileSave('SavedGames\\\\slot.sav', 'text')"), "0");
    EXPECT_EQ(dir.Read("SavedGames/slot.sav"), slot);
    EXPECT_EQ(dir.Read("SavedGames/box.sav"), box);
    // Four refusals: two finalizes, the restore and FileSave, each writing one line.
    EXPECT_EQ(Occurrences(Log(), "the file is read-only"), 4u) << Log();
}

}  // namespace
