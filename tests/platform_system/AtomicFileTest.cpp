#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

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

}  // namespace
