// A Lua state with the 4.0 compatibility layer, and shortcuts for running chunks and reading
// globals.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <lua.hpp>

#include "script/host/vyxLua4Compat.h"

class LuaStateFixture : public ::testing::Test {
protected:
    void SetUp() override {
        L = luaL_newstate();
        ASSERT_NE(L, nullptr);
        ASSERT_EQ(lua_cpcall(L, Open, nullptr), 0);
    }
    void TearDown() override { lua_close(L); }

    int Run(const std::string& code, const char* name = "test") {
        return CLua4Compat::DoBuffer(L, code.data(), code.size(), name);
    }

    // Runs code that must succeed, reporting Lua's message otherwise.
    void RunOk(const std::string& code) { ASSERT_EQ(Run(code), 0) << CLua4Compat::LastError(); }

    double Number(const char* global) {
        lua_getglobal(L, global);
        const double v = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return v;
    }

    std::string String(const char* global) {
        lua_getglobal(L, global);
        const char* s = lua_tostring(L, -1);
        std::string out = s ? s : "<nil>";
        lua_pop(L, 1);
        return out;
    }

    // The value of one expression, as text ("<nil>" for nil).
    std::string Eval(const std::string& expression) {
        const std::string code = "__eval = " + expression;
        if (Run(code) != 0) return "<error: " + CLua4Compat::LastError() + ">";
        lua_getglobal(L, "__eval");
        const char* s = lua_isnil(L, -1) ? nullptr : lua_tostring(L, -1);
        std::string out = s ? s : (lua_isboolean(L, -1) ? (lua_toboolean(L, -1) ? "true" : "false") : "<nil>");
        lua_pop(L, 1);
        return out;
    }

    lua_State* L = nullptr;

private:
    static int Open(lua_State* state) {
        CLua4Compat::OpenLibraries(state);
        return 0;
    }
};
