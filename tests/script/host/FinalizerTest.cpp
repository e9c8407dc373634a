// Finalizers (__gc) that scripts give their userdata: their errors are logged and the script goes on,
// wherever the collector happened to run them; the metatables scripts see still work as metatables.
#include <gtest/gtest.h>

#include <string>
#include <lua.hpp>

#include "script/host/vyxCallNesting.h"
#include "script/host/vyxScriptHost.h"
#include "support/LogCapture.h"

namespace {

class LuaFinalizers : public ::testing::Test {
protected:
    int Run(const std::string& code) { return host.RunBuffer(nullptr, code.data(), code.size(), "gc"); }
    std::string Global(const char* name) {
        lua_State* L = host.GetLuaState();
        lua_getglobal(L, name);
        const char* s = lua_tostring(L, -1);
        std::string out = s ? s : (lua_isboolean(L, -1) ? (lua_toboolean(L, -1) ? "true" : "false") : "<nil>");
        lua_pop(L, 1);
        return out;
    }

    testsupport::LogCapture log;
    CScriptHost host;
};

// Each finalizer errs while the loop that makes garbage runs compiled: the collector runs them at the
// exit of the loop's trace, where an error raised from them used to take the program down.
TEST_F(LuaFinalizers, AnErrorIsLoggedWhereverTheCollectorRanTheFinalizer) {
    EXPECT_EQ(Run(R"(
n = 0
for k = 1, 50 do
  local p = newproxy(true)
  getmetatable(p).__gc = function() n = n + 1 error("boom " .. n) end
  p = nil
  local s = ""
  for i = 1, 20000 do local t = {i, tostring(i)} s = t[2] end
end
collectgarbage()
alive = 1
)"),
              0);
    EXPECT_EQ(Global("alive"), "1");
    EXPECT_EQ(Global("n"), "50");
    EXPECT_EQ(log.Count("Err: Lua function __gc failed: gc:5: boom "), 50);
    EXPECT_EQ(CCallNesting::Depth(), 0);
}

TEST_F(LuaFinalizers, TheSameErrorIsLoggedOnce) {
    EXPECT_EQ(Run("for k = 1, 10 do getmetatable(newproxy(true)).__gc = function() error('same') end end\n"
                  "collectgarbage()"),
              0);
    EXPECT_EQ(log.Count("Err: Lua function __gc failed: gc:1: same"), 1);
}

// The finalizer is read when the userdata is collected and gets the userdata; it runs as a callback,
// one level of call nesting deep.
TEST_F(LuaFinalizers, TheLatestFinalizerRunsWithTheUserdataAsACallback) {
    lua_register(host.GetLuaState(), "depth", [](lua_State* L) {
        lua_pushnumber(L, CCallNesting::Depth());
        return 1;
    });
    EXPECT_EQ(Run("p = newproxy(true)\n"
                  "getmetatable(p).__gc = function() error('replaced') end\n"
                  "getmetatable(p).__gc = function(u) kind = type(u) level = depth() end\n"
                  "p = nil\n"
                  "collectgarbage()"),
              0);
    EXPECT_EQ(Global("kind"), "userdata");
    EXPECT_EQ(Global("level"), "1");
    EXPECT_FALSE(log.Has("replaced"));
}

TEST_F(LuaFinalizers, TheTableGetmetatableGivesWorksAsTheMetatable) {
    EXPECT_EQ(Run(R"(
p = newproxy(true)
mt = getmetatable(p)
mt.__index = function(u, k) return k .. "!" end
mt.__tostring = function() return "proxy" end
got = p.sail
text = tostring(p)
q = newproxy(p)
shared = getmetatable(q) == mt and q.x == "x!"
bare = getmetatable(newproxy()) == nil
mt.__metatable = "locked"
locked = getmetatable(p)
mt.__metatable = nil
back = getmetatable(p) == mt
refused, message = pcall(newproxy, {})
)"),
              0);
    EXPECT_EQ(Global("got"), "sail!");
    EXPECT_EQ(Global("text"), "proxy");
    EXPECT_EQ(Global("shared"), "true");
    EXPECT_EQ(Global("bare"), "true");
    EXPECT_EQ(Global("locked"), "locked");
    EXPECT_EQ(Global("back"), "true");
    EXPECT_EQ(Global("refused"), "false");
    EXPECT_NE(Global("message").find("boolean or proxy expected"), std::string::npos);
}

TEST_F(LuaFinalizers, AMetatableGivenByDebugSetmetatableIsGuarded) {
    EXPECT_EQ(Run(R"(
u = newproxy()
mt = {__index = function(t, k) return 7 end, __gc = function() error("debug gc fails") end}
debug.setmetatable(u, mt)
seven = u.anything
same = debug.getmetatable(u) == mt and getmetatable(u) == mt
u = nil
collectgarbage()
)"),
              0);
    EXPECT_EQ(Global("seven"), "7");
    EXPECT_EQ(Global("same"), "true");
    EXPECT_EQ(log.Count("Err: Lua function __gc failed: gc:3: debug gc fails"), 1);
}

TEST_F(LuaFinalizers, AFailingGcTagMethodIsLogged) {
    EXPECT_EQ(Run("t = newtag()\n"
                  "settagmethod(t, 'gc', function(u) error('tag gc fails') end)\n"
                  "settag(newproxy(), t)\n"
                  "collectgarbage()\n"
                  "alive = 1"),
              0);
    EXPECT_EQ(Global("alive"), "1");
    EXPECT_EQ(log.Count("Err: Lua function __gc failed: gc:2: tag gc fails"), 1);
}

}  // namespace
