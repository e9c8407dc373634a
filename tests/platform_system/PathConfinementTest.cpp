/*
 * Tests that file operations through the path resolver, the atomic writer and the system helpers
 * keep to the game folder, which is the test's current directory, and that ".luab" chunks and
 * archives are not written. The fixture builds links that stay inside, lead out, dangle outward,
 * climb to the parent and loop, next to an outside folder whose files are compared at the end. Who
 * is acting is set by the lifetime of a CPathScope object. A Script or Engine scope confines paths
 * and logs its first refusal under its name, a User scope admits outside paths, and with no scope
 * each refusal is logged under "Engine". Case matching, backslashes and ".." are resolved the same
 * way in every operation.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/system/vyxAtomicFile.h"
#include "platform/system/vyxPathResolver.h"
#include "platform/system/vyxPathScope.h"
#include "platform/system/vyxSystem.h"
#include "support/OutsideFolder.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using vyxPlatform::CPathResolver;
using vyxPlatform::CPathScope;

namespace {

// A game folder (the current directory) and, beside it, a folder it must not reach: "out" links
// there, "dangling" links to a file not yet made there, "back" leads out and in again.
class PathConfinementTest : public ::testing::Test {
protected:
    void SetUp() override {
        outside.Write("victim.txt", "untouched");
        dir.Write("Saves/a.sav", "a");
        // "out" leads to the outside folder; "alias" stays inside by leading to Saves.
        fs::create_directory_symlink(outside.Path(), "out");
        fs::create_directory_symlink("Saves", "alias");
        // "up" leads to the parent, so a path through it is inside only if it comes back into the
        // game folder by name.
        fs::create_directory_symlink("..", "up");
        // The target does not exist, so only a write through this link would create it, outside.
        fs::create_symlink(outside.Path() + "/made-through-a-link", "dangling");
        // The two links name each other, so the path never resolves.
        fs::create_symlink("loop2", "loop1");
        fs::create_symlink("loop1", "loop2");
        vyxPlatform::SetSystemLogHook([this](const std::string& line) { log.push_back(line); });
    }
    void TearDown() override { vyxPlatform::SetSystemLogHook({}); }
    // A relative path to the outside folder through the parent, for example "../" followed by its
    // name.
    std::string Up() const { return "../" + outside.Name(); }

    testsupport::TempDir dir;
    testsupport::OutsideFolder outside;
    std::vector<std::string> log;
};

TEST_F(PathConfinementTest, InsideTheGameFolderAfterDotsAndLinks) {
    // The game folder's own name, used to build paths that leave it and come straight back in.
    const std::string game = fs::path(dir.Path()).filename().string();
    // Absolute paths, drive letters and leading backslashes are refused even when they name the
    // game folder; the rest are resolved through links and ".." and judged by where they land,
    // whether or not that exists.
    const struct {
        std::string path;
        bool inside;
    } cases[] = {
        {"Saves/a.sav", true},
        {"saves\\A.SAV", true},                 // through the resolver's case matching
        {"Saves/new/deeper.sav", true},          // does not exist yet
        {"brand-new.sav", true},
        {"alias/a.sav", true},                   // a link that stays inside
        {"./Saves/a.sav", true},
        {"Saves\\..\\a.sav", true},              // ".." that stays inside
        {"Saves/../Saves/./a.sav", true},
        {"../" + game + "/Saves/a.sav", true},   // out and straight back in
        {"", false},
        {"/etc/passwd", false},
        {"\\etc\\passwd", false},
        {"C:\\Windows\\win.ini", false},
        {"c:/x", false},
        {dir.Path() + "/Saves/a.sav", false},    // absolute, even when it names the game folder
        {"..", false},
        {"../x", false},
        {"Saves/../../x", false},
        {"Saves\\..\\..\\x", false},
        {"missing/../../x", false},
        {"out/victim.txt", false},               // a link leading out
        {"OUT/new.txt", false},
        {"out/../x", false},                     // ".." after a link goes up from where it leads
        {"up/" + game + "/x", true},             // a link out whose path comes back in
        {"up/x", false},
        {"dangling", false},                     // a write through it would land outside
        {"loop1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(CPathResolver::IsInsideGameFolder(c.path), c.inside) << c.path;
}

TEST_F(PathConfinementTest, AScriptsScopeRefusesEveryOperationOnceAndLogsIt) {
    dir.Write("inside.txt", "in");
    const std::string victim = outside.Path() + "/victim.txt";
    const std::vector<std::pair<const char*, std::function<bool(const std::string&)>>> operations = {
        {"Open r", [](const std::string& p) { return CPathResolver::Open(p, "rb") != nullptr; }},
        {"Open w", [](const std::string& p) { return CPathResolver::Open(p, "wb") != nullptr; }},
        {"Open a", [](const std::string& p) { return CPathResolver::Open(p, "ab") != nullptr; }},
        {"Exists", [](const std::string& p) { return CPathResolver::Exists(p); }},
        {"IsRegularFile", [](const std::string& p) { return CPathResolver::IsRegularFile(p); }},
        {"ReadAll", [](const std::string& p) { std::string s; return CPathResolver::ReadAll(p, s); }},
        {"Remove", [](const std::string& p) { return CPathResolver::Remove(p); }},
        {"Rename from", [](const std::string& p) { return CPathResolver::Rename(p, "moved.txt"); }},
        {"Rename to", [](const std::string& p) { return CPathResolver::Rename("inside.txt", p); }},
        {"MoveFile to", [](const std::string& p) { return vyxPlatform::MoveFile("inside.txt", p); }},
        {"CreateDirectory", [](const std::string& p) { return vyxPlatform::CreateDirectory(p); }},
        {"AtomicFile", [](const std::string& p) { return vyxPlatform::CAtomicFile::Write(p, "replaced"); }},
        {"GetFullPathName", [](const std::string& p) { std::string s; return vyxPlatform::GetFullPathName(p, s); }},
    };
    for (const std::string& path : {victim, Up() + "/victim.txt", std::string("out/victim.txt"),
                                    std::string("OUT\\Victim.txt"), std::string("dangling")}) {
        for (const auto& [name, operation] : operations) {
            // Cleared for each operation, so the count below belongs to one scope alone.
            log.clear();
            {
                const auto scope = CPathScope::Script("Probe");
                EXPECT_FALSE(operation(path)) << name << " " << path;
                // Resolve is refused as well, but it is the scope's second refusal, so the log
                // still holds one line.
                EXPECT_EQ(CPathResolver::Resolve(path), "") << path;
            }
            ASSERT_EQ(log.size(), 1u) << name << " " << path;
            EXPECT_EQ(log[0], "Probe: \"" + path + "\" refused: outside the game folder");
        }
    }
    // No operation reached the outside file, and the refused Rename to and MoveFile to left
    // inside.txt in place.
    EXPECT_EQ(outside.Files(), std::vector<std::string>{"victim.txt=untouched"});
    EXPECT_EQ(dir.Read("inside.txt"), "in");
}

TEST_F(PathConfinementTest, InsideAScopeTheGameFolderWorksAsBefore) {
    const auto scope = CPathScope::Script("Probe");
    // Inside a Script scope, mixed case, backslashes, ".." and the inward link "alias" resolve to
    // existing names and log nothing.
    EXPECT_TRUE(vyxPlatform::CreateDirectory("SAVES\\Sub"));
    EXPECT_TRUE(vyxPlatform::CAtomicFile::Write("saves\\sub\\..\\B.sav", "b"));
    EXPECT_TRUE(CPathResolver::Rename("SAVES/b.sav", "Saves\\Sub\\c.sav"));
    EXPECT_TRUE(vyxPlatform::MoveFile("alias/A.SAV", "saves/sub/a.sav"));
    EXPECT_TRUE(CPathResolver::IsRegularFile("Saves/Sub/A.sav"));
    EXPECT_TRUE(CPathResolver::Remove("saves/SUB/c.SAV"));
    FILE* f = CPathResolver::Open(".\\Saves\\Sub\\a.sav", "rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(log.empty());
    // The content of Saves/a.sav, reached through alias/A.SAV, was moved to Saves/Sub/a.sav.
    EXPECT_EQ(dir.Read("Saves/Sub/a.sav"), "a");
}

TEST_F(PathConfinementTest, TheEnginesOwnFilesAreConfinedTooAndOnlyTheUsersAreNot) {
    const std::string victim = outside.Path() + "/engine.txt";
    {
        const auto scope = CPathScope::Script("Probe");
        {
            // While alive, the nested Engine scope replaces the script's rules and name.
            const auto own = CPathScope::Engine("Settings");
            EXPECT_FALSE(vyxPlatform::CAtomicFile::Write(victim, "the engine's"));
            // This second refusal is not logged, because the Settings scope has already logged its
            // first.
            EXPECT_FALSE(vyxPlatform::CAtomicFile::Write("out/linked.txt", "the engine's"));
            // The engine names its own files by full paths: one into the game folder is admitted.
            EXPECT_TRUE(vyxPlatform::CAtomicFile::Write(dir.Path() + "/Saves/full.sav", "full"));
        }
        // Once the Engine scope ends, the same full path is refused, since a Script scope admits
        // no absolute path.
        EXPECT_FALSE(CPathResolver::Exists(dir.Path() + "/Saves/full.sav"));   // the script's scope again
    }
    EXPECT_EQ(log, (std::vector<std::string>{"Settings: \"" + victim + "\" refused: outside the game folder",
                                             "Probe: \"" + dir.Path() + "/Saves/full.sav\" refused: outside the game folder"}));
    // Without any scope (the engine at start-up) every refusal is told, under the engine's name.
    log.clear();
    // With no scope, each refusal is logged rather than just the first, giving two lines here.
    EXPECT_EQ(CPathResolver::Open("dangling", "wb"), nullptr);
    EXPECT_FALSE(CPathResolver::Exists(Up() + "/victim.txt"));
    EXPECT_EQ(log, (std::vector<std::string>{"Engine: \"dangling\" refused: outside the game folder",
                                             "Engine: \"" + Up() + "/victim.txt\" refused: outside the game folder"}));
    // The user's own files (the registry store, a tool's arguments) are where the user says.
    log.clear();
    {
        const auto user = CPathScope::User();
        EXPECT_TRUE(vyxPlatform::CAtomicFile::Write(victim, "the user's"));
    }
    EXPECT_TRUE(log.empty());
    // engine.txt now exists outside, written under the User scope, and victim.txt is untouched.
    EXPECT_EQ(outside.Files(), (std::vector<std::string>{"engine.txt=the user's", "victim.txt=untouched"}));
    // Each scope logs its own first refusal; a nested scope does not silence its caller's.
    log.clear();
    {
        const auto outer = CPathScope::Script("Outer");
        {
            const auto inner = CPathScope::Script("Inner");
            // Inner logs "../x" but not "../y", its second refusal; Outer then logs "../z" as its
            // own first.
            EXPECT_FALSE(CPathResolver::Exists("../x"));
            EXPECT_FALSE(CPathResolver::Exists("../y"));
        }
        EXPECT_FALSE(CPathResolver::Exists("../z"));
    }
    EXPECT_EQ(log, (std::vector<std::string>{"Inner: \"../x\" refused: outside the game folder",
                                             "Outer: \"../z\" refused: outside the game folder"}));
}

// Bytecode is loaded from ".luab" files, and archives may hold such files: nothing the game runs
// writes one, under that name or through a link that leads to it, while reading them and writing
// anything else goes on.
TEST_F(PathConfinementTest, NoGameWritesAPrecompiledChunkOrAnArchive) {
    dir.Write("scripts/shipped.luab", "shipped");
    dir.Write("notes.txt", "notes");
    // innocent.txt is a link to scripts/made.luab, so a write to this harmless-looking name would
    // create a chunk.
    fs::create_symlink("scripts/made.luab", "innocent.txt");   // leads to a chunk not there yet
    const std::vector<std::pair<const char*, std::function<bool(const std::string&)>>> writes = {
        {"Open w", [](const std::string& p) { return CPathResolver::Open(p, "wb") != nullptr; }},
        {"Open a", [](const std::string& p) { return CPathResolver::Open(p, "a") != nullptr; }},
        {"Open r+", [](const std::string& p) { return CPathResolver::Open(p, "r+b") != nullptr; }},
        {"Rename onto", [](const std::string& p) { return CPathResolver::Rename("notes.txt", p); }},
        {"MoveFile onto", [](const std::string& p) { return vyxPlatform::MoveFile("notes.txt", p); }},
        {"AtomicFile", [](const std::string& p) { return vyxPlatform::CAtomicFile::Write(p, "made"); }},
    };
    // An existing chunk, a new one, a mixed-case name with backslashes, the link, and archive
    // names at the root and in Saves.
    for (const char* path : {"scripts/shipped.luab", "scripts/new.luab", "SCRIPTS\\Shipped.LuaB", "innocent.txt",
                             "data.pak", "data3.PAK", "data.zip", "Saves/own.zip"}) {
        for (const auto& [name, write] : writes) {
            for (const bool engine : {false, true}) {
                log.clear();
                // A fresh scope for each attempt, so each attempt logs its own first refusal;
                // Script and Engine scopes get the same refusal, worded apart from the
                // outside-folder one.
                const auto scope = engine ? CPathScope::Engine("Own") : CPathScope::Script("Probe");
                EXPECT_FALSE(write(path)) << name << " " << path;
                ASSERT_EQ(log.size(), 1u) << name << " " << path;
                EXPECT_EQ(log[0], std::string(engine ? "Own" : "Probe") + ": \"" + path +
                                      "\" refused: precompiled chunks and archives are not written");
            }
        }
    }
    EXPECT_EQ(dir.Read("scripts/shipped.luab"), "shipped");
    // Writing through the link never created its target.
    EXPECT_FALSE(fs::exists("scripts/made.luab"));
    EXPECT_FALSE(fs::exists("data.pak"));
    EXPECT_EQ(dir.Read("notes.txt"), "notes");
    log.clear();
    {
        const auto scope = CPathScope::Script("Probe");
        std::string text;
        EXPECT_TRUE(CPathResolver::ReadAll("scripts/shipped.luab", text));
        // Reading a chunk, writing a name that only contains ".luab", and renaming a chunk away
        // and removing it are all allowed.
        EXPECT_TRUE(vyxPlatform::CAtomicFile::Write("scripts/made.luab.txt", "text"));
        EXPECT_TRUE(CPathResolver::Rename("scripts/shipped.luab", "scripts/shipped.old"));
        EXPECT_TRUE(CPathResolver::Remove("scripts/shipped.old"));
    }
    EXPECT_TRUE(log.empty());
    // A tool makes archives where its user asks.
    const auto user = CPathScope::User();
    // Under a User scope an archive name may be written.
    EXPECT_TRUE(vyxPlatform::CAtomicFile::Write("data.pak", "an archive"));
}

TEST_F(PathConfinementTest, TemporaryFilesAreMadeInTheGameFolder) {
    // Each call must return a different, empty, regular file inside the game folder.
    const std::string first = vyxPlatform::CreateTemporaryFile();
    const std::string second = vyxPlatform::CreateTemporaryFile();
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    EXPECT_TRUE(CPathResolver::IsInsideGameFolder(first));
    EXPECT_TRUE(fs::is_regular_file(first));
    EXPECT_EQ(fs::file_size(first), 0u);
}

}  // namespace
