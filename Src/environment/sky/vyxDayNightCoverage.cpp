/*
 * Draws a day/night band: the floor of a box as one rectangle that scrolls over time and is
 * multiplied with, or added to, the scene. Update advances the box's own clock while animation is
 * on, and BuildRectangle and GetLocalHour both read that clock. The texture is loaded at the first
 * update. Lua can reset it, and the time and blend flags, through ScriptFunction.
 */
#include "environment/sky/vyxDayNightCoverage.h"

#include <cmath>
#include <string>

#include "content/textures/vyxTexture.h"
#include "engine/vyxScene.h"
#include "engine/vyxStageStates.h"
#include "engine/vyxStringUtil.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {
CTexture* LoadCoverageTexture(CEngine* engine, const std::string& name) {
    engine->LoadTexture(".\\textures\\", name, 1, D3DFMT_UNKNOWN);
    // Returns null when the texture can't be found; Render then draws nothing.
    return engine->FindEngineTexture(".\\textures\\", name);
}
}  // namespace

bool CDayNightCoverage::InitialUpdate(CEngine* engine, CLevel*) {
    m_texture = LoadCoverageTexture(engine, "misc\\coverage");
    return true;
}

bool CDayNightCoverage::Update(CEngine* engine) {
    // The clock is in seconds and accumulates the engine's frame time.
    if (m_animate) m_localTime += engine->GetFrameTime();
    return true;
}

void CDayNightCoverage::GetLocalHour(float x, float& hour, float& day) const {
    const float width = m_max.x - m_min.x;
    // x is divided by the width without subtracting m_min.x.
    const float across = width != 0.0f && std::isfinite(width) ? x / width : 0.0f;
    // Example: width 100, x 50, time 0 gives t 16, so hour 16 and day 1; t 40 gives hour 16 and
    // day 1-trunc(-1.67), which is 2.
    const float t = (across - 0.5f + m_localTime * kScrollRate) * 24.0f + 16.0f;
    hour = std::fmod(t, 24.0f);
    day = 1.0f - std::trunc(-t / 24.0f);
}

void CDayNightCoverage::BuildRectangle(SVertex* out) const {
    // u spans one texture width offset by the time; with wrap addressing, 160 seconds in (u0 = 1)
    // looks like time 0.
    const float u0 = m_localTime * kScrollRate, u1 = u0 + 1.0f, y = m_min.y;
    // Each vertex has an upward normal (0,1,0).
    const auto at = [y](float x, float z, float u, float v) { return SVertex{x, y, z, 0.0f, 1.0f, 0.0f, u, v}; };
    out[0] = at(m_min.x, m_min.z, u0, 1.0f);
    out[1] = at(m_max.x, m_min.z, u1, 1.0f);
    out[2] = at(m_max.x, m_max.z, u1, 0.0f);
    out[3] = at(m_min.x, m_min.z, u0, 1.0f);
    out[4] = at(m_max.x, m_max.z, u1, 0.0f);
    out[5] = at(m_min.x, m_max.z, u0, 0.0f);
}

int CDayNightCoverage::Render(IDirect3DDevice8* device, CEngine* engine) {
    // Nothing is drawn in reflection or skip-normal passes.
    if (engine->IsReflectionPass() || engine->IsSkipNormalPass() || !m_texture) return 0;
    CDynamicVB<32>* buffer = engine->DynamicVBs().PositionNormalTex();
    if (!buffer) return 0;
    engine->SetMatrix(CEngine::MATRIX_WORLD, Matrix4D(1.0f));
    engine->ApplyTransforms(device);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Depth always passes and isn't written, so the band covers whatever is under it on screen.
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    // Additive brightens the scene under the band; otherwise the scene is multiplied by it.
    device->SetRenderState(D3DRS_SRCBLEND, m_additive ? D3DBLEND_ONE : D3DBLEND_DESTCOLOR);
    // In multiply mode the result is DESTCOLOR*texel+0, which is the scene times the texel.
    device->SetRenderState(D3DRS_DESTBLEND, m_additive ? D3DBLEND_ONE : D3DBLEND_ZERO);
    DWORD fog = FALSE;
    // Fog is saved here and put back after drawing.
    device->GetRenderState(D3DRS_FOGENABLE, &fog);
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    m_texture->Bind(device, 0);
    vyxLib::ModulateTexture(device, 0);
    vyxLib::SetAddressing(device, 0, D3DTADDRESS_WRAP);
    // Stages 1 and 2 are switched off, so only the coverage texture shades the band.
    for (DWORD stage : {1u, 2u}) {
        vyxLib::DisableStage(device, stage);
        device->SetTexture(stage, nullptr);
    }

    SVertex rectangle[6];
    BuildRectangle(rectangle);
    std::uint32_t first = 0;
    int drawn = 0;
    // If the dynamic buffer can't take six vertices, 0 is returned but the states are still reset.
    if (buffer->Append(rectangle, 6, &first)) {
        device->SetVertexShader(*buffer->GetFVF());
        device->SetStreamSource(0, buffer->GetBuffer(), sizeof(SVertex));
        if (SUCCEEDED(device->DrawPrimitive(D3DPT_TRIANGLELIST, first, 2))) drawn = 2;
    }
    // These are reset to fixed values, not to earlier ones; only fog gets its saved value back.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device->SetRenderState(D3DRS_FOGENABLE, fog);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    return drawn;
}

int CDayNightCoverage::ScriptFunction(CEngine* engine, lua_State* L) {
    // Argument 2 is the command, compared in lower case; argument 3 is an optional number that
    // defaults to 0. Unknown commands do nothing.
    const std::string word = vyxLib::ToLower(luaL_checkstring(L, 2));
    const auto number = [L](int index) { return static_cast<float>(luaL_optnumber(L, index, 0)); };
    if (word == "localtime") {
        float hour = 0.0f, day = 0.0f;
        GetLocalHour(number(3), hour, day);
        lua_pushnumber(L, hour);
        lua_pushnumber(L, day);
        return 2;
    }
    if (word == "settime") {
        m_localTime = number(3);
    } else if (word == "gettime") {
        lua_pushnumber(L, m_localTime);
        return 1;
    } else if (word == "animate") {
        // Any value above 0 counts as on.
        m_animate = number(3) > 0.0f;
    } else if (word == "additive") {
        m_additive = number(3) > 0.0f;
    } else if (word == "texture") {
        // A name that can't be found leaves the texture null, which stops drawing.
        m_texture = LoadCoverageTexture(engine, luaL_checkstring(L, 3));
    }
    return 0;
}
