// The game developer's reference in docs/ against the engine itself: every script function a fresh
// engine registers (the physics ones once include("newton.dll") made a world) and every console
// command has exactly one entry, and every entry names one of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "content/models/ModelFixture.h"
#include "environment/water/vyxWater.h"
#include "screen/vyxConsole.h"
#include "script/host/vyxLua4Compat.h"
#include "script/host/vyxScriptHost.h"
#include "script/vyxScriptFunctions.h"
#include "support/LuaGlobals.h"

namespace {

const std::filesystem::path kDocs = std::filesystem::path(PELAGON_SOURCE_DIR) / "docs";

// Every "### name" heading of the files, with the files it stands in (more than one is a fault).
// The line after a heading shows how the entry is written: it starts with "`name".
std::map<std::string, std::vector<std::string>> Entries(const std::vector<std::filesystem::path>& files) {
    std::map<std::string, std::vector<std::string>> entries;
    for (const std::filesystem::path& file : files) {
        std::ifstream in(file);
        for (std::string line, next; std::getline(in, line);) {
            if (line.rfind("### ", 0) != 0) continue;
            const std::string name = line.substr(4);
            entries[name].push_back(file.filename().string());
            std::getline(in, next);
            EXPECT_EQ(next.rfind("`" + name, 0), 0u) << file.filename().string() << ": the entry " << name
                                                     << " does not begin with its form: " << next;
        }
    }
    return entries;
}

std::vector<std::filesystem::path> FunctionFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(kDocs / "functions"))
        if (entry.path().extension() == ".md") files.push_back(entry.path());
    return files;
}

// Registered names without an entry, entries without a registered name, names with two entries.
void ExpectOneEntryEach(const std::set<std::string>& registered,
                        const std::map<std::string, std::vector<std::string>>& entries, const std::string& what) {
    for (const std::string& name : registered)
        EXPECT_TRUE(entries.count(name)) << what << " without an entry in docs/: " << name;
    for (const auto& [name, files] : entries) {
        EXPECT_TRUE(registered.count(name)) << "docs/ has an entry for no " << what << ": \"" << name << "\" in "
                                            << files.front();
        EXPECT_EQ(files.size(), 1u) << what << " " << name << " has " << files.size() << " entries";
    }
}

class Reference : public modeltest::ModelFixture {};

TEST_F(Reference, EveryScriptFunctionHasOneEntry) {
    lua_State* L = engine->GetScriptHost()->GetLuaState();
    const std::set<std::string> lua = testsupport::GlobalFunctionNames(L);
    vyxLib::RegisterScriptFunctions();
    const std::set<std::string> withEngine = testsupport::GlobalFunctionNames(L);
    const std::string code = "world = include('newton.dll')";
    ASSERT_EQ(CLua4Compat::DoBuffer(L, code.data(), code.size(), "test"), 0);
    ASSERT_NE(engine->GetScriptHost()->GetGlobalNumber("world"), 0.0);
    const std::set<std::string> withPhysics = testsupport::GlobalFunctionNames(L);

    // The engine's functions, print (which the engine replaces) and the bit functions of the math
    // library; the rest of the Lua 4.0 library is listed in docs/functions/lua.md without entries.
    std::set<std::string> registered{"print", "test", "shl", "shr", "set"};
    for (const std::string& name : withPhysics)
        if (!lua.count(name)) registered.insert(name);
    for (const char* bit : {"test", "shl", "shr", "set"}) EXPECT_TRUE(lua.count(bit)) << bit;
    EXPECT_GT(withEngine.size() - lua.size(), 150u);
    EXPECT_EQ(withPhysics.size() - withEngine.size(), 58u);

    ExpectOneEntryEach(registered, Entries(FunctionFiles()), "script function");
}

TEST_F(Reference, EveryConsoleCommandHasOneEntry) {
    std::set<std::string> commands;
    for (const SConsoleCommand& command : CConsole::BuiltInCommands()) commands.insert(command.word);
    for (const SConsoleCommand& command : CWater::ConsoleCommands()) commands.insert(command.word);
    ExpectOneEntryEach(commands, Entries({kDocs / "console.md"}), "console command");
}

}  // namespace
