/*
 * Holds the parts every deformer shares: the kind name, the refusal check used while deforming,
 * the ".waf" state it owns and the bridge to its Lua function. A subclass's Apply calls CallScript
 * for fresh parameters, and calls InverseOf before dividing by a model's extent.
 */
#include "content/models/vyxDeformer.h"

#include <cmath>
#include <lua.hpp>

#include "engine/vyxEngineObject.h"
#include "engine/vyxLog.h"
#include "engine/vyxScene.h"
#include "script/host/vyxScriptHost.h"

CDeformer::~CDeformer() = default;

const char* CDeformer::GetKindName() const {
    switch (GetType()) {
        case SINE_WAVE: return "SineWave";
        case TWIST: return "Twist";
        case WINGS: return "wings";
        case FIN: return "fins";
        default: return "";
    }
}

bool CDeformer::RefusesChange(const char* function, bool deforming) {
    if (deforming) vyxLib::LogPrint("%s: refused inside the model's own deformer function", function);
    return deforming;
}

void CDeformer::SetWAFState(std::unique_ptr<CWAFState> state) { m_wafState = std::move(state); }

bool CDeformer::CallScript(CEngine* engine, const CEngineObject* object, std::initializer_list<double> args,
                           double* results, int count) const {
    if (!engine || m_function.empty()) return false;
    CScriptHost* host = engine->GetScriptHost();
    lua_State* L = host ? host->GetLuaState() : nullptr;
    // Makes room for the object's handle, each argument and the results; if the stack cannot grow,
    // the call fails.
    if (!L || !lua_checkstack(L, static_cast<int>(args.size()) + count + 1)) return false;

    lua_pushnumber(L, static_cast<lua_Number>(vyxLib::ObjectToLua(object)));
    for (double a : args) lua_pushnumber(L, a);
    if (!host->CallGlobal(m_function.c_str(), static_cast<int>(args.size()) + 1, count)) return false;
    // The results sit at the top of the stack: with count 3, indices -3, -2 and -1 fill results 0,
    // 1 and 2.
    for (int i = 0; i < count; ++i) results[i] = lua_tonumber(L, i - count);
    lua_pop(L, count);
    return true;
}

bool CDeformer::InverseOf(float extent, float& inverse) {
    // For example, 1e-39 is nonzero and finite, but its inverse overflows to infinity and is
    // refused.
    if (extent == 0.0f || !std::isfinite(extent)) return false;
    inverse = 1.0f / extent;
    return std::isfinite(inverse);
}
