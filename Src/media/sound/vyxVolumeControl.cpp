/*
 * Keeps the connected control in one global pointer, which each connect replaces and the getter
 * returns as it is.
 */
#include "media/sound/vyxVolumeControl.h"

namespace vyxLib {

namespace {
IVolumeControl* g_control = nullptr;
}  // namespace

void ConnectVolumeControl(IVolumeControl* control) { g_control = control; }

IVolumeControl* GetVolumeControl() { return g_control; }

}  // namespace vyxLib
