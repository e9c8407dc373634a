// The common base of every object the engine drives, with the virtual operations the engine calls
// at fixed points of the frame and of the device's life.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "math/vyxMathFwd.h"

class CEngine;
class CLevel;
class CTransformable;
class CPMObject;
class CIntersectInfo;
struct IDirect3DDevice8;
struct lua_State;

// Statuses of CEngineObject::Command and what their argument points to.
enum ECommandStatus : int {
    COMMAND_ARGS = 0,      // a CCommandArgs (a console line)
    COMMAND_TEXT = -1,     // a text (script function Cmd)
    COMMAND_KEY = -3,      // the address of a virtual-key code
};

class CEngineObject {
public:
    // What EnumTriangles hands over: nine floats (three corners in world units) and the triangle's id.
    using TriangleCollector = std::function<void(const float* corners, std::uint32_t id)>;

    CEngineObject();
    CEngineObject(const CEngineObject&) = delete;
    CEngineObject& operator=(const CEngineObject&) = delete;

    virtual bool CallScriptEvent(CEngine* engine, const char* event, unsigned argument);
    virtual bool IsSupportPauseMode() const { return m_supportsPause; }
    virtual void SetUpdatable(bool flag) { m_updatable = flag; }
    // Marks the owner level's render list dirty when the flag changes.
    virtual void SetRenderable(bool flag);
    virtual bool GetHelper(const char* name, Vector3D& position, bool local) { return false; }
    virtual ~CEngineObject();
    virtual bool OnEvict() = 0;
    virtual bool OnReset(IDirect3DDevice8* device, CEngine* engine) = 0;
    virtual bool InitialUpdate(CEngine* engine, CLevel* level) { return true; }
    virtual bool Update(CEngine* engine) = 0;
    virtual int Render(IDirect3DDevice8* device, CEngine* engine) = 0;
    virtual void SwitchLevel(CEngine* engine, bool entering) {}
    virtual void CollideSphere(const Vector3D& start, const Vector3D& end, float radius, void* contacts) {}
    virtual bool OnDelete(CEngine* engine) { return false; }
    virtual bool IntersectLine(CEngine* engine, CIntersectInfo& hit, const Vector3D& from, const Vector3D& to) {
        return false;
    }
    // `collector` is a TriangleCollector; what `context` is belongs to the object (model objects:
    // a frustum that culls them, or null).
    virtual void EnumTriangles(void* collector, void* context) {}
    virtual int ScriptFunction(CEngine* engine, lua_State* L) { return 0; }
    virtual int Command(CEngine* engine, int status, void* argument) { return status; }
    virtual CTransformable* AsTransformable() { return nullptr; }
    virtual void* AsMatrixObject() { return nullptr; }
    virtual CPMObject* AsPMObject() { return nullptr; }

    bool IsRenderable() const { return m_renderable; }
    bool IsUpdatable() const { return m_updatable; }
    bool IsVisible() const { return m_visible; }
    void SetVisible(bool flag) { m_visible = flag; }
    void SetSupportPauseMode(bool flag) { m_supportsPause = flag; }
    void SetScriptPrefix(const char* prefix) {
        m_scriptPrefix = prefix ? prefix : "";
        m_frameEventNamesKept = false;
    }
    const std::string& GetScriptPrefix() const { return m_scriptPrefix; }
    CLevel* GetOwner() const { return m_owner; }
    void SetOwner(CLevel* level) { m_owner = level; }
    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    float GetHealth() const { return m_health; }
    void SetHealth(float health) { m_health = health; }
    int GetKind() const { return m_kind; }
    void SetKind(int kind) { m_kind = kind; }
    // The number that names the object to scripts; no other object of the run gets it.
    std::uint64_t GetHandle() const { return m_handle; }

    std::unordered_map<std::string, std::string>& StringProperties() { return m_strings; }
    const std::unordered_map<std::string, std::string>& StringProperties() const { return m_strings; }
    std::unordered_map<std::string, float>& NumberProperties() { return m_numbers; }

private:
    bool m_renderable = true;
    bool m_updatable = true;
    bool m_visible = true;
    std::string m_scriptPrefix;
    bool m_frameEventNamesKept = false;   // the names of its per-frame events are kept in Lua
    CLevel* m_owner = nullptr;
    bool m_supportsPause = false;
    std::string m_name;
    float m_health = 100.0f;
    std::unordered_map<std::string, std::string> m_strings;
    std::unordered_map<std::string, float> m_numbers;
    int m_kind = 0;
    const std::uint64_t m_handle;
};

namespace vyxLib {
// Objects cross into Lua as their handle held in a number; 0 is no object.
std::uint64_t ObjectToLua(const CEngineObject* object);
// The argument as a handle: null when it is missing, 0, or names no live object.
CEngineObject* LuaToObject(lua_State* L, int index);
CTransformable* LuaToTransformable(lua_State* L, int index);
CPMObject* LuaToPMObject(lua_State* L, int index);
}  // namespace vyxLib
