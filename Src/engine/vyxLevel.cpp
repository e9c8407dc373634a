/*
 * Keeps a level's objects as (object, owned) entries and changes that list only when
 * FlushAdditions or FlushPending applies the queued additions and removals. Removing an object and
 * Clear call the object's OnEvict and OnDelete, delete owned objects, and drop the object from the
 * static list, the name map, the material table and the deferred list, since all of these hold
 * plain pointers into the entries. The flushes and Clear set the render-dirty flag, so
 * GetRenderList rebuilds from the entries the next time it is called.
 */
#include "engine/vyxLevel.h"

#include <algorithm>

#include "content/textures/vyxTextureStages.h"
#include "engine/vyxDeferredRenderable.h"
#include "engine/vyxEngineObject.h"
#include "engine/vyxIntersectInfo.h"
#include "engine/vyxScene.h"
#include "engine/vyxStringUtil.h"
#include "environment/water/vyxWater.h"

namespace {

// A linear search by pointer, written once for both the const and non-const entry lists.
template <typename List>
auto FindEntry(List& list, const CEngineObject* object) {
    return std::find_if(list.begin(), list.end(), [object](const CLevel::SEntry& e) { return e.object == object; });
}

}  // namespace

CLevel::CLevel(CEngine* engine, const std::string& path, const std::string& name)
    : m_engine(engine), m_path(path), m_name(name) {}

// Clear runs first, so the applied objects get OnEvict and OnDelete; the pending owned objects are
// deleted without either callback.
CLevel::~CLevel() {
    Clear();
    // Objects handed to the level but never applied would otherwise be lost.
    for (const SEntry& e : m_pendingAdditions)
        if (e.owned && !Contains(e.object)) delete e.object;
}

void CLevel::AddStaticObject(CEngine*, CEngineObject* object) {
    if (object && Holds(object)) m_static.push_back(object);
}

void CLevel::QueueAddition(CEngineObject* object, bool owned) {
    // There is no duplicate check: an object queued twice gets two entries once the additions are
    // flushed.
    if (object) m_pendingAdditions.push_back({object, owned});
}

bool CLevel::QueueRemoval(CEngineObject* object) {
    const auto it = FindEntry(m_objects, object);
    if (it == m_objects.end()) return false;
    if (FindEntry(m_pendingRemovals, object) != m_pendingRemovals.end()) return false;
    m_pendingRemovals.push_back(*it);
    return true;
}

bool CLevel::Contains(const CEngineObject* object) const { return FindEntry(m_objects, object) != m_objects.end(); }

bool CLevel::IsQueuedForAddition(const CEngineObject* object) const {
    return FindEntry(m_pendingAdditions, object) != m_pendingAdditions.end();
}

void CLevel::FlushPending(CEngine* engine) {
    // Additions go first, so an object that was queued for addition is already in the list when
    // the removals are applied.
    FlushAdditions();
    if (!m_pendingRemovals.empty()) {
        std::vector<SEntry> removals;
        // The removals are swapped out first, so that a removal queued by OnDelete or OnEvict
        // during the loop waits for the next flush and does not grow the vector being walked.
        removals.swap(m_pendingRemovals);
        for (const SEntry& e : removals) ApplyRemoval(engine, e.object);
        m_renderDirty = true;
    }
}

void CLevel::FlushAdditions() {
    if (!m_pendingAdditions.empty()) {
        // Taken out first: an object's callbacks may queue more, which wait for the next flush.
        std::vector<SEntry> additions;
        additions.swap(m_pendingAdditions);
        for (const SEntry& e : additions) {
            m_objects.push_back(e);
            e.object->SetOwner(this);
        }
        m_renderDirty = true;
        // PrepareJoined runs only after every new entry is in the list, so each announced object
        // can already find the others that joined with it.
        if (m_engine)
            for (const SEntry& e : additions) m_engine->PrepareJoined(this, e.object);
    }
}

void CLevel::ApplyRemoval(CEngine* engine, CEngineObject* object) {
    if (!Contains(object)) return;   // already gone: the pointer may be stale
    object->SetOwner(nullptr);
    // The search is repeated because erasing invalidates the iterator and an object may have
    // several entries; each pass handles one entry.
    for (auto it = FindEntry(m_objects, object); it != m_objects.end(); it = FindEntry(m_objects, object)) {
        const auto stat = std::find(m_static.begin(), m_static.end(), object);
        if (stat != m_static.end()) m_static.erase(stat);
        const bool owned = it->owned;
        m_objects.erase(it);
        UnregisterName(object);
        ForgetMaterial(object);
        if (auto* deferred = dynamic_cast<CDeferredRenderable*>(object)) std::erase(m_deferred, deferred);
        // OnDelete comes before OnEvict here, while Clear evicts every object before it tells any
        // of them OnDelete.
        object->OnDelete(engine);
        object->OnEvict();
        if (owned) {
            delete object;
            // Further entries of the same object must not reach the freed memory.
            std::erase_if(m_objects, [object](const SEntry& e) { return e.object == object; });
            std::erase(m_static, object);
            return;
        }
    }
}

void CLevel::Clear() {
    // All objects and the water are evicted before the first deletion.
    for (const SEntry& e : m_objects) e.object->OnEvict();
    if (m_water) m_water->OnEvict();
    // The freed pointers are kept, so a second entry of an owned object is neither told OnDelete
    // nor deleted again.
    std::vector<CEngineObject*> deleted;
    for (const SEntry& e : m_objects) {
        if (std::find(deleted.begin(), deleted.end(), e.object) != deleted.end()) continue;
        e.object->OnDelete(m_engine);
        if (e.owned) {
            delete e.object;
            deleted.push_back(e.object);
        } else if (e.object->GetOwner() == this) {
            e.object->SetOwner(nullptr);
        }
    }
    m_water.reset();
    m_objects.clear();
    m_materials.clear();
    m_names.clear();
    m_static.clear();
    m_renderList.clear();
    m_deferred.clear();
    m_renderDirty = true;
}

void CLevel::AddMaterial(const std::string& name, CTextureStages* stages) {
    // A name whose material was removed gets its old index back: draws name materials by index.
    for (auto& [materialName, slot] : m_materials)
        if (!slot && materialName == name) {
            slot = stages;
            return;
        }
    m_materials.emplace_back(name, stages);
}

void CLevel::ForgetMaterial(const CEngineObject* object) {
    // The slot stays, empty, so that the indices of the others stay as the draws know them.
    for (auto& [name, stages] : m_materials)
        if (stages && static_cast<const CEngineObject*>(stages) == object) stages = nullptr;
}

std::int16_t CLevel::FindMaterialIndex(const std::string& name) const {
    // Only indices 0..32767 fit the int16 result: with 40000 materials, a name first found at
    // 35000 gives -1. An emptied slot still matches its name.
    const size_t count = std::min<size_t>(m_materials.size(), INT16_MAX + 1);
    for (size_t i = 0; i < count; ++i)
        if (m_materials[i].first == name) return static_cast<std::int16_t>(i);
    return -1;
}

CTextureStages* CLevel::FindMaterial(const std::string& name) const {
    for (const auto& [materialName, stages] : m_materials)
        if (materialName == name) return stages;
    return nullptr;
}

CTextureStages* CLevel::GetMaterialAt(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= m_materials.size()) return nullptr;
    return m_materials[index].second;
}

void CLevel::RegisterName(CEngineObject* object) {
    // A later object with the same name replaces the earlier one in the map.
    if (object && !object->GetName().empty()) m_names[object->GetName()] = object;
}

void CLevel::UnregisterName(CEngineObject* object) {
    if (!object || object->GetName().empty()) return;
    const auto it = m_names.find(object->GetName());
    // The entry is erased only when it names this very object, so a newer object that took over
    // the name keeps its mapping.
    if (it != m_names.end() && it->second == object) m_names.erase(it);
}

CEngineObject* CLevel::FindObject(const std::string& name) const {
    const auto it = m_names.find(name);
    if (it != m_names.end()) return it->second;
    // The fallback walks the whole list comparing lowercased names, so it also finds objects that
    // were never registered.
    const std::string lower = vyxLib::ToLower(name);
    for (const SEntry& e : m_objects)
        if (vyxLib::ToLower(e.object->GetName()) == lower) return e.object;
    return nullptr;
}

const std::vector<CEngineObject*>& CLevel::GetRenderList() {
    if (m_renderDirty) {
        m_renderList.clear();
        for (const SEntry& e : m_objects)
            if (e.object->IsRenderable()) m_renderList.push_back(e.object);
        m_renderDirty = false;
    }
    return m_renderList;
}

int CLevel::RenderDeferred(IDirect3DDevice8* device, CEngine* engine) {
    std::vector<CDeferredRenderable*> list;
    // The list is swapped out before drawing, so renderables queued while drawing go to the next
    // call's list.
    list.swap(m_deferred);
    int drawn = 0;
    // A negative result counts as zero: results 3, -1 and 2 give 5.
    for (CDeferredRenderable* r : list) drawn += std::max(0, r->RenderDeferred(device, engine));
    return drawn;
}

bool CLevel::IntersectStaticObjects(CEngine* engine, CIntersectInfo& hit, const Vector3D& from, const Vector3D& to) {
    // The end of the segment moves to each hit point, so later objects are tested only against the
    // shorter segment. For example, a segment of length 10 that hits at 6 is cut there, and a
    // later object hitting at 4 then replaces that hit.
    Vector3D end = to;
    bool any = false;
    for (CEngineObject* object : m_static) {
        if (object->IntersectLine(engine, hit, from, end)) {
            any = true;
            end = hit.point;   // later objects must beat this hit
        }
    }
    return any;
}

void CLevel::EnumStaticTriangles(void* collector, void* context) {
    for (CEngineObject* object : m_static) object->EnumTriangles(collector, context);
}

void CLevel::CollideStaticObjects(const Vector3D& start, const Vector3D& end, float radius, void* contacts) {
    for (CEngineObject* object : m_static) object->CollideSphere(start, end, radius, contacts);
}

std::string CLevel::GetStem() const { return vyxLib::GetFileStem(m_name); }

// Any previous water is destroyed by the assignment, without its OnEvict.
void CLevel::SetWater(std::unique_ptr<CWater> water) { m_water = std::move(water); }
