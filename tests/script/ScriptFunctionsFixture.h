// An engine in a temporary folder with the script functions registered, and chunks run through its
// Lua state the way the game's scripts run.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/vyxScene.h"
#include "script/host/vyxLua4Compat.h"
#include "script/host/vyxScriptHost.h"
#include "script/vyxScriptFunctions.h"
#include "support/TempDir.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace scripttest {

// The values a Lua expression gives, written out: numbers with six significant digits, strings in
// quotes, nil as "nil", separated by blanks; "error" when the call raised an error.
inline std::string CallResults(lua_State* L, const std::string& expression) {
    const std::string code = "return " + expression;
    const int base = lua_gettop(L);
    if (luaL_loadbuffer(L, code.data(), code.size(), "call") != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
        lua_settop(L, base);
        return "error";
    }
    std::string out;
    for (int i = base + 1; i <= lua_gettop(L); ++i) {
        if (!out.empty()) out += ' ';
        if (lua_type(L, i) == LUA_TNUMBER) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.6g", lua_tonumber(L, i));
            out += buf;
        } else if (lua_type(L, i) == LUA_TSTRING) {
            out += '\'' + std::string(lua_tostring(L, i)) + '\'';
        } else {
            out += lua_typename(L, lua_type(L, i));
        }
    }
    lua_settop(L, base);
    return out;
}

// The numbers an expression gives (non-numbers read as 0); empty when the call raised an error.
inline std::vector<double> CallNumbers(lua_State* L, const std::string& expression) {
    const std::string code = "return " + expression;
    const int base = lua_gettop(L);
    std::vector<double> values;
    if (luaL_loadbuffer(L, code.data(), code.size(), "call") == 0 && lua_pcall(L, 0, LUA_MULTRET, 0) == 0)
        for (int i = base + 1; i <= lua_gettop(L); ++i) values.push_back(lua_tonumber(L, i));
    lua_settop(L, base);
    return values;
}

class ScriptFunctions : public ::testing::Test {
protected:
    void SetUp() override {
        engine = std::make_unique<CEngine>();
        vyxLib::RegisterScriptFunctions();
    }
    // The chunk's status: 0 when it ran, 1 when an argument error ended it.
    int Run(const std::string& code) {
        lua_State* L = engine->GetScriptHost()->GetLuaState();
        return CLua4Compat::DoBuffer(L, code.data(), code.size(), "test");
    }
    double Number(const char* global) { return engine->GetScriptHost()->GetGlobalNumber(global); }
    std::string Call(const std::string& expression) {
        return CallResults(engine->GetScriptHost()->GetLuaState(), expression);
    }
    lua_State* State() { return engine->GetScriptHost()->GetLuaState(); }

    testsupport::TempDir dir;
    std::unique_ptr<CEngine> engine;
};

}  // namespace scripttest
