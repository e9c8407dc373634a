/*
 * Free functions over the program's single CDShowGraph and a list of extra texture references, for
 * callers that don't hold the graph themselves.
 */
#include "media/video/vyxVideoPlayback.h"

#include <vector>

#include "content/textures/vyxTexture.h"
#include "engine/vyxScene.h"
#include "media/video/vyxDShowGraph.h"
#include "media/video/vyxVideoTexture.h"

namespace vyxLib {

namespace {
std::vector<IDirect3DTexture8*> g_videoTextures;
}

CDShowGraph& GetDShowGraph() {
    // Made on first use and destroyed at exit, when its destructor closes any open video.
    static CDShowGraph graph;
    return graph;
}

IDirect3DTexture8* InitDShowTextureRenderer(IDirect3DDevice8* device, const std::string& file, bool renderOtherPins) {
    return GetDShowGraph().Open(device, file, renderOtherPins);
}

void ReleaseVideo() {
    GetDShowGraph().Close();
}

void PlayVideo() {
    GetDShowGraph().Run();
}

void PauseVideo() {
    GetDShowGraph().Pause();
}

double GetVideoPosition() {
    return GetDShowGraph().GetPosition();
}

bool CheckVideoEnd(bool loop) {
    return GetDShowGraph().CheckEnd(loop);
}

void KeepVideoTexture(IDirect3DTexture8* texture) {
    if (!texture) return;
    // Each call adds its own reference and list entry, so a texture kept twice is released twice.
    texture->AddRef();
    g_videoTextures.push_back(texture);
}

void ReleaseVideoTextures() {
    for (IDirect3DTexture8* texture : g_videoTextures) texture->Release();
    g_videoTextures.clear();
}

void RegisterVideoTexture(CEngine& engine, const std::string& name) {
    // A name already registered keeps its texture, and no CVideoTexture is made.
    if (!engine.FindTexture(name)) engine.RegisterTexture(new CVideoTexture(name));
}

}  // namespace vyxLib
