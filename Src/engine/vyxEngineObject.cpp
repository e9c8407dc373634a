#include "engine/vyxEngineObject.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/vyxLevel.h"
#include "engine/vyxObjectRegistry.h"
#include "engine/vyxScene.h"
#include "script/host/vyxScriptHost.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

CEngineObject::CEngineObject() : m_handle(CObjectRegistry::Add(this)) {}

CEngineObject::~CEngineObject() { CObjectRegistry::Remove(this); }

bool CEngineObject::CallScriptEvent(CEngine* engine, const char* event, unsigned argument) {
    if (m_scriptPrefix.empty() || !engine || !event) return false;
    CScriptHost* host = engine->GetScriptHost();
    lua_State* L = host->GetLuaState();
    if (!L) return false;
    // Looked up every frame, these names would otherwise be made and collected again each time.
    if (!m_frameEventNamesKept) {
        for (const char* frameEvent : {"Update", "Render", "PostRender"})
            host->KeepName(m_scriptPrefix + "_" + frameEvent);
        m_frameEventNamesKept = true;
    }
    // Called for every object every frame: the name is put together on the stack, not the heap.
    char stackName[64];
    std::string heapName;
    const std::size_t prefixLength = m_scriptPrefix.size(), eventLength = std::strlen(event);
    const char* function = stackName;
    if (prefixLength + 1 + eventLength < sizeof stackName) {
        std::memcpy(stackName, m_scriptPrefix.data(), prefixLength);
        stackName[prefixLength] = '_';
        std::memcpy(stackName + prefixLength + 1, event, eventLength + 1);
    } else {
        heapName = m_scriptPrefix + "_" + event;
        function = heapName.c_str();
    }
    const CScriptHost::ECall result = host->CallGlobalWithNumbers(
        function, {static_cast<double>(vyxLib::ObjectToLua(this)), static_cast<double>(argument)});
    if (result == CScriptHost::ECall::Done) return true;
    // A broken update would fail every frame: switch this object's events off. A missing one is
    // no failure: the object's other functions on the prefix (a flock's, say) stay in use.
    if (result == CScriptHost::ECall::Failed && std::strcmp(event, "Update") == 0) m_scriptPrefix.clear();
    return false;
}

void CEngineObject::SetRenderable(bool flag) {
    if (flag == m_renderable) return;
    m_renderable = flag;
    if (m_owner) m_owner->SetRenderDirty();
}

namespace vyxLib {

std::uint64_t ObjectToLua(const CEngineObject* object) { return object ? object->GetHandle() : 0; }

CEngineObject* LuaToObject(lua_State* L, int index) {
    return CObjectRegistry::FindHandle(luaL_optnumber(L, index, 0));
}

CTransformable* LuaToTransformable(lua_State* L, int index) {
    CEngineObject* object = LuaToObject(L, index);
    return object ? object->AsTransformable() : nullptr;
}

CPMObject* LuaToPMObject(lua_State* L, int index) {
    CEngineObject* object = LuaToObject(L, index);
    return object ? object->AsPMObject() : nullptr;
}

}  // namespace vyxLib
