// Hooks that let tests steer the GL device: refused back-buffer formats, reported capabilities,
// a lost device, and the number of presents. Not part of the Direct3D surface.
#pragma once

#include <vector>

#include "platform/gfx/vyxD3D8.h"

namespace vyxPlatform::gfx {

// CreateDevice refuses these back-buffer formats with D3DERR_NOTAVAILABLE (the engine then tries
// its next format).
void FailDeviceCreationFor(D3DFORMAT format);
void ClearDeviceCreationFailures();
bool IsDeviceCreationFailing(D3DFORMAT format);

// Capabilities reported by IDirect3D8::GetDeviceCaps and the devices instead of the real ones;
// nullptr restores the real ones.
void OverrideCaps(const D3DCAPS8* caps);
bool GetCapsOverride(D3DCAPS8* caps);

// Display modes of adapter 0 reported instead of the display's own, in this order; nullptr restores
// the display's.
void OverrideDisplayModes(const std::vector<D3DDISPLAYMODE>* modes);
bool GetDisplayModesOverride(std::vector<D3DDISPLAYMODE>& modes);

// TestCooperativeLevel answers this while it is not D3D_OK. DEVICELOST also fails Present and
// Reset; DEVICENOTRESET lets Reset succeed, which brings the device back (D3D_OK again).
void ForceCooperativeLevel(HRESULT result);
HRESULT ForcedCooperativeLevel();

// While on, CreateDevice makes recording devices (vyxRecordingDevice.h): no context, a call log.
void UseRecordingDevices(bool on);
bool UsingRecordingDevices();

// Presents of every device since the last ResetHooks.
unsigned long PresentCount();
void CountPresent();

// Everything above back to normal, and the headless frame count back to 0.
void ResetHooks();

}  // namespace vyxPlatform::gfx
