#include "engine/vyxEngineObject.h"

CEngineObject::CEngineObject() = default;
CEngineObject::~CEngineObject() = default;

bool CEngineObject::CallScriptEvent(CEngine* engine, const char* event, unsigned argument) { return false; }

void CEngineObject::SetRenderable(bool flag) { m_renderable = flag; }

namespace vyxLib {
double ObjectToLua(const CEngineObject* object) {
    return static_cast<double>(reinterpret_cast<std::uintptr_t>(object));
}
CEngineObject* LuaToObject(lua_State* L, int index) { return nullptr; }
}  // namespace vyxLib
