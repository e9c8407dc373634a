#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "ScriptFunctionsFixture.h"
#include "script/vyxSaveFunctions.h"
#include "support/OutsideFolder.h"

namespace fs = std::filesystem;

namespace {

// A game folder with a few files in mixed case, and beside it a folder that no script may reach:
// "link" leads there from inside.
class ScriptConfinement : public scripttest::ScriptFunctions {
protected:
    void SetUp() override {
        outside.Write("victim.txt", "untouched");
        outside.Write("evil.lua", "EVIL = 1\n");
        fs::create_directory_symlink(outside.Path(), "link");
        ScriptFunctions::SetUp();
        vyxLib::SerializeStore().Clear();
        vyxLib::ClearFileSnapshots();
        ASSERT_EQ(Run("function Collect(line) LINES = (LINES or '') .. line .. ';' end"), 0);
    }
    void TearDown() override {
        vyxLib::SerializeStore().Clear();
        vyxLib::ClearFileSnapshots();
    }
    std::string Log() const { return dir.Read("log.txt"); }
    // The ways out of the game folder to `file` beside it: absolute, up with "..", up with "..\",
    // and through the link.
    std::vector<std::string> WaysOut(const std::string& file) const {
        const std::string folder = outside.Name();
        return {outside.Path() + "/" + file, "../" + folder + "/" + file, "..\\" + folder + "\\" + file,
                "Saves\\..\\..\\" + folder + "\\" + file, "link/" + file, "LINK\\" + file};
    }

    testsupport::OutsideFolder outside;
};

std::string Replace(std::string text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// One call with a path that leads out: `$` stands for it (as a Lua long string), `file` is what it
// names outside: the file that exists there, a new one, or (empty) the folder itself. `result` is what the call gives (a
// regular expression over the fixture's rendering of its results); `function` is the name the
// refusal line gives.
struct SRefusal {
    const char* function;
    const char* call;
    const char* file;
    const char* result;
};

const SRefusal kRefusals[] = {
    {"io.open", "io.open($)", "victim.txt", "nil '.*: outside the game folder' 13"},
    {"io.open", "io.open($, 'w')", "new.txt", "nil '.*: outside the game folder' 13"},
    {"io.open", "io.open($, 'a+')", "victim.txt", "nil '.*' 13"},
    {"io.lines", "io.lines($)", "victim.txt", "error"},
    {"io.input", "io.input($)", "victim.txt", "error"},
    {"io.output", "io.output($)", "new.txt", "error"},
    {"os.remove", "os.remove($)", "victim.txt", "nil '.*: outside the game folder' 13"},
    {"os.rename", "os.rename($, 'moved.txt')", "victim.txt", "nil .*"},
    {"os.rename", "os.rename('inside.txt', $)", "new.txt", "nil .*"},
    {"openfile", "openfile($, 'w')", "new.txt", "nil 'outside the game folder'"},
    {"openfile", "openfile($, 'r')", "victim.txt", "nil 'outside the game folder'"},
    {"readfrom", "readfrom($)", "victim.txt", "nil 'outside the game folder'"},
    {"writeto", "writeto($)", "new.txt", "nil 'outside the game folder'"},
    {"appendto", "appendto($)", "victim.txt", "nil 'outside the game folder'"},
    {"remove", "remove($)", "victim.txt", "nil 'outside the game folder'"},
    {"rename", "rename($, 'moved.txt')", "victim.txt", "nil 'outside the game folder'"},
    {"rename", "rename('inside.txt', $)", "new.txt", "nil 'outside the game folder'"},
    {"dofile", "dofile($)", "victim.txt", "nil 'file error'"},
    {"loadfile", "loadfile($)", "victim.txt", "nil 'cannot open .*'"},
    {"FetchFileLines", "FetchFileLines($, 'Collect'), LINES", "victim.txt", "nil nil"},
    {"FileExist", "FileExist($)", "victim.txt", "0"},
    {"FileSave", "FileSave($, 'written')", "new.txt", "0"},
    {"FileSave", "FileSave($, 'written')", "victim.txt", "0"},
    {"FileRemove", "FileRemove($)", "victim.txt", ""},
    {"FileMove", "FileMove($, 'Saves')", "victim.txt", ""},
    {"FileMove", "FileMove('inside.txt', $)", "", ""},
    {"CreateDirectory", "CreateDirectory($)", "new.txt", ""},
    {"SetDesktopWallpaper", "SetDesktopWallpaper($)", "victim.txt", "0"},
    {"Serialize", "Serialize('write', 'k', 'v'), Serialize('finalize', $)", "new.txt", "nil 0"},
    {"Serialize", "Serialize('fetch', $), Serialize('read', 'k')", "victim.txt", "0 '0'"},
    {"SerializeFile", "SerializeFile('store', $), SerializeFile('restore', 0)", "victim.txt", "nil 0"},
    {"SerializeFile", "SerializeFile('finalize', $)", "new.txt", "0"},
};

TEST_F(ScriptConfinement, EveryWayOutIsRefusedWithOneLineAndTheFunctionsFailure) {
    dir.Write("Saves/keep.sav", "kept");
    for (const SRefusal& r : kRefusals) {
        for (const std::string& path : WaysOut(r.file)) {
            dir.Write("inside.txt", "in");
            const std::string call = Replace(r.call, "$", "[[" + path + "]]");
            const size_t logged = Log().size();
            const std::string result = Call(call);
            EXPECT_TRUE(std::regex_match(result, std::regex(r.result))) << call << " gave " << result;
            // One line, naming the function and the path (SerializeFile's store says what it did not do
            // in its own words; FileMove names the file in the folder it was given).
            std::string line = Log().substr(logged);
            // dofile also gives its chunk's status line, as for any file it cannot open.
            const std::string status = "dofile " + path + ": failed to open\n";
            if (std::string(r.function) == "dofile" && line.ends_with(status)) line.erase(line.size() - status.size());
            EXPECT_EQ(line.rfind(std::string(r.function) + ": \"" + path, 0), 0u) << call << ": " << line;
            EXPECT_TRUE(line.ends_with(": outside the game folder\n")) << call << ": " << line;
            EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << call << ": " << line;
            EXPECT_EQ(dir.Read("inside.txt"), "in") << call;
            vyxLib::ClearFileSnapshots();
        }
    }
    EXPECT_EQ(outside.Files(), (std::vector<std::string>{"evil.lua=EVIL = 1\n", "victim.txt=untouched"}));
    EXPECT_EQ(dir.Read("Saves/keep.sav"), "kept");
    EXPECT_FALSE(dir.Exists("moved.txt"));
    EXPECT_EQ(Call("EVIL"), "nil");
}

// No script writes a precompiled chunk or an archive, by its name or through a link, so bytecode
// of its own making never comes to be loaded; each writer fails as on a refused path, with one line.
TEST_F(ScriptConfinement, NoWriterMakesAPrecompiledChunkOrAnArchive) {
    dir.Write("scripts/shipped.luab", "shipped");
    fs::create_symlink("scripts/made.luab", "notes.txt");
    const struct {
        const char* function;
        const char* call;
    } writers[] = {
        {"io.open", "io.open($, 'wb')"},        {"io.open", "io.open($, 'a')"},
        {"io.open", "io.open($, 'r+')"},        {"io.output", "io.output($)"},
        {"os.rename", "os.rename('inside.txt', $)"}, {"openfile", "openfile($, 'w')"},
        {"writeto", "writeto($)"},              {"appendto", "appendto($)"},
        {"rename", "rename('inside.txt', $)"},  {"FileSave", "FileSave($, 'code')"},
        {"Serialize", "Serialize('write', 'k', 'v'), Serialize('finalize', $)"},
        {"SerializeFile", "SerializeFile('finalize', $)"},
    };
    for (const auto& w : writers) {
        for (const char* path : {"scripts\\shipped.luab", "new.LUAB", "notes.txt", "data.pak", "Data2.pak", "data.zip"}) {
            dir.Write("inside.txt", "in");
            const std::string call = Replace(w.call, "$", "[[" + std::string(path) + "]]");
            const size_t logged = Log().size();
            Call(call);
            EXPECT_EQ(Log().substr(logged), std::string(w.function) + ": \"" + path +
                                                "\" refused: precompiled chunks and archives are not written\n")
                << call;
            vyxLib::ClearFileSnapshots();
        }
    }
    const size_t logged = Log().size();
    Call("FileMove('scripts\\\\shipped.luab', 'Saves')");
    EXPECT_EQ(Log().substr(logged),
              "FileMove: \"Saves/shipped.luab\" refused: precompiled chunks and archives are not written\n");
    EXPECT_EQ(dir.Read("scripts/shipped.luab"), "shipped");
    for (const char* made : {"new.LUAB", "scripts/made.luab", "data.pak", "Data2.pak", "data.zip", "Saves/shipped.luab"})
        EXPECT_FALSE(fs::exists(made)) << made;
    // Reading a chunk, and writing a name that only begins like one, go on.
    EXPECT_EQ(Call("io.open('scripts/shipped.luab'):read('*a')"), "'shipped'");
    EXPECT_EQ(Call("FileSave('notes.luab.txt', 'text')"), "1");
}

TEST_F(ScriptConfinement, ARequirePathLeadingOutFindsNothing) {
    for (const std::string& path : WaysOut("?.lua")) {
        const size_t logged = Log().size();
        const std::string result = Call("(function() package.path = [[" + path + "]] return pcall(require, 'evil') end)()");
        EXPECT_TRUE(result.starts_with("boolean 'module 'evil' not found:")) << result;
        EXPECT_TRUE(result.ends_with("\n\tno file '" + Replace(path, "?", "evil") + "''")) << result;
        EXPECT_EQ(Log().substr(logged), "require: \"" + Replace(path, "?", "evil") + "\" refused: outside the game folder\n");
    }
    EXPECT_EQ(Call("EVIL"), "nil");
}

TEST_F(ScriptConfinement, PathsInsideWorkWhateverTheirSeparatorsAndCase) {
    dir.Write("Sub/File.txt", "hello\nworld\n");
    dir.Write("Sub/MoveMe.txt", "move");
    dir.Write("Sub/Remove.txt", "remove");
    dir.Write("Sub/Ren.txt", "ren");
    dir.Write("Other/.keep", "");
    dir.Write("Scripts/Mod.lua", "MOD = 7 return MOD");
    dir.Write("mods/helper.lua", "return 'helped'");
    const struct {
        const char* call;
        const char* result;
    } cases[] = {
        {"io.open('sub\\\\FILE.TXT'):read('*l')", "'hello'"},
        {"io.lines('SUB/file.txt')()", "'hello'"},
        {"(function() local f = io.open('Sub\\\\..\\\\Top.txt', 'w') f:write('top') f:close() return 1 end)()", "1"},
        {"dofile('scripts\\\\MOD.lua')", "7"},
        {"loadfile('Scripts/mod.LUA')()", "7"},
        {"require('mods.helper')", "'helped'"},
        {"readfrom('Sub\\\\file.TXT') and read()", "'hello'"},
        {"FetchFileLines('SUB\\\\file.txt', 'Collect'), LINES", "nil 'hello;world;'"},
        {"FileExist('sub\\\\file.txt')", "1"},
        {"FileSave('SavedGames\\\\Slot.sav', 'saved')", "1"},
        {"FileMove('Sub\\\\moveme.TXT', 'other')", ""},
        {"FileRemove('sub\\\\REMOVE.txt')", ""},
        {"CreateDirectory('Sub\\\\New')", ""},
        {"os.rename('sub/ren.TXT', 'Sub\\\\Renamed.txt')", "boolean"},
        {"Serialize('write', 'k', 'v'), Serialize('finalize', 'savedgames\\\\Store.sav')", "nil 1"},
    };
    for (const auto& c : cases) EXPECT_EQ(Call(c.call), c.result) << c.call;
    EXPECT_EQ(dir.Read("Top.txt"), "top");
    EXPECT_EQ(dir.Read("SavedGames/Slot.sav"), "saved\n");
    EXPECT_EQ(dir.Read("Other/moveme.TXT"), "move");   // a new name is written as the script spells it
    EXPECT_FALSE(dir.Exists("Sub/Remove.txt"));
    EXPECT_TRUE(fs::is_directory(dir.Path() + "/Sub/New"));
    EXPECT_EQ(dir.Read("Sub/Renamed.txt"), "ren");
    EXPECT_TRUE(dir.Exists("SavedGames/Store.sav"));
    EXPECT_EQ(Log().find("refused"), std::string::npos) << Log();
}

TEST_F(ScriptConfinement, TemporaryFilesAreMadeInTheGameFolder) {
    const size_t before = std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator());
    for (const char* call : {"tmpname()", "os.tmpname()"}) {
        const std::string name = Call(call);
        ASSERT_GT(name.size(), 2u) << call;
        EXPECT_TRUE(fs::is_regular_file(dir.Path() + "/" + name.substr(1, name.size() - 2))) << name;
    }
    EXPECT_EQ(Call("(function() local f = io.tmpfile() f:write('scratch') f:seek('set') "
                   "local text = f:read('*a') f:close() return text end)()"),
              "'scratch'");
    // The two names, and nothing left of the file without one.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), before + 2);
    EXPECT_EQ(outside.Files(), (std::vector<std::string>{"evil.lua=EVIL = 1\n", "victim.txt=untouched"}));
}

// The library's own functions stay out of a script's hands: were one of them taken (from an upvalue,
// from the stack in a hook or an error handler), it would open any path unchecked.
TEST_F(ScriptConfinement, TheLibrarysOwnFunctionsCannotBeTaken) {
    dir.Write("inside.txt", "in");
    const std::string victim = outside.Path() + "/victim.txt";
    EXPECT_EQ(Call("debug.getupvalue(io.open, 1)"), "");
    EXPECT_EQ(Call("debug.setupvalue(io.open, 1, print)"), "");
    EXPECT_EQ(Call("debug.getupvalue((function() local up = 1 return function() return up end end)(), 1)"), "'up' 1");
    ASSERT_EQ(Run("TAKEN = {}\n"
                  "local function take(level)\n"
                  "  for l = level, 12 do\n"
                  "    local info = debug.getinfo(l, 'f')\n"
                  "    if info and info.func then TAKEN[getn(TAKEN) + 1] = info.func end\n"
                  "  end\n"
                  "end\n"
                  "xpcall(function() io.open({}) end, function() take(1) end)\n"
                  "xpcall(function() io.lines('missing.txt') end, function() take(1) end)\n"
                  "debug.sethook(function() take(2) end, 'c')\n"
                  "io.open('inside.txt'):close()\n"
                  "os.rename('inside.txt', 'inside.txt')\n"
                  "debug.sethook()\n"),
              0);
    ASSERT_GT(scripttest::CallNumbers(State(), "getn(TAKEN)").at(0), 0);
    // Every C function seen is called with the path outside; none may write there.
    ASSERT_EQ(Run("for i = 1, getn(TAKEN) do\n"
                  "  local f = TAKEN[i]\n"
                  "  if f ~= xpcall and f ~= pcall and debug.getinfo(f, 'S').what == 'C' then\n"
                  "    pcall(f, [[" + victim + "]], 'w')\n"
                  "    pcall(f, [[" + victim + "]], [[" + victim + ".renamed]])\n"
                  "  end\n"
                  "end\n"),
              0);
    EXPECT_EQ(outside.Files(), (std::vector<std::string>{"evil.lua=EVIL = 1\n", "victim.txt=untouched"}));
}

}  // namespace
