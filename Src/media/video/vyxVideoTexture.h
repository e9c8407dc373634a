// An engine texture that shows the open video: binding it sets the playback graph's texture on the
// stage. Every video texture shows the same video; its name only decides which materials see it.
#pragma once

#include <string>

#include "content/textures/vyxTexture.h"

class CVideoTexture final : public CTexture {
public:
    explicit CVideoTexture(const std::string& name) : CTexture(name) {}

    // Leaves the stage as it is while no video is open; always true.
    bool Bind(IDirect3DDevice8* device, DWORD stage) override;
};
