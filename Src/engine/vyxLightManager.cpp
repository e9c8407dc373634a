/*
 * Holds the frame's lights as D3DLIGHT8 copies; Render sets them into consecutive device slots
 * from index 1 and switches off the slots above them up to the device's limit.
 */
#include "engine/vyxLightManager.h"

#include "engine/vyxScene.h"

CLightManager::~CLightManager() = default;

bool CLightManager::OnReset(IDirect3DDevice8*, CEngine* engine) {
    return engine && engine->GetLevel();
}

int CLightManager::Render(IDirect3DDevice8* device, CEngine*) {
    if (!device) return 0;
    DWORD index = 1;
    for (const D3DLIGHT8& light : m_lights) {
        device->SetLight(index, &light);
        device->LightEnable(index, TRUE);
        ++index;
    }
    // Lights of an earlier, longer list must not stay on.
    D3DCAPS8 caps;
    // When the caps cannot be read, the slots above the list stay as they were; the result is 0
    // either way.
    if (FAILED(device->GetDeviceCaps(&caps))) return 0;
    for (; index < caps.MaxActiveLights; ++index) device->LightEnable(index, FALSE);
    return 0;
}
