// Falling debris: loose triangles that fall under gravity, expire after their lifetime and are
// drawn with a level material among the sorted triangles.
#pragma once

#include <list>

#include "engine/vyxEngineObject.h"
#include "environment/sky/vyxDebrisTriangle.h"

class CMovableTris : public CEngineObject {
public:
    // Downward acceleration, units a second squared.
    static constexpr float kGravity = 500.0f;

    CMovableTris() = default;

    bool OnEvict() override { return true; }
    bool OnReset(IDirect3DDevice8*, CEngine*) override { return true; }
    bool Update(CEngine* engine) override;
    int Render(IDirect3DDevice8* device, CEngine* engine) override;
    // Fnc(debris, "Add", x1, y1, z1, x2, y2, z2, x3, y3, z3, lifetime, material, vx, vy, vz): one more
    // triangle; the material is the index or name of a material of the current level (any other is
    // refused with a log line). Returns the triangle count.
    int ScriptFunction(CEngine* engine, lua_State* L) override;

    // False, with a log line, for a material that is no level material index or -1: such a
    // triangle could never be drawn.
    bool AddTriangle(const CDebrisTriangle& triangle);
    const std::list<CDebrisTriangle>& GetTriangles() const { return m_triangles; }
    size_t GetCount() const { return m_triangles.size(); }

private:
    std::list<CDebrisTriangle> m_triangles;
};
