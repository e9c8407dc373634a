// SCN scenes on the model fixture's engine: scenes written by the writer into the test folder and
// loaded, grids of faces, a log capture, and the water's state for the passes under the surface.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "ScnWriter.h"
#include "content/models/ModelFixture.h"
#include "content/scenes/vyxSCNLoader.h"
#include "environment/water/vyxWater.h"
#include "script/host/vyxScriptHost.h"
#include "support/LogCapture.h"

extern "C" {
#include <lua.h>
}

namespace scntest {

using vyxWriters::CScnWriter;

using testsupport::LogCapture;

// A flat square of cells x cells quads (two faces each) at height y, from (x0, z0), `size` across,
// in a new sub-mesh; every face has `material`. Texture coordinates run 0..1 over the square.
// Faces are wound counter-clockwise seen from above: their front faces up.
inline void AddGrid(CScnWriter& w, const std::string& name, float x0, float z0, float size, int cells, float y,
                    std::uint32_t material, std::uint32_t colour = 0xFFFFFFFF) {
    w.AddSubMesh(name);
    const float step = size / static_cast<float>(cells);
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i)
            w.AddVertex(x0 + step * static_cast<float>(i), y, z0 + step * static_cast<float>(j), colour);
    const auto at = [cells](int i, int j) { return j * (cells + 1) + i; };
    const auto uv = [cells](int i) { return static_cast<float>(i) / static_cast<float>(cells); };
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            w.AddFace(at(i, j), at(i + 1, j + 1), at(i, j + 1), material,
                      {uv(i), uv(j), uv(i + 1), uv(j + 1), uv(i), uv(j + 1)});
            w.AddFace(at(i, j), at(i + 1, j), at(i + 1, j + 1), material,
                      {uv(i), uv(j), uv(i + 1), uv(j), uv(i + 1), uv(j + 1)});
        }
}

struct LoadOptions {
    bool lightmaps = false;
    bool tangents = false;
    bool blendAll = false;
    bool extras = true;
};

class SCNFixture : public modeltest::ModelFixture {
protected:
    void TearDown() override {
        scenes.clear();
        ModelFixture::TearDown();
    }

    // Writes the scene as "<name>.scn" and loads it (not added to the level); with a device, reset.
    SCNLoader* Load(const CScnWriter& writer, LoadOptions options = {}, const std::string& name = "scene") {
        dir.Write(name + ".scn", modeltest::AsText(writer.Build()));
        scenes.push_back(std::make_unique<SCNLoader>(engine.get(), name + ".scn", nullptr, options.lightmaps,
                                                     options.tangents, options.blendAll, options.extras));
        SCNLoader* scene = scenes.back().get();
        scene->InitialUpdate(engine.get(), level);
        if (Device()) scene->OnReset(Device(), engine.get());
        return scene;
    }
    // The level's water drawn, with the camera under (or over) it.
    void Water(bool below) {
        CWater* water = engine->GetWater();
        water->SetRenderable(true);
        water->SetBelow(below);
    }
    lua_State* Lua() { return engine->GetScriptHost()->GetLuaState(); }
    void RunLua(const std::string& code) {
        engine->GetScriptHost()->RunBuffer(engine.get(), code.data(), code.size(), "test");
    }
    double LuaNumber(const char* name) {
        lua_getglobal(Lua(), name);
        const double value = lua_tonumber(Lua(), -1);
        lua_pop(Lua(), 1);
        return value;
    }
    void Cmd(SCNLoader* scene, const std::string& text) {
        std::string line = text;
        scene->Command(engine.get(), COMMAND_TEXT, line.data());
    }
    // The scene's query as Fnc(scene, word, ...) hands it over: its results written out, numbers
    // with six significant digits, texts in quotes.
    std::vector<std::string> Fnc(SCNLoader* scene, const std::string& word, std::initializer_list<double> args = {}) {
        lua_State* L = Lua();
        lua_settop(L, 0);
        lua_pushnumber(L, static_cast<lua_Number>(vyxLib::ObjectToLua(scene)));
        lua_pushstring(L, word.c_str());
        for (double a : args) lua_pushnumber(L, a);
        const int base = lua_gettop(L);
        const int n = scene->ScriptFunction(engine.get(), L);
        std::vector<std::string> out;
        for (int i = lua_gettop(L) - n + 1; i <= lua_gettop(L) && n > 0; ++i) {
            char text[64];
            if (lua_type(L, i) == LUA_TSTRING) {
                out.push_back("'" + std::string(lua_tostring(L, i)) + "'");
            } else {
                std::snprintf(text, sizeof text, "%.6g", lua_tonumber(L, i));
                out.push_back(text);
            }
        }
        EXPECT_EQ(lua_gettop(L), base + n) << word;
        lua_settop(L, 0);
        return out;
    }
    std::vector<std::string> Calls(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& call : recorder->Calls())
            if (call.rfind(prefix, 0) == 0) out.push_back(call);
        return out;
    }

    std::vector<std::unique_ptr<SCNLoader>> scenes;
};

}  // namespace scntest
