// The script host: "run" commands, console lines, protected calls and the status log lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <lua.hpp>

#include "engine/vyxCommandArgs.h"
#include "engine/vyxLog.h"
#include "script/host/vyxCallNesting.h"
#include "script/host/vyxLua4Compat.h"
#include "script/host/vyxScriptHost.h"
#include "support/TempDir.h"

namespace {

// Each test gets a fresh host and temporary folder; the sink collects every status line the host
// writes, so tests compare the whole log.
class ScriptHost : public ::testing::Test {
protected:
    void SetUp() override {
        vyxLib::SetLogSink([this](const std::string& line) { log.push_back(line); });
    }
    // The sink captures this, so it is removed before the fixture goes away.
    void TearDown() override { vyxLib::SetLogSink(nullptr); }

    // Sends one console line to the host as COMMAND_ARGS; the tests read its return value as the
    // command's result.
    int Console(const std::string& line, bool privileged = false) {
        CCommandArgs args(line, privileged);
        return host.Command(nullptr, COMMAND_ARGS, &args);
    }

    // Errors in code run here read [string "setup"]:N:, as later log lines show; ASSERT_EQ stops
    // the test when the setup fails.
    void RunSetup(const std::string& code) {
        ASSERT_EQ(CLua4Compat::DoBuffer(host.GetLuaState(), code.data(), code.size(), "setup"), 0)
            << CLua4Compat::LastError();
    }

    // Defines OnConsoleCmd to record the lines it receives in the global `received`.
    void RecordConsoleLines() {
        RunSetup("received = '' function OnConsoleCmd(line) received = received .. '[' .. line .. ']' end");
    }

    std::string Global(const char* name) {
        lua_State* L = host.GetLuaState();
        lua_getglobal(L, name);
        // lua_tostring turns a number into its text, so numeric globals compare as strings such as
        // "42"; nil and values that are neither text nor number give "<nil>".
        const char* s = lua_tostring(L, -1);
        std::string out = s ? s : "<nil>";
        lua_pop(L, 1);
        return out;
    }

    // LuaJIT bytecode of a chunk, made in-process.
    std::string Bytecode(const std::string& source) {
        lua_State* L = host.GetLuaState();
        EXPECT_EQ(luaL_loadbuffer(L, source.data(), source.size(), "=bytecode"), 0);
        lua_getglobal(L, "string");
        lua_getfield(L, -1, "dump");
        // string.dump gets a copy of the loaded chunk, leaving the chunk, the string table and the
        // dump's result on the stack; the pop below removes all three.
        lua_pushvalue(L, -3);
        EXPECT_EQ(lua_pcall(L, 1, 1, 0), 0);
        size_t size = 0;
        const char* bytes = lua_tolstring(L, -1, &size);
        // The length is passed on so that bytes after any zero byte in the dump are kept.
        std::string out(bytes ? bytes : "", size);
        lua_pop(L, 3);
        return out;
    }

    // dir is built before host and, members being destroyed in reverse order, outlives it.
    testsupport::TempDir dir;
    CScriptHost host;
    std::vector<std::string> log;
};

using Lines = std::vector<std::string>;

}  // namespace

// The script is found although the command uses a backslash and another letter case than the file,
// and its top-level %name shows that run files go through the 4.0 rewrite.
TEST_F(ScriptHost, RunsAScriptByItsGameNameAndLogsTheName) {
    dir.Write("scripts/Main.lua", "function main() started = 1 end\nloaded = %upvalue_at_top_level_is_global\n");
    EXPECT_EQ(Console("run scripts\\main.lua", true), 0);
    EXPECT_EQ(log, Lines{"scripts\\main.lua: executed ok"});
    EXPECT_TRUE(host.CallGlobal("main", 0, 0));
    EXPECT_EQ(Global("started"), "1");
}

// With no .lua file, the .luab beside it runs; a name with no extension also finds its .luab, and
// the dot in "scripts.v2" is not taken for one. The log names each script as typed.
TEST_F(ScriptHost, FallsBackToThePrecompiledForm) {
    dir.Write("scripts/x.luab", Bytecode("from_bytecode = 42"));
    dir.Write("scripts.v2/tool.luab", Bytecode("from_folder_with_dot = 1"));
    Console("run scripts\\x.lua");
    Console("run scripts.v2\\tool");
    EXPECT_EQ(log, (Lines{"scripts\\x.lua: executed ok", "scripts.v2\\tool: executed ok"}));
    EXPECT_EQ(Global("from_bytecode"), "42");
    EXPECT_EQ(Global("from_folder_with_dot"), "1");
}

// LuaJIT runs bytecode unchecked: text a script builds is read as source only, while the game's
// precompiled script files still run.
TEST_F(ScriptHost, ScriptsCannotLoadBinaryChunks) {
    // The same dump is reached through a global, a file named .lua and RunBuffer; every route but
    // a .luab file must refuse it.
    const std::string dump = Bytecode("evil = 1 return 1");
    dir.Write("scripts/evil.lua", dump);
    dir.Write("scripts/lib.luab", Bytecode("from_lib = 1"));
    lua_State* L = host.GetLuaState();
    lua_pushlstring(L, dump.data(), dump.size());
    lua_setglobal(L, "dump");
    RunSetup(R"LUA(
function once(text) return function () local t = %text text = nil return t end end
results = ""
function note(f, why) results = results .. tostring(f) .. (why and ":refused" or "") .. " " end
note(loadstring(dump))
note(load(dump))
note(load(dump, "x", "b"))
note(load(once(dump)))
note(loadfile("scripts/evil.lua"))
note(dostring(dump))
note(dofile("scripts/evil.lua"))
note(loadstring("return 1")(), nil)
note(dofile("scripts/lib.luab"), nil)
)LUA");
    // note appends the loader's first result plus ":refused" when a second result came back: seven
    // refusals, then 1 from the source text and true from dofile of the .luab file.
    EXPECT_EQ(Global("results"), "nil:refused nil:refused nil:refused nil:refused nil:refused nil:refused nil:refused 1 true ");
    EXPECT_EQ(Global("evil"), "<nil>");
    EXPECT_EQ(Global("from_lib"), "1");
    // Bytecode runs from a file named ".luab" alone: "run" of a name holding it refuses it too.
    log.clear();
    Console("run scripts\\evil.lua");
    EXPECT_EQ(Global("evil"), "<nil>");
    EXPECT_EQ(log, Lines{"scripts\\evil.lua: syntax error: binary chunks are refused: only script files may be precompiled"});
    log.clear();
    // Asked for source form, RunBuffer returns 3 for the dump and logs a syntax error under
    // "Generic script".
    EXPECT_EQ(host.RunBuffer(nullptr, dump.data(), dump.size(), nullptr, CLua4Compat::EChunkForm::Source), 3);
    EXPECT_EQ(Global("evil"), "<nil>");
    EXPECT_EQ(log, Lines{"Generic script: syntax error: binary chunks are refused: only script files may be precompiled"});
}

TEST_F(ScriptHost, MissingAndEmptyScripts) {
    dir.Write("scripts/empty.lua", "");
    const std::string longName = "scripts\\" + std::string(300, 'n') + ".lua";
    Console("run scripts\\nothing.lua");
    Console("run scripts\\empty.lua");
    Console("run " + longName);
    // The empty script adds no log line at all, not even "executed ok"; the 300-letter name simply
    // fails to open.
    EXPECT_EQ(log, (Lines{"scripts\\nothing.lua: failed to open", longName + ": failed to open"}));
}

TEST_F(ScriptHost, ScriptStatusesAreLogged) {
    dir.Write("scripts/broken.lua", "x = = 1\n");
    dir.Write("scripts/fails.lua", "error('stop')\n");
    Console("run scripts\\broken.lua");
    Console("run scripts\\fails.lua");
    // A syntax error and a runtime error log under different prefixes; RunBuffer with no name
    // returns 0 and logs as "Generic script".
    EXPECT_EQ(host.RunBuffer(nullptr, "y = 2", 5, nullptr), 0);
    // Lua's message comes with the file and line.
    EXPECT_EQ(log, (Lines{"scripts\\broken.lua: syntax error: scripts\\broken.lua:1: unexpected symbol near '='",
                          "scripts\\fails.lua: unable to run: scripts\\fails.lua:1: stop",
                          "Generic script: executed ok"}));
}

TEST_F(ScriptHost, FailedCallsAreLoggedWithLuasMessageOnce) {
    dir.Write("scripts/hooks.lua", "function Hook()\n  local t = nil\n  return t.field\nend\n"
                                   "function Calls() Missing() end\n");
    Console("run scripts\\hooks.lua");
    log.clear();
    EXPECT_FALSE(host.CallGlobal("Hook", 0, 0));
    EXPECT_FALSE(host.CallGlobal("Hook", 0, 0));   // a hook of every frame: once is enough
    EXPECT_FALSE(host.CallGlobal("Calls", 0, 0));
    EXPECT_FALSE(host.CallGlobal("NoSuchHook", 0, 0));   // a hook the script leaves out is no error
    // Two lines only: Hook's repeated failure and the missing hook add nothing.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "Err: Lua function Hook failed: scripts\\hooks.lua:3: attempt to index local 't' (a nil value)");
    // rfind from position 0 checks that the line starts with this text; the rest is not compared.
    EXPECT_EQ(log[1].rfind("Err: Lua function Calls failed: scripts\\hooks.lua:5: attempt to call global 'Missing'", 0),
              0u)
        << log[1];
}

// Runs of spaces collapse to one; each line is first run as code with its status logged, then
// handed to OnConsoleCmd even when it did not compile; a bare "run" is treated as such a line.
TEST_F(ScriptHost, ConsoleLinesRunAsCodeThenReachOnConsoleCmd) {
    RecordConsoleLines();
    Console("answer   =    6 *   7");
    Console("fly   to  the    moon");
    Console("run");
    EXPECT_EQ(Global("answer"), "42");
    EXPECT_EQ(Global("received"), "[answer = 6 * 7][fly to the moon][run]");
    // A console line's error names the line itself.
    EXPECT_EQ(log, (Lines{"Generic script: executed ok",
                          "Generic script: syntax error: [string \"fly to the moon\"]:1: '=' expected near 'to'",
                          "Generic script: syntax error: [string \"run\"]:1: '=' expected near '<eof>'"}));
}

TEST_F(ScriptHost, RunCommandsDoNotReachOnConsoleCmd) {
    RecordConsoleLines();
    dir.Write("a.lua", "ran_a = 1");
    // run with a name runs the file and ignores the words after it; OnConsoleCmd is not called.
    Console("run a.lua extra words");
    EXPECT_EQ(Global("ran_a"), "1");
    EXPECT_EQ(Global("received"), "");
}

TEST_F(ScriptHost, LongConsoleLinesAreKeptWhole) {
    RecordConsoleLines();
    const std::string text(5000, 'q');
    // 5000 characters reach Lua whole, both as code and as the string's value.
    Console("s = '" + text + "'");
    EXPECT_EQ(Global("s"), text);
}

// A chunk that runs itself ends in a Lua error where chunks nest too deeply, logged once, instead
// of overflowing the C stack.
TEST_F(ScriptHost, ChunksNestedTooDeeplyAreRefused) {
    RunSetup("n = 0\nfunction again() n = n + 1 dostring('again()') end\nagain()");
    EXPECT_EQ(Global("n"), std::to_string(CLua4Compat::kMaxChunkNesting));
    EXPECT_EQ(log, Lines{"[string \"setup\"]:2: dostring: unable to run: chunks nested too deeply (more than 200 "
                         "levels)"});
}

TEST_F(ScriptHost, MainIsToldMissingOrFailed) {
    // Before any main is defined the call reports Missing, not Failed.
    EXPECT_EQ(host.CallMain(), CScriptHost::ECall::Missing);
    RunSetup("function main() error('lost') end function hook() error('lost') end");
    EXPECT_FALSE(host.CallGlobal("hook", 0, 0));
    log.clear();
    // the same message as a hook's, which is logged once: main's failure is logged still
    EXPECT_EQ(host.CallMain(), CScriptHost::ECall::Failed);
    EXPECT_EQ(log, Lines{"Err: Lua function main failed: [string \"setup\"]:1: lost"});
    RunSetup("function main() ran = 1 end");
    // Once main is redefined to succeed, the result is Done.
    EXPECT_EQ(host.CallMain(), CScriptHost::ECall::Done);
}

namespace {
// Pushes the current CCallNesting::Depth as a number and returns it as the one result.
int NestingDepth(lua_State* L) {
    lua_pushnumber(L, CCallNesting::Depth());
    return 1;
}
}  // namespace

// main is the outermost call; a hook is a level deeper, and gives its level back when it fails.
TEST_F(ScriptHost, CallbacksRunOneLevelDeeperThanMain) {
    lua_register(host.GetLuaState(), "depth", NestingDepth);
    RunSetup("function main() in_main = depth() end function hook() in_hook = depth() end "
             "function bad() error('fails') end");
    EXPECT_EQ(host.CallMain(), CScriptHost::ECall::Done);
    EXPECT_TRUE(host.CallGlobal("hook", 0, 0));
    EXPECT_FALSE(host.CallGlobal("bad", 0, 0));
    EXPECT_EQ(Global("in_main"), "0");
    EXPECT_EQ(Global("in_hook"), "1");
    // The depth is back at 0 after bad fails.
    EXPECT_EQ(CCallNesting::Depth(), 0);
}

TEST_F(ScriptHost, FailingScriptCallsAreIgnored) {
    lua_State* L = host.GetLuaState();
    RunSetup("function OnConsoleCmd(line) error('handler fails') end function twice(a) return a * 2 end");
    // Every failing call below must leave the stack at this height.
    const int top = lua_gettop(L);
    // The handler raises, yet the command still returns 0.
    EXPECT_EQ(Console("x = 1"), 0);
    EXPECT_FALSE(host.CallGlobal("main", 0, 0));
    lua_pushnumber(L, 1);
    lua_pushnumber(L, 2);
    // The two arguments pushed for a missing function are removed too.
    EXPECT_FALSE(host.CallGlobal("no_such_function", 2, 1));
    lua_pushstring(L, "text");
    // "text" * 2 raises inside twice; its argument is popped with the failure.
    EXPECT_FALSE(host.CallGlobal("twice", 1, 1));
    EXPECT_EQ(lua_gettop(L), top);

    lua_pushnumber(L, 21);
    // Asking for 2 results from a function that returns 1 pads with nil, as lua_pcall does.
    ASSERT_TRUE(host.CallGlobal("twice", 1, 2));
    EXPECT_EQ(lua_tonumber(L, -2), 42);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 2);
}

// The engine's per-object events: the function is found before its numbers go on the stack, and
// whatever the outcome the stack is as it was.
TEST_F(ScriptHost, CallsWithNumbersReachTheFunctionInOrderAndLeaveTheStackAlone) {
    lua_State* L = host.GetLuaState();
    RunSetup("function got(a, b) seen = a .. ',' .. b end function bad(a) error('bad ' .. a) end");
    const int top = lua_gettop(L);
    host.KeepName("got");
    host.KeepName("absent");
    // 7 and 2.5 arrive as a and b in that order.
    EXPECT_EQ(host.CallGlobalWithNumbers("got", {7, 2.5}), CScriptHost::ECall::Done);
    EXPECT_EQ(Global("seen"), "7,2.5");
    EXPECT_EQ(host.CallGlobalWithNumbers("absent", {1, 2}), CScriptHost::ECall::Missing);
    // A null name is Missing too.
    EXPECT_EQ(host.CallGlobalWithNumbers(nullptr, {1}), CScriptHost::ECall::Missing);
    EXPECT_EQ(host.CallGlobalWithNumbers("bad", {3}), CScriptHost::ECall::Failed);
    EXPECT_EQ(log, Lines{"Err: Lua function bad failed: [string \"setup\"]:1: bad 3"});
    EXPECT_EQ(lua_gettop(L), top);
    // a strict-globals guard that raises reads as a missing function
    RunSetup("setmetatable(_G, { __index = function() error('strict') end })");
    // __index runs only for names absent from _G, so the raising guard makes "undeclared" Missing
    // while "got", present in the table, is still called.
    EXPECT_EQ(host.CallGlobalWithNumbers("undeclared", {1, 2}), CScriptHost::ECall::Missing);
    EXPECT_EQ(host.CallGlobalWithNumbers("got", {1, 2}), CScriptHost::ECall::Done);
    EXPECT_EQ(Global("seen"), "1,2");
    EXPECT_EQ(lua_gettop(L), top);
}

TEST_F(ScriptHost, OtherStatusesAndEmptyLinesDoNothing) {
    RecordConsoleLines();
    CCommandArgs args("x = 5");
    // A status other than COMMAND_ARGS comes back unchanged and a line of spaces returns 0; none
    // of them runs code, reaches OnConsoleCmd or logs.
    EXPECT_EQ(host.Command(nullptr, COMMAND_TEXT, &args), COMMAND_TEXT);
    EXPECT_EQ(host.Command(nullptr, 7, &args), 7);
    CCommandArgs empty("   ");
    EXPECT_EQ(host.Command(nullptr, COMMAND_ARGS, &empty), 0);
    EXPECT_EQ(Global("x"), "<nil>");
    EXPECT_EQ(Global("received"), "");
    EXPECT_TRUE(log.empty());
}

TEST_F(ScriptHost, GlobalNumbers) {
    host.SetGlobalNumber("speed", 2.5f);
    EXPECT_FLOAT_EQ(host.GetGlobalNumber("speed"), 2.5f);
    RunSetup("name = 'boat' numeric = '7'");
    // Text that is not a number and a missing name both read as 0; a numeric string such as '7'
    // converts to 7.
    EXPECT_FLOAT_EQ(host.GetGlobalNumber("name"), 0.0f);
    EXPECT_FLOAT_EQ(host.GetGlobalNumber("numeric"), 7.0f);
    EXPECT_FLOAT_EQ(host.GetGlobalNumber("missing"), 0.0f);
    // a strict-globals guard that raises must not bring the host down
    RunSetup("setmetatable(_G, { __index = function() error('strict') end })");
    // With a raising __index the read gives 0 and the call fails, instead of the error escaping
    // into the host.
    EXPECT_FLOAT_EQ(host.GetGlobalNumber("undeclared"), 0.0f);
    EXPECT_FALSE(host.CallGlobal("undeclared", 0, 0));
}

namespace {
bool g_guardDestroyed = false;
struct SGuard {
    ~SGuard() { g_guardDestroyed = true; }
};
// luaL_checknumber raises on the string argument while guard is alive; the test expects guard's
// destructor to have run, so the error must unwind this frame.
int NeedsNumber(lua_State* L) {
    SGuard guard;
    lua_pushnumber(L, luaL_checknumber(L, 1));
    return 1;
}
}  // namespace

TEST_F(ScriptHost, ScriptErrorsLeavingEngineFunctionsRunDestructors) {
    lua_register(host.GetLuaState(), "NeedsNumber", NeedsNumber);
    g_guardDestroyed = false;
    const std::string code = "NeedsNumber('not a number')";
    // RunBuffer reports 1 for this runtime error.
    EXPECT_EQ(host.RunBuffer(nullptr, code.data(), code.size(), "guard"), 1);
    EXPECT_TRUE(g_guardDestroyed);
}

// Global tag methods of tags other than nil's move the globals apart: the engine still reads,
// writes and calls them, and a raising guard does not bring the host down.
TEST_F(ScriptHost, GlobalsHeldApartByTagMethodsStillReachTheEngine) {
    // The getglobal method on numbers' tag counts reads through rawsetglobal, which bypasses it;
    // the one on nil's tag raises for any undefined name.
    RunSetup(R"LUA(
function twice(x) return x * 2 end
reads = 0
settagmethod(tag(1), "getglobal", function (name, value) rawsetglobal("reads", rawgetglobal("reads") + 1) return value end)
settagmethod(tag(nil), "getglobal", function (name) error("undefined " .. name) end)
)LUA");
    host.SetGlobalNumber("speed", 2.5f);
    EXPECT_FLOAT_EQ(host.GetGlobalNumber("speed"), 2.5f);
    lua_pushnumber(host.GetLuaState(), 4);
    ASSERT_TRUE(host.CallGlobal("twice", 1, 1));
    EXPECT_EQ(lua_tonumber(host.GetLuaState(), -1), 8);
    lua_pop(host.GetLuaState(), 1);
    // Calling twice leaves the count alone; reads ends at the one read of speed.
    EXPECT_FALSE(host.CallGlobal("undeclared", 0, 0));
    EXPECT_EQ(Global("reads"), "1") << "the engine's read of speed went through the method";
}
