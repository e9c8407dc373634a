// Model objects driven from Lua: an engine with a recording device and a current level, the script
// functions registered, the log captured, and helpers that run chunks and read what calls return.
#pragma once

#include <string>
#include <vector>

#include "content/models/ModelFixture.h"
#include "engine/vyxLog.h"
#include "screen/vyxConsole.h"
#include "script/host/vyxLua4Compat.h"
#include "script/host/vyxScriptHost.h"
#include "script/vyxScriptFunctions.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace scripttest {

// A call that a table of cases makes, and what it gives.
struct Case {
    std::string chunk;        // run first (may be empty)
    std::string expression;   // then called
    std::string expected;     // its results, joined by commas
};

class ObjectScriptFixture : public modeltest::ModelFixture {
protected:
    void SetUp() override {
        modeltest::ModelFixture::SetUp();
        vyxLib::SetLogSink([this](const std::string& line) { log.push_back(line); });
        vyxLib::RegisterScriptFunctions();
    }
    void TearDown() override {
        vyxLib::SetLogSink(nullptr);
        modeltest::ModelFixture::TearDown();
    }

    lua_State* L() { return engine->GetScriptHost()->GetLuaState(); }

    // The chunk's status: 0 when it ran, non-zero when an error (an argument error) ended it.
    int Run(const std::string& code) { return CLua4Compat::DoBuffer(L(), code.data(), code.size(), "test"); }

    // Every value the expression list returns, joined by commas ("" for none, "nil" for a nil);
    // "<error>" when the call raised an error.
    std::string Results(const std::string& expression) {
        lua_State* l = L();
        const int top = lua_gettop(l);
        const std::string code = "return " + expression;
        if (luaL_loadbuffer(l, code.data(), code.size(), "results") != 0 || lua_pcall(l, 0, LUA_MULTRET, 0) != 0) {
            lua_settop(l, top);
            return "<error>";
        }
        std::string out;
        for (int i = top + 1; i <= lua_gettop(l); ++i) {
            if (i > top + 1) out += ",";
            if (lua_isnil(l, i))
                out += "nil";
            else if (lua_isboolean(l, i))
                out += lua_toboolean(l, i) ? "true" : "false";
            else if (const char* s = lua_tostring(l, i))
                out += s;
        }
        lua_settop(l, top);
        return out;
    }

    double Number(const std::string& expression) {
        lua_State* l = L();
        const std::string code = "return " + expression;
        double value = -99999.0;
        if (luaL_loadbuffer(l, code.data(), code.size(), "number") == 0 && lua_pcall(l, 0, 1, 0) == 0)
            value = lua_tonumber(l, -1);
        lua_pop(l, 1);
        return value;
    }

    // The live object a Lua expression's handle names.
    CEngineObject* Handle(const std::string& expression) {
        return CEngine::HandleToObject(static_cast<std::uintptr_t>(Number(expression)));
    }
    CPMObject* Model(const std::string& expression) {
        CEngineObject* object = Handle(expression);
        return object ? object->AsPMObject() : nullptr;
    }

    // Writes "<name>.pm" for InsertObject to load.
    void WriteModel(const std::string& name, const modeltest::CPmWriter& pm = modeltest::FacingQuad()) {
        dir.Write(name + ".pm", modeltest::AsText(pm.Build()));
    }

    void RunCases(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.chunk + " / " + c.expression);
            ASSERT_EQ(Run(c.chunk), 0);
            EXPECT_EQ(Results(c.expression), c.expected);
        }
    }

    // A line of the log, whether it came through the log sink or the engine's console.
    bool Logged(const std::string& line) const {
        for (const std::string& l : log)
            if (l == line) return true;
        for (const std::string& l : engine->GetConsole()->Lines())
            if (l == line) return true;
        return false;
    }

    std::vector<std::string> log;
};

}  // namespace scripttest
