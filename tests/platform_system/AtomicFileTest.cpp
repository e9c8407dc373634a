#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/system/vyxAtomicFile.h"
#include "platform/system/vyxSystem.h"
#include "support/TempDir.h"

using vyxPlatform::CAtomicFile;
namespace fs = std::filesystem;

namespace {

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        vyxPlatform::SetSystemLogHook([this](const std::string& line) { log.push_back(line); });
    }
    void TearDown() override { vyxPlatform::SetSystemLogHook({}); }

    // Every entry of a folder, so that a temporary file left behind shows.
    std::set<std::string> Entries(const std::string& folder = ".") const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
        return names;
    }

    testsupport::TempDir dir;
    std::vector<std::string> log;
};

TEST_F(AtomicFileTest, WritesANewFileAndReplacesAnOldOne) {
    ASSERT_TRUE(CAtomicFile::Write("save.dat", std::string("first\0binary", 12)));
    EXPECT_EQ(dir.Read("save.dat"), std::string("first\0binary", 12));
    ASSERT_TRUE(CAtomicFile::Write("save.dat", "second"));
    EXPECT_EQ(dir.Read("save.dat"), "second");
    ASSERT_TRUE(CAtomicFile::Write("save.dat", ""));
    EXPECT_EQ(dir.Read("save.dat"), "");
    EXPECT_EQ(Entries(), (std::set<std::string>{"save.dat"}));
    EXPECT_TRUE(log.empty());
}

TEST_F(AtomicFileTest, NamesTheExistingFileWhateverItsCase) {
    dir.Write("Saves/Slot1.dat", "old");
    ASSERT_TRUE(CAtomicFile::Write(".\\SAVES\\slot1.DAT", "new"));
    EXPECT_EQ(dir.Read("Saves/Slot1.dat"), "new");
    EXPECT_EQ(Entries(), (std::set<std::string>{"Saves"}));
    EXPECT_EQ(Entries("Saves"), (std::set<std::string>{"Slot1.dat"}));
}

TEST_F(AtomicFileTest, KeepsTheModeOfTheFileItReplaces) {
    dir.Write("settings.ini", "old");
    ASSERT_EQ(::chmod("settings.ini", 0640), 0);
    ASSERT_TRUE(CAtomicFile::Write("settings.ini", "new"));
    struct stat st;
    ASSERT_EQ(::stat("settings.ini", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    const mode_t previous = ::umask(022);
    ASSERT_TRUE(CAtomicFile::Write("fresh.ini", "x"));
    ::umask(previous);
    ASSERT_EQ(::stat("fresh.ini", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(AtomicFileTest, WritesThroughASymbolicLink) {
    dir.Write("real.ini", "old");
    fs::create_symlink("real.ini", "link.ini");
    ASSERT_TRUE(CAtomicFile::Write("link.ini", "new"));
    EXPECT_TRUE(fs::is_symlink("link.ini"));
    EXPECT_EQ(dir.Read("real.ini"), "new");
}

TEST_F(AtomicFileTest, FailuresAreLoggedAndLeaveNothingBehind) {
    dir.Write("folder/keep.txt", "kept");
    EXPECT_FALSE(CAtomicFile::Write("folder", "data"));     // cannot replace a folder
    EXPECT_FALSE(CAtomicFile::Write("missing/a.txt", "x"));  // no such folder
    EXPECT_FALSE(CAtomicFile::Write("", "x"));
    EXPECT_FALSE(CAtomicFile::Write("folder/", "x"));
    EXPECT_EQ(log.size(), 4u);
    EXPECT_EQ(dir.Read("folder/keep.txt"), "kept");
    EXPECT_EQ(Entries(), (std::set<std::string>{"folder"}));
    EXPECT_EQ(Entries("folder"), (std::set<std::string>{"keep.txt"}));
}

// Runs in the death-test child: caps the file size, so the write fails after its first kilobyte.
int WriteUnderASizeLimit(const std::string& path, size_t size) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 1024;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    return CAtomicFile::Write(path, std::string(size, 'n')) ? 1 : 0;
}

// A write that fails half way (the file-size limit cuts it short) must leave the old file whole.
TEST_F(AtomicFileTest, AWriteCutShortLeavesTheOldFileWhole) {
    GTEST_FLAG_SET(death_test_style, "fast");
    const std::string old = "the old, complete content";
    dir.Write("save.dat", old);
    EXPECT_EXIT(
std::exit(WriteUnderASizeLimit("save.dat", 64 * 1024)),
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(dir.Read("save.dat"), old);
    EXPECT_EQ(Entries(), (std::set<std::string>{"save.dat"}));
}

// Runs in the death-test child: the write dies half way, as a killed engine's does (the file-size
// signal ends the process in the middle of the write, before the rename).
void DieWhileWriting(const std::string& path, size_t size) {
    rlimit core{};
    ::setrlimit(RLIMIT_CORE, &core);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 4096;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    CAtomicFile::Write(path, std::string(size, 'k'));
    std::exit(0);
}

// A save killed in the middle leaves its temporary file; the next save of that target removes it.
TEST_F(AtomicFileTest, TheNextSaveRemovesWhatAKilledSaveLeft) {
    GTEST_FLAG_SET(death_test_style, "fast");
    dir.Write("Saves/slot.sav", "the old save");
    for (int kill = 0; kill < 3; ++kill)
        EXPECT_EXIT(DieWhileWriting("Saves/slot.sav", 64 * 1024), ::testing::KilledBySignal(SIGXFSZ), "");
    // Each killed save removed the one before it: the save and one temporary file are left.
    EXPECT_EQ(Entries("Saves").size(), 2u);
    EXPECT_EQ(dir.Read("Saves/slot.sav"), "the old save");
    ASSERT_TRUE(CAtomicFile::Write("Saves/slot.sav", "the new save"));
    EXPECT_EQ(Entries("Saves"), (std::set<std::string>{"slot.sav"}));
    EXPECT_EQ(dir.Read("Saves/slot.sav"), "the new save");
}

// Only temporary files of the target's own naming whose writer is gone: one being written (its
// writer holds it locked) and every other name stay.
TEST_F(AtomicFileTest, OnlyTheTargetsAbandonedTemporaryFilesAreRemoved) {
    const std::set<std::string> kept = {".save.dat.tmpLive01", ".other.dat.tmpAb12Cd", ".save.dat.tmpAb12C",
                                        ".save.dat.tmp-b12Cd", "save.dat.tmpAb12Cd", ".save.dat.tmpAb12Cd7"};
    for (const std::string& name : kept) dir.Write(name, "x");
    dir.Write(".save.dat.tmpAb12Cd", "abandoned");
    fs::create_directory(".save.dat.tmpDir123");
    const int live = ::open(".save.dat.tmpLive01", O_RDONLY);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);
    ASSERT_TRUE(CAtomicFile::Write("save.dat", "new"));
    ::close(live);
    std::set<std::string> expected = kept;
    expected.insert({"save.dat", ".save.dat.tmpDir123"});
    EXPECT_EQ(Entries(), expected);
}

// A file its owner made read-only is refused, not replaced through the rename; the super-user is
// held to the owner's bit, so this holds when the tests run as root too.
TEST_F(AtomicFileTest, AReadOnlyFileIsRefused) {
    dir.Write("locked.sav", "kept");
    ASSERT_EQ(::chmod("locked.sav", 0444), 0);
    EXPECT_FALSE(CAtomicFile::Write("locked.sav", "new"));
    EXPECT_EQ(dir.Read("locked.sav"), "kept");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("\"locked.sav\": the file is read-only"), std::string::npos) << log[0];
    EXPECT_EQ(Entries(), (std::set<std::string>{"locked.sav"}));
    // Through a link the file it names is judged.
    fs::create_symlink("locked.sav", "link.sav");
    EXPECT_FALSE(CAtomicFile::Write("link.sav", "new"));
    EXPECT_EQ(dir.Read("locked.sav"), "kept");
    // Writable again, it is replaced and keeps its mode.
    ASSERT_EQ(::chmod("locked.sav", 0644), 0);
    EXPECT_TRUE(CAtomicFile::Write("locked.sav", "new"));
    EXPECT_EQ(dir.Read("locked.sav"), "new");
}

// Replacing a file keeps its owner where the user may give it: the super-user writing a player's
// save leaves it the player's.
TEST_F(AtomicFileTest, TheReplacementKeepsTheOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the super-user may give files away";
    dir.Write("theirs.sav", "old");
    ASSERT_EQ(::chown("theirs.sav", 4321, 4322), 0);
    ASSERT_TRUE(CAtomicFile::Write("theirs.sav", "new"));
    struct stat st;
    ASSERT_EQ(::stat("theirs.sav", &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
    EXPECT_EQ(dir.Read("theirs.sav"), "new");
}

}  // namespace
