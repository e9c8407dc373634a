/*
 * Keeps debris triangles in a list. Update moves each one under gravity and ages it every frame.
 * Render hands each triangle to the engine's sorted-triangle pass. ScriptFunction reads a script's
 * "add" call, checks its numbers and material, and builds a flat-shaded triangle. The triangle
 * count is returned to the script whether or not the triangle was taken.
 */
#include "environment/sky/vyxMovableTris.h"

#include <algorithm>
#include <cmath>

#include "engine/vyxLevel.h"
#include "engine/vyxLog.h"
#include "engine/vyxScene.h"
#include "engine/vyxStringUtil.h"
#include "math/vyxMathFunctions.h"
#include "script/host/vyxScriptArgs.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

bool CMovableTris::AddTriangle(const CDebrisTriangle& triangle) {
    if (!CSortedTriangles::IsMaterialIndex(triangle.material)) {
        vyxLib::LogPrint("CMovableTris: a triangle of material %d was refused", triangle.material);
        return false;
    }
    m_triangles.push_back(triangle);
    return true;
}

bool CMovableTris::Update(CEngine* engine) {
    const float dt = engine->GetFrameTime();
    for (CDebrisTriangle& t : m_triangles) {
        // Velocity changes before the positions, so vertices move with the new velocity; at dt
        // 0.02 vy falls by 10 each frame.
        t.velocity.y -= kGravity * dt;
        t.lifetime -= dt;
        for (CSortedTriangles::SVertex& v : t.vertices) {
            v.x += t.velocity.x * dt;
            v.y += t.velocity.y * dt;
            v.z += t.velocity.z * dt;
        }
    }
    // One expired triangle a tick.
    const auto expired = std::find_if(m_triangles.begin(), m_triangles.end(),
                                      [](const CDebrisTriangle& t) { return t.lifetime < 0.0f; });
    if (expired != m_triangles.end()) m_triangles.erase(expired);
    return true;
}

int CMovableTris::Render(IDirect3DDevice8*, CEngine* engine) {
    if (m_triangles.empty()) return 0;
    // The reservation is capped at 2^24 triangles so the int conversion cannot overflow.
    engine->ReserveSortedTriangles(static_cast<int>(std::min<size_t>(m_triangles.size(), 1 << 24)));
    for (const CDebrisTriangle& t : m_triangles) {
        // A triangle the engine gives no slot is skipped; AddSortedTriangle runs only after the
        // three vertices are copied.
        CSortedTriangles::SVertex* out = engine->PrepareSortedTriangle(t.material, 0, 0xFFFFFFFF);
        if (!out) continue;
        std::copy(std::begin(t.vertices), std::end(t.vertices), out);
        engine->AddSortedTriangle();
    }
    return 0;
}

int CMovableTris::ScriptFunction(CEngine* engine, lua_State* L) {
    // The word is compared in lower case; any word other than "add" returns no values.
    const std::string word = vyxLib::ToLower(luaL_checkstring(L, 2));
    if (word != "add") return 0;
    float n[14];
    // Stack slots 3..16 fill n[0..13]. Slot 13 (n[10]) is the material, read separately and held
    // at 0 here; n[9] at slot 12 is the lifetime and n[11..13] at slots 14..16 the velocity.
    for (int i = 0; i < 14; ++i) n[i] = i == 10 ? 0.0f : static_cast<float>(luaL_checknumber(L, 3 + i));
    const char* name = lua_type(L, 13) == LUA_TSTRING ? lua_tostring(L, 13) : nullptr;
    const int number = name ? -1 : vyxLib::ScriptInt(luaL_checknumber(L, 13));
    // Every path past the word check returns through this, so refused triangles also answer with
    // the current count.
    const auto count = [&] {
        lua_pushnumber(L, static_cast<lua_Number>(m_triangles.size()));
        return 1;
    };
    // All 14 numbers are checked, including the material's placeholder 0.
    if (!std::all_of(std::begin(n), std::end(n), [](float v) { return std::isfinite(v); })) {
        vyxLib::LogPrint("CMovableTris: a triangle with numbers that are not finite was refused");
        return count();
    }
    // The material must be one the current level holds: any other would draw as no material at all.
    CLevel* level = engine->GetLevel();
    CDebrisTriangle t;
    // A name with no level gives -1, which the check below refuses.
    t.material = !name ? number : level ? level->FindMaterialIndex(name) : -1;
    if (!level || !level->GetMaterialAt(t.material)) {
        if (name)
            vyxLib::LogPrint("CMovableTris: a triangle of material \"%s\" was refused", name);
        else
            vyxLib::LogPrint("CMovableTris: a triangle of material %d was refused", number);
        return count();
    }
    const Vector3D p[3] = {Vector3D(n[0], n[1], n[2]), Vector3D(n[3], n[4], n[5]), Vector3D(n[6], n[7], n[8])};
    // The flat normal comes from the cross product of the edges, so the winding p0, p1, p2 decides
    // which way it faces.
    const Vector3D normal = kivMath::Cross(p[1] - p[0], p[2] - p[0]).GetNormalized();
    // Fixed corner coordinates, written to both texture sets of each vertex.
    const float uv[3][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}};
    for (int i = 0; i < 3; ++i)
        t.vertices[i] = {p[i].x, p[i].y, p[i].z, normal.x, normal.y, normal.z, uv[i][0], uv[i][1], uv[i][0], uv[i][1]};
    t.lifetime = n[9];
    t.velocity = Vector3D(n[11], n[12], n[13]);
    // AddTriangle's result is not used; the count returned already reflects whether the triangle
    // was added.
    AddTriangle(t);
    return count();
}
