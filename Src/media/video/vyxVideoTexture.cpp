/*
 * Binds the playback graph's current video texture, if there is one, to the given stage.
 */
#include "media/video/vyxVideoTexture.h"

#include "media/video/vyxDShowGraph.h"
#include "media/video/vyxVideoPlayback.h"

bool CVideoTexture::Bind(IDirect3DDevice8* device, DWORD stage) {
    if (IDirect3DTexture8* texture = vyxLib::GetDShowGraph().GetTexture()) device->SetTexture(stage, texture);
    return true;
}
