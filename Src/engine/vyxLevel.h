// A level: a named container of engine objects. Objects come and go only through the pending lists,
// applied at fixed points of the frame, so that no list changes while it is being walked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "math/vyxMathFwd.h"

class CEngine;
class CEngineObject;
class CDeferredRenderable;
class CTextureStages;
class CIntersectInfo;
class CWater;
struct IDirect3DDevice8;

class CLevel {
public:
    struct SEntry {
        CEngineObject* object;
        bool owned;
    };

    CLevel(CEngine* engine, const std::string& path, const std::string& name);
    virtual ~CLevel();
    CLevel(const CLevel&) = delete;
    CLevel& operator=(const CLevel&) = delete;

    // Appends to the static objects (no duplicate check); rays and sweeps go through them. Only
    // the level's own objects (see Holds): it forgets them when it deletes them.
    virtual void AddStaticObject(CEngine* engine, CEngineObject* object);

    void QueueAddition(CEngineObject* object, bool owned);
    // Queues the object's removal with the owned flag of its entry. Refused (false) when the object
    // is not in the object list or is already queued: a second entry would name a deleted object.
    bool QueueRemoval(CEngineObject* object);
    void FlushPending(CEngine* engine);
    // Only the additions: objects go in at once, while removals wait for the frame's flush, so
    // that no object is deleted under a caller that may still be using it. Each object that joins
    // is announced to the engine (CEngine::PrepareJoined).
    void FlushAdditions();
    // Evicts, tells OnDelete and deletes the owned objects, deletes the water.
    void Clear();

    bool Contains(const CEngineObject* object) const;
    bool IsQueuedForAddition(const CEngineObject* object) const;
    // In the object list or queued for it.
    bool Holds(const CEngineObject* object) const { return Contains(object) || IsQueuedForAddition(object); }
    size_t GetObjectCount() const { return m_objects.size(); }
    CEngineObject* GetObjectAt(size_t index) const { return m_objects[index].object; }
    const std::vector<SEntry>& Objects() const { return m_objects; }

    void RegisterName(CEngineObject* object);
    void UnregisterName(CEngineObject* object);
    void ClearNames() { m_names.clear(); }
    // The name map, then the first object whose name matches ignoring case.
    CEngineObject* FindObject(const std::string& name) const;

    // The renderable objects in list order, rebuilt when dirty.
    const std::vector<CEngineObject*>& GetRenderList();
    void SetRenderDirty() { m_renderDirty = true; }
    bool IsRenderDirty() const { return m_renderDirty; }
    void QueueDeferred(CDeferredRenderable* renderable) { m_deferred.push_back(renderable); }
    // Draws and empties the deferred list; the sum of the non-negative results.
    int RenderDeferred(IDirect3DDevice8* device, CEngine* engine);

    // The nearest hit of the segment among the static objects.
    bool IntersectStaticObjects(CEngine* engine, CIntersectInfo& hit, const Vector3D& from, const Vector3D& to);
    void EnumStaticTriangles(void* collector, void* context);
    void CollideStaticObjects(const Vector3D& start, const Vector3D& end, float radius, void* contacts);
    const std::vector<CEngineObject*>& StaticObjects() const { return m_static; }

    // The level's texture-stage materials; draws name them by their 16-bit index. The stages are
    // objects of the level, deleted with it; a removed one leaves its slot empty (null).
    void AddMaterial(const std::string& name, CTextureStages* stages);
    std::int16_t FindMaterialIndex(const std::string& name) const;
    CTextureStages* FindMaterial(const std::string& name) const;
    // Null for an index outside the table.
    CTextureStages* GetMaterialAt(int index) const;
    size_t GetMaterialCount() const { return m_materials.size(); }

    const std::string& GetPath() const { return m_path; }
    const std::string& GetName() const { return m_name; }
    // The file stem of the name: it names the level's Lua hooks and script.
    std::string GetStem() const;
    CEngine* GetEngine() const { return m_engine; }
    bool IsScriptRun() const { return m_scriptRun; }
    void SetScriptRun() { m_scriptRun = true; }
    CWater* GetWater() const { return m_water.get(); }
    void SetWater(std::unique_ptr<CWater> water);
    float GetTime() const { return m_time; }
    void AdvanceTime(float dt) { m_time += dt; }

private:
    void ApplyRemoval(CEngine* engine, CEngineObject* object);
    void ForgetMaterial(const CEngineObject* object);

    std::vector<CEngineObject*> m_renderList;
    bool m_renderDirty = true;
    std::vector<CDeferredRenderable*> m_deferred;
    std::unordered_map<std::string, CEngineObject*> m_names;
    bool m_scriptRun = false;
    CEngine* m_engine;
    std::string m_path;
    std::string m_name;
    std::unique_ptr<CWater> m_water;
    std::vector<SEntry> m_objects;
    std::vector<SEntry> m_pendingAdditions;
    std::vector<SEntry> m_pendingRemovals;
    std::vector<CEngineObject*> m_static;
    std::vector<std::pair<std::string, CTextureStages*>> m_materials;
    float m_time = 0.0f;
};
