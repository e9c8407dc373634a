#include "engine/vyxEngineObject.h"

#include <cstdint>
#include <string>

#include "engine/vyxScene.h"
#include "engine/vyxScriptHost.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

CEngineObject::CEngineObject() = default;
CEngineObject::~CEngineObject() = default;

bool CEngineObject::CallScriptEvent(CEngine* engine, const char* event, unsigned argument) {
    if (m_scriptPrefix.empty() || !engine) return false;
    CScriptHost* host = engine->GetScriptHost();
    lua_State* L = host->GetLuaState();
    if (!L) return false;
    const std::string function = m_scriptPrefix + "_" + event;
    lua_pushnumber(L, vyxLib::ObjectToLua(this));
    lua_pushnumber(L, argument);
    if (host->CallGlobal(function.c_str(), 2, 0)) return true;
    // A broken update would fail every frame: switch this object's events off.
    if (std::string(event) == "Update") m_scriptPrefix.clear();
    return false;
}

void CEngineObject::SetRenderable(bool flag) {
    if (flag == m_renderable) return;
    m_renderable = flag;
}

namespace vyxLib {

double ObjectToLua(const CEngineObject* object) {
    return static_cast<double>(reinterpret_cast<std::uintptr_t>(object));
}

CEngineObject* LuaToObject(lua_State* L, int index) {
    const double value = luaL_optnumber(L, index, 0);
    if (value <= 0) return nullptr;
    return reinterpret_cast<CEngineObject*>(static_cast<std::uintptr_t>(value));
}

}  // namespace vyxLib
